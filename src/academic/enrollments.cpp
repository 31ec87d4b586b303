/*
 * Enrols students in classes and ends those enrolments, keeping the enrolment row and the billing
 * period in step. A request is first decoded into two ids, then a transaction is opened around the
 * checks and both writes, and the commit is reached only when each of them has succeeded. Errors
 * travel up as strings and become an error reply at the outermost call. The listing only reads.
 */
#include "academic/enrollments.h"

#include <array>

#include "academic/checks.h"
#include "core/input_text.h"
#include "db/rows_reply.h"
#include "db/sql.h"
#include "fees/billing_periods.h"
#include "platform/uuid.h"

namespace quill {
namespace {

constexpr std::array<MemberRule, 2> kEnrollmentMembers{{
    {"studentId", MemberType::Text, true},
    {"classId", MemberType::Text, true},
}};
constexpr RecordShape kEnrollmentInput{"EnrollmentInput", kEnrollmentMembers};

}  // namespace

// The decoded record serves only as a check; the two ids are then taken from the input itself.
std::expected<EnrollmentInput, std::string> read_enrollment_input(const Repository& repository, const Json& input) {
  if (auto decoded = decode_record(repository, input, kEnrollmentInput); !decoded) {
    return std::unexpected(decoded.error());
  }
  return EnrollmentInput{string_member(input, "studentId"), string_member(input, "classId")};
}

std::expected<void, std::string> require_active_student(Repository& repository, std::string_view student_id) {
  auto student = load_record(repository.db(), "students", student_id);
  if (!student) return std::unexpected(student.error());
  // A missing `active`, one that is not an integer, or any number but 1 counts as inactive.
  const auto active = student->find("active");
  if (active != student->end() && active->is_number_integer() && active->get<std::int64_t>() == 1) return {};
  return std::unexpected(std::string("INACTIVE_STUDENT: Activate this student first."));
}

std::expected<void, std::string> change_enrollment(Repository& repository, std::string_view student_id,
                                                   std::string_view class_id, bool enrol) {
  sqlite3* db = repository.db();
  if (auto found = load_record(db, "classes", class_id); !found) return std::unexpected(found.error());
  if (auto found = load_record(db, "students", student_id); !found) return std::unexpected(found.error());
  // Only enrolling needs an active student, so the enrolment of an inactive one can still be
  // ended.
  if (enrol) {
    if (auto active = require_active_student(repository, student_id); !active) return active;
  }

  const std::string student(student_id);
  const std::string klass(class_id);
  const std::string now = now_timestamp(repository);
  // The CASE sees the row as it was before the update, although active=1 is set beside it: a row
  // still active keeps its first enrolled_at, an ended one takes the new time. Ending matches
  // active rows only, so a repeat leaves ended_at alone.
  auto changed =
      enrol ? execute(db,
                      "INSERT INTO enrollments(student_id,class_id,active,enrolled_at) VALUES(?,?,1,?) "
                      "ON CONFLICT(student_id,class_id) DO UPDATE SET active=1,enrolled_at=CASE WHEN "
                      "enrollments.active=0 THEN excluded.enrolled_at ELSE enrollments.enrolled_at END,ended_at=NULL",
                      {student, klass, now})
            : execute(db, "UPDATE enrollments SET active=0,ended_at=? WHERE student_id=? AND class_id=? AND active=1",
                      {now, student, klass});
  if (!changed) return std::unexpected(academic_db_error(changed.error()));

  // The billing month comes from its own reading of the clock.
  auto month = current_billing_month(repository, repository.clock->now());
  if (!month) return std::unexpected(month.error());
  // NOT EXISTS keeps a repeated enrolment from opening a second period while one is open. The
  // insert names no columns, so its values must follow the table's column order. A period opened
  // and closed within one billing month starts and ends in that same month.
  auto period =
      enrol ? execute(db,
                      "INSERT INTO billing_periods SELECT ?,?,?,?,NULL WHERE NOT EXISTS(SELECT 1 FROM billing_periods "
                      "WHERE student_id=? AND class_id=? AND end_month IS NULL)",
                      {new_uuid_v4(), student, klass, *month, student, klass})
            : execute(db,
                      "UPDATE billing_periods SET end_month=? WHERE student_id=? AND class_id=? AND end_month IS NULL",
                      {*month, student, klass});
  if (!period) return std::unexpected(academic_db_error(period.error()));
  return {};
}

OpResult enroll_or_unenroll(Repository& repository, const Json& input, bool enrol) {
  auto read = read_enrollment_input(repository, input);
  if (!read) return error_result(read.error());
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  if (auto changed = change_enrollment(repository, read->student_id, read->class_id, enrol); !changed) {
    return error_result(changed.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  // The reply's `active` reflects the request and is not read back from the row.
  return Json{{"active", enrol ? 1 : 0}, {"class_id", read->class_id}, {"student_id", read->student_id}};
}

OpResult list_enrollments(Repository& repository) {
  return query_rows_reply(repository.db(), "SELECT * FROM enrollments");
}

}  // namespace quill
