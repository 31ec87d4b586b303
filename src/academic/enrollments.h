#pragma once
// Enrolments: one row per student and class for the life of the database, made active and
// inactive again, each change opening or closing the student's billing period for the class.
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

struct EnrollmentInput {
  std::string student_id;
  std::string class_id;
};

// {studentId, classId}, both required texts, used as they stand.
[[nodiscard]] std::expected<EnrollmentInput, std::string> read_enrollment_input(const Repository& repository, const Json& input);

// Enrols (or ends the enrolment of) the student in the class and opens (or closes) the billing
// period of the current billing month. Runs inside the caller's transaction.
[[nodiscard]] std::expected<void, std::string> change_enrollment(Repository& repository, std::string_view student_id,
                                                   std::string_view class_id, bool enrol);

// Succeeds only for a student whose `active` is 1.
[[nodiscard]] std::expected<void, std::string> require_active_student(Repository& repository, std::string_view student_id);

// enroll (enrol = true) and unenroll: {active, class_id, student_id}.
[[nodiscard]] OpResult enroll_or_unenroll(Repository& repository, const Json& input, bool enrol);

// listEnrollments: every enrolment row, ended ones included.
[[nodiscard]] OpResult list_enrollments(Repository& repository);

}  // namespace quill
