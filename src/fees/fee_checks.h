#pragma once
// The small checks the fee operations share: an enrolment to charge against, a known currency and
// an amount in range, a required reason or name, and the student, class and month an operation on
// one student's month names.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// Success when the student has an enrolment row in the class, active or ended.
[[nodiscard]] std::expected<void, std::string> require_enrollment_record(const Repository& repository, std::string_view student_id,
                                                           std::string_view class_id);
// A known currency code and an amount in 0..1,000,000,000,000.
[[nodiscard]] std::expected<void, std::string> check_amount(std::string_view currency, std::int64_t amount);
// The member's trimmed text, required, at most 500 characters; labelled "Reason" for `reason`
// and by the member's own name otherwise.
[[nodiscard]] std::expected<std::string, std::string> required_fee_text(const Json& input, std::string_view member);

// The student, class and month an operation on one student's month names.
struct StudentClassMonth {
  std::string student_id;
  std::string class_id;
  std::string month;
};
// The three members' trimmed texts, each required and at most 500 characters, checked in that order.
[[nodiscard]] std::expected<StudentClassMonth, std::string> read_student_class_month(const Json& input);
// read_student_class_month, then the month must be a real "YYYY-MM" month and the student must have
// an enrolment row (active or ended) in the class.
[[nodiscard]] std::expected<StudentClassMonth, std::string> read_enrolled_month(const Repository& repository, const Json& input);

}  // namespace quill
