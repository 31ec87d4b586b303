#include "academic/router.h"

#include <array>
#include <string_view>

#include "academic/attendance.h"
#include "academic/attendance_security.h"
#include "academic/classes.h"
#include "academic/enrollments.h"
#include "academic/halls.h"
#include "academic/students.h"
#include "academic/subjects.h"
#include "academic/teachers.h"
#include "db/sql.h"
#include "db/directory.h"
#include "db/settings.h"
#include "fees/receipt_designs.h"
#include "fees/receipts.h"
#include "fees/router.h"
#include "security/owner_gate.h"
#include "security/workspace_security.h"
#include "uploads/attachments.h"

namespace quill {
namespace {

using Handler = OpResult (*)(Repository&, const std::string& name, const Json& input);

struct Route {
  std::string_view name;
  Handler handler;  // none while the operation is not served yet: the name answers as unknown
};

// The fee operation router, which serves the fourteen fee, payment and receipt names with their
// name and input. A slot left empty below is an operation
// not served yet: its comment names the call it will make.
constexpr Handler kFeeRouter = [](Repository& r, const std::string& name, const Json& in) {
  return dispatch_fee_operation(r, name, in);
};

constexpr Handler kHallRouter = dispatch_hall_operation;
constexpr Handler kReceiptRouter = dispatch_receipt_operation;

// Grouped by byte length, the first thing a name is compared by.
constexpr std::array<Route, 54> kRoutes{{
    {"enroll", [](Repository& r, const std::string&, const Json& in) { return enroll_or_unenroll(r, in, true); }},
    {"checkIn", [](Repository& r, const std::string&, const Json& in) { return check_in_by_card(r, in); }},
    {"saveHall", kHallRouter},
    {"feeAudit", kFeeRouter},
    {"addClass", [](Repository& r, const std::string&, const Json& in) { return save_class(r, in, false); }},
    {"unenroll", [](Repository& r, const std::string&, const Json& in) { return enroll_or_unenroll(r, in, false); }},
    {"listHalls", kHallRouter},
    {"getReceipt", kFeeRouter},
    {"addStudent", [](Repository& r, const std::string&, const Json& in) { return save_student(r, in, false); }},
    {"addTeacher", [](Repository& r, const std::string&, const Json& in) { return save_teacher(r, in, false); }},
    {"addSubject", [](Repository& r, const std::string&, const Json& in) { return save_subject(r, in, false); }},
    {"billingDues", kFeeRouter},
    {"listCharges", kFeeRouter},
    {"voidPayment", kFeeRouter},
    {"listClasses", [](Repository& r, const std::string&, const Json&) { return list_classes(r); }},
    {"updateClass", [](Repository& r, const std::string&, const Json& in) { return save_class(r, in, true); }},
    {"issueCharges", kFeeRouter},
    {"adjustCharge", kFeeRouter},
    {"listPayments", kFeeRouter},
    {"listStudents", [](Repository& r, const std::string&, const Json&) { return list_students(r); }},
    {"listTeachers", [](Repository& r, const std::string&, const Json&) { return list_teachers(r); }},
    {"listSubjects", [](Repository& r, const std::string&, const Json&) { return list_subjects(r); }},
    {"lookupReceipt", kReceiptRouter},
    {"setHallActive", kHallRouter},
    {"setStudentFee", kFeeRouter},
    {"applyFeeOffer", kFeeRouter},
    {"recordPayment", kFeeRouter},
    {"getAttachment", [](Repository& r, const std::string&, const Json& in) { return get_attachment(r, in); }},
    {"updateStudent", [](Repository& r, const std::string&, const Json& in) { return save_student(r, in, true); }},
    {"updateTeacher", [](Repository& r, const std::string&, const Json& in) { return save_teacher(r, in, true); }},
    {"updateSubject", [](Repository& r, const std::string&, const Json& in) { return save_subject(r, in, true); }},
    {"checkInCamera", [](Repository& r, const std::string&, const Json& in) { return check_in_by_camera(r, in); }},
    {"attendanceFor",
     [](Repository& r, const std::string&, const Json& in) {
       return attendance_for_date(r, in.is_string() ? in : Json(std::string()));
     }},
    {"studentBilling", kFeeRouter},
    {"previewCharges", kFeeRouter},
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
    {"saveReceiptDesign", kReceiptRouter},
    {"findStudentByCard",
     [](Repository& r, const std::string&, const Json& in) { return find_student_by_card(r, in); }},
    {"studentAttendance",
     [](Repository& r, const std::string&, const Json& in) { return student_attendance_list(r, in); }},
    {"attachmentStorage",
     [](Repository& r, const std::string&, const Json&) -> OpResult {
       if (auto owner = require_owner(r); !owner) return error_result(owner.error());
       return attachment_storage(r);
     }},
    {"setTeacherSubjects", [](Repository& r, const std::string&, const Json& in) { return set_teacher_subjects(r, in); }},
    {"setAttendancePolicy",
     [](Repository& r, const std::string&, const Json& in) { return set_attendance_policy(r, in); }},
    {"attendancePinStatus", [](Repository& r, const std::string&, const Json&) { return attendance_pin_status(r); }},
    {"recordMonthlyPayment", kFeeRouter},
    {"academicCapabilities", [](Repository&, const std::string&, const Json&) { return OpResult(academic_capabilities()); }},
    {"studentAttendancePage",
     [](Repository& r, const std::string&, const Json& in) { return student_attendance_page(r, in); }},
    {"configureAttendancePin",
     [](Repository& r, const std::string&, const Json& in) { return configure_security_pin(r, in); }},
}};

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

constexpr std::size_t kShortestName = 6;
constexpr std::size_t kLongestName = 22;

}  // namespace

OpResult dispatch_academic(Repository& repository, const std::string& method, const Json& input) {
  if (method.size() >= kShortestName && method.size() <= kLongestName) {
    for (const Route& route : kRoutes) {
      if (route.name.size() != method.size() || route.name != method) continue;
      if (route.handler == nullptr) break;
      return keep_database_code(repository.db(), route.handler(repository, method, input));
    }
  }
  return error_result("UNKNOWN_OPERATION: Unknown academic operation.");
}

OpResult dispatch_hall_operation(Repository& repository, const std::string& method, const Json& input) {
  if (method == "listHalls") return list_halls(repository);
  if (method == "saveHall") return save_hall(repository, input);
  if (method == "setHallActive") return set_hall_active(repository, input);
  return error_result("UNKNOWN_OPERATION: Unknown hall operation.");
}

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
