/*
 * Maps operation names to the functions that serve them. A call may come in two stages: the caller
 * asks academic_prepare_step for work to do ahead of the repository lock, then passes the result
 * to dispatch_academic under the lock. Dispatch looks the name up in a table built at compile time
 * and tries the fee operations only when the table has no such name. Hall and receipt rows point
 * to small dispatchers that choose again by the same name, the receipt one adding an owner check
 * where its row asks for it.
 */
#include "academic/router.h"

#include <any>
#include <array>
#include <string_view>

#include "academic/attendance.h"
#include "academic/attendance_security.h"
#include "academic/classes.h"
#include "academic/enrollments.h"
#include "academic/halls.h"
#include "academic/qualifications.h"
#include "academic/students.h"
#include "academic/subjects.h"
#include "academic/teachers.h"
#include "core/route_table.h"
#include "db/sql.h"
#include "db/directory.h"
#include "db/settings.h"
#include "fees/receipt_designs.h"
#include "fees/receipts.h"
#include "fees/router.h"
#include "security/owner_gate.h"
#include "security/workspace_security.h"
#include "uploads/attachments.h"
#include "uploads/upload_checks.h"

namespace quill {
namespace {

using Handler = OpResult (*)(Repository&, const std::string& name, const Json& input);
// The handler of a route with a step: takes what the step made, or reads `input` itself when the
// step did not run.
using PreparedHandler = OpResult (*)(Repository&, const Json& input, const PreparedInput& prepared);

// One row of the table. `prepare` and `take_prepared` are independent: the upload steps set only
// the first, because their result travels through the thread's prepared work, while read_once sets
// both, because its result travels in the PreparedInput. A row without `take_prepared` is always
// served by `handler`.
struct Route {
  std::string_view name;
  Handler handler;
  PrepareStep prepare = nullptr;
  PreparedHandler take_prepared = nullptr;
};

// These dispatchers already have the Handler signature, so they fit the table directly. They are
// the reason a handler receives the operation name, which the table's lambdas ignore.
constexpr Handler kHallRouter = dispatch_hall_operation;
constexpr Handler kReceiptRouter = dispatch_receipt_operation;

// A null member counts as absent, so {"photo":null} starts no check. The contains test has to come
// before the index, as indexing a const JSON object by a missing key is undefined.
bool present(const Json& input, const char* name) {
  return input.is_object() && input.contains(name) && !input[name].is_null();
}

// Upload checks ahead of the lock leave their outcome in this thread's prepared work, where the
// save's own check_upload finds it.
PreparedInput prepare_photo(const Json& input, const BriefLook&) {
  if (present(input, "photo")) prepare_upload_check(input["photo"], "photo");
  return {};
}

// Runs the photo check and then one check for each proof. The photo step's return value can be
// dropped because it is always empty.
PreparedInput prepare_teacher_uploads(const Json& input, const BriefLook& look) {
  prepare_photo(input, look);
  // A list over the limit is refused before any proof is looked at, so none is checked ahead.
  if (input.is_object() && input.contains("qualifications") && input["qualifications"].is_array() &&
      input["qualifications"].size() <= kMostQualifications) {
    for (const Json& entry : input["qualifications"]) {
      // The kind "pdf" is the same one replace_qualifications passes to store_attachment for the
      // proof. Entries that are not objects are passed over by `present`.
      if (present(entry, "proof")) prepare_upload_check(entry["proof"], "pdf");
    }
  }
  return {};
}

// Serves saveReceiptDesign, the one row whose step looks at a logo.
PreparedInput prepare_logo(const Json& input, const BriefLook&) {
  if (present(input, "logo")) prepare_upload_check(input["logo"], "logo");
  return {};
}

// A route whose input is read once into `Request` (the slow part, no database): ahead of the lock
// by its step, else by the handler under it.
template <typename Request, Request (*Read)(const Json&), OpResult (*Handle)(Repository&, const Request&)>
constexpr Route read_once(std::string_view name) {
  // Builds the three functions of the row from the template arguments alone. With no captures the
  // lambdas convert to plain function pointers, which lets the row sit in a constexpr table. In
  // order they are the handler that reads for itself, the step that reads ahead of the lock, and
  // the handler that takes what the step read.
  return Route{
      name, [](Repository& r, const std::string&, const Json& in) { return Handle(r, Read(in)); },
      [](const Json& in, const BriefLook&) { return PreparedInput(Read(in)); },
      [](Repository& r, const Json& in, const PreparedInput& prepared) {
        // The pointer form of any_cast gives null, without throwing, when `prepared` is empty or
        // holds another type. A dispatch with the default empty PreparedInput therefore falls
        // through to reading `in` here, under the lock.
        if (const Request* request = std::any_cast<Request>(&prepared)) return Handle(r, *request);
        return Handle(r, Read(in));
      }};
}

// The records and attendance names, grouped by byte length, the first thing a name is compared by.
// The fee names are the fee router's own (is_fee_operation) and are handed on to it unread.
constexpr std::array<Route, 40> kRoutes{{
    {"enroll", [](Repository& r, const std::string&, const Json& in) { return enroll_or_unenroll(r, in, true); }},
    {"checkIn", [](Repository& r, const std::string&, const Json& in) { return check_in_by_card(r, in); },
     prepare_pin_key},
    {"saveHall", kHallRouter},
    {"addClass", [](Repository& r, const std::string&, const Json& in) { return save_class(r, in, false); }},
    {"unenroll", [](Repository& r, const std::string&, const Json& in) { return enroll_or_unenroll(r, in, false); }},
    {"listHalls", kHallRouter},
    {"addStudent", [](Repository& r, const std::string&, const Json& in) { return save_student(r, in, false); },
     prepare_photo},
    {"addTeacher", [](Repository& r, const std::string&, const Json& in) { return save_teacher(r, in, false); },
     prepare_teacher_uploads},
    {"addSubject", [](Repository& r, const std::string&, const Json& in) { return save_subject(r, in, false); }},
    {"listClasses", [](Repository& r, const std::string&, const Json&) { return list_classes(r); }},
    {"updateClass", [](Repository& r, const std::string&, const Json& in) { return save_class(r, in, true); }},
    {"listStudents", [](Repository& r, const std::string&, const Json&) { return list_students(r); }},
    {"listTeachers", [](Repository& r, const std::string&, const Json&) { return list_teachers(r); }},
    {"listSubjects", [](Repository& r, const std::string&, const Json&) { return list_subjects(r); }},
    {"lookupReceipt", kReceiptRouter},
    {"setHallActive", kHallRouter},
    {"getAttachment", [](Repository& r, const std::string&, const Json& in) { return get_attachment(r, in); }},
    {"updateStudent", [](Repository& r, const std::string&, const Json& in) { return save_student(r, in, true); },
     prepare_photo},
    {"updateTeacher", [](Repository& r, const std::string&, const Json& in) { return save_teacher(r, in, true); },
     prepare_teacher_uploads},
    {"updateSubject", [](Repository& r, const std::string&, const Json& in) { return save_subject(r, in, true); }},
    read_once<CameraCheckInRequest, read_camera_check_in, check_in_by_camera>("checkInCamera"),
    {"attendanceFor",
     [](Repository& r, const std::string&, const Json& in) {
       // The input itself is the date, not an object with a date member. Anything but a string is
       // passed on as an empty string.
       return attendance_for_date(r, in.is_string() ? in : Json(std::string()));
     }},
    {"queryDirectory", [](Repository& r, const std::string&, const Json& in) { return query_directory(r, in); }},
    {"subjectDetails", [](Repository& r, const std::string&, const Json& in) { return subject_details(r, in); }},
    {"listEnrollments", [](Repository& r, const std::string&, const Json&) { return list_enrollments(r); }},
    {"getReceiptDesign", kReceiptRouter},
    {"setStudentActive",
     [](Repository& r, const std::string&, const Json& in) { return set_person_active(r, in, true); }},
    {"setTeacherActive",
     [](Repository& r, const std::string&, const Json& in) { return set_person_active(r, in, false); }},
    {"assignInstructor", [](Repository& r, const std::string&, const Json& in) { return assign_instructor(r, in); }},
    {"attendanceStatus",
     [](Repository& r, const std::string&, const Json& in) { return attendance_status(r, in, r.clock->now()); }},
    {"saveReceiptDesign", kReceiptRouter, prepare_logo},
    {"findStudentByCard",
     [](Repository& r, const std::string&, const Json& in) { return find_student_by_card(r, in); }},
    {"studentAttendance",
     [](Repository& r, const std::string&, const Json& in) { return student_attendance_list(r, in); }},
    {"attachmentStorage",
     [](Repository& r, const std::string&, const Json&) -> OpResult {
       // The owner check sits in the row itself, so it runs before attachment_storage does any
       // work.
       if (auto owner = require_owner(r); !owner) return error_result(owner.error());
       return attachment_storage(r);
     }},
    {"setTeacherSubjects", [](Repository& r, const std::string&, const Json& in) { return set_teacher_subjects(r, in); }},
    {"setAttendancePolicy",
     [](Repository& r, const std::string&, const Json& in) { return set_attendance_policy(r, in); }},
    {"attendancePinStatus", [](Repository& r, const std::string&, const Json&) { return attendance_pin_status(r); }},
    {"academicCapabilities", [](Repository&, const std::string&, const Json&) { return OpResult(academic_capabilities()); }},
    {"studentAttendancePage",
     [](Repository& r, const std::string&, const Json& in) { return student_attendance_page(r, in); }},
    {"configureAttendancePin",
     [](Repository& r, const std::string&, const Json& in) { return configure_security_pin(r, in); }},
}};

// The second table for receipt operations. Each name here also needs a row in kRoutes that points
// to kReceiptRouter, or dispatch_academic will not reach it.
struct ReceiptRoute {
  std::string_view name;
  bool owner_only;
  Handler handler;
};

constexpr std::array<ReceiptRoute, 3> kReceiptRoutes{{
    {"saveReceiptDesign", true, [](Repository& r, const std::string&, const Json& in) { return save_receipt_design(r, in); }},
    // The design load does not read the input.
    {"getReceiptDesign", true, [](Repository& r, const std::string&, const Json&) { return get_receipt_design(r); }},
    {"lookupReceipt", false, [](Repository& r, const std::string&, const Json& in) { return lookup_receipt(r, in); }},
}};

// Evaluated by the compiler: giving two rows the same name stops the build instead of leaving the
// choice between them to the lookup.
static_assert(names_are_distinct(kRoutes));
constexpr NameLengths kNameLengths = name_lengths(kRoutes);

}  // namespace

// The table is searched first, so a name found there is not offered to the fee router. Whichever
// handler runs, its answer passes through keep_database_code with the repository's connection;
// only the unknown-name answer skips it.
OpResult dispatch_academic(Repository& repository, const std::string& method, const Json& input,
                           const PreparedInput& prepared) {
  if (const Route* route = find_route(kRoutes, kNameLengths, method)) {
    // Such a route gets `prepared` even when its step did not run, and has to cope with an empty
    // one. For the other routes `prepared` is not used at all.
    if (route->take_prepared != nullptr) {
      return keep_database_code(repository.db(), route->take_prepared(repository, input, prepared));
    }
    return keep_database_code(repository.db(), route->handler(repository, method, input));
  }
  if (is_fee_operation(method)) return keep_database_code(repository.db(), dispatch_fee_operation(repository, method, input));
  return error_result("UNKNOWN_OPERATION: Unknown academic operation.");
}

// Gives null for an unknown name and for a fee operation, as well as for a row without a step, so
// null does not mean that the name is unserved.
PrepareStep academic_prepare_step(std::string_view name) {
  const Route* route = find_route(kRoutes, kNameLengths, name);
  return route == nullptr ? nullptr : route->prepare;
}

// Asks the same two questions in the same order as dispatch_academic. A new source of names has to
// be added to both, or this answer and the dispatch will disagree.
bool is_academic_operation(std::string_view name) {
  return find_route(kRoutes, kNameLengths, name) != nullptr || is_fee_operation(name);
}

// Compares the name again because all three hall rows share this function. A new hall operation
// needs a branch here and a row in kRoutes.
OpResult dispatch_hall_operation(Repository& repository, const std::string& method, const Json& input) {
  if (method == "listHalls") return list_halls(repository);
  if (method == "saveHall") return save_hall(repository, input);
  if (method == "setHallActive") return set_hall_active(repository, input);
  return error_result("UNKNOWN_OPERATION: Unknown hall operation.");
}

// Finds the row by name and settles the owner check before calling its handler, so a caller who is
// not the owner gets the error with nothing read or written by the handler. lookupReceipt skips
// that check.
OpResult dispatch_receipt_operation(Repository& repository, const std::string& method, const Json& input) {
  for (const ReceiptRoute& route : kReceiptRoutes) {
    if (route.name != method) continue;
    if (route.owner_only) {
      if (auto owner = require_owner(repository); !owner) return error_result(owner.error());
    }
    if (route.handler == nullptr) break;
    return route.handler(repository, method, input);
  }
  return error_result("UNKNOWN_OPERATION: Unknown receipt operation.");
}

Json academic_capabilities() { return Json{{"attendanceWindows", true}}; }

}  // namespace quill
