/*
 * Shared input and database checks for fee operations, each returning either the checked value or
 * an error text the caller can pass on. The readers build on one another: read_enrolled_month
 * takes the texts from read_student_class_month, then checks the month's form and the enrollment
 * record. Nothing here writes to the database.
 */
#include "fees/fee_checks.h"

#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/billing_periods.h"

namespace quill {

std::expected<void, std::string> require_enrollment_record(const Repository& repository, std::string_view student_id,
                                                           std::string_view class_id) {
  auto rows = query_rows_raw(repository.db(),
                             "SELECT EXISTS(SELECT 1 FROM enrollments WHERE student_id=? AND class_id=?) AS found",
                             {std::string(student_id), std::string(class_id)});
  if (!rows) return std::unexpected(academic_db_error(rows.error()));
  // SELECT EXISTS yields one row holding 0 or 1 even when nothing matches, so an empty result is a
  // query failure, not a missing enrollment.
  if (rows->empty()) return std::unexpected(academic_db_error(DbError{SQLITE_ERROR, "Query returned no rows"}));
  if (int64_member(rows->front(), "found") != 1) {
    return std::unexpected(std::string("VALIDATION: Student has no enrollment in this class."));
  }
  return {};
}

// The month is checked only as text here; a caller that needs a real month must parse it, as
// apply_fee_offer does.
std::expected<StudentClassMonth, std::string> read_student_class_month(const Json& input) {
  auto student_id = validate_text(string_member(input, "studentId"), "studentId", 500, true);
  if (!student_id) return std::unexpected(student_id.error());
  auto class_id = validate_text(string_member(input, "classId"), "classId", 500, true);
  if (!class_id) return std::unexpected(class_id.error());
  auto month = validate_text(string_member(input, "month"), "month", 500, true);
  if (!month) return std::unexpected(month.error());
  return StudentClassMonth{std::move(*student_id), std::move(*class_id), std::move(*month)};
}

std::expected<StudentClassMonth, std::string> read_enrolled_month(const Repository& repository, const Json& input) {
  auto named = read_student_class_month(input);
  if (!named) return named;
  // Parsing comes before the enrollment lookup, so a malformed month is reported without a query.
  if (auto parsed = parse_month(named->month); !parsed) return std::unexpected(parsed.error());
  if (auto enrolled = require_enrollment_record(repository, named->student_id, named->class_id); !enrolled) {
    return std::unexpected(enrolled.error());
  }
  return named;
}

std::expected<void, std::string> check_amount(std::string_view currency, std::int64_t amount) {
  if (auto digits = currency_digits(currency); !digits) return std::unexpected(digits.error());
  // Both ends are allowed, so a fee of 0 is valid.
  if (amount < 0 || amount > 1'000'000'000'000) return std::unexpected(std::string("VALIDATION: Invalid amount."));
  return {};
}

std::expected<std::string, std::string> required_fee_text(const Json& input, std::string_view member) {
  const std::string_view label = member == "reason" ? std::string_view("Reason") : member;
  return validate_text(string_member(input, member), label, 500, true);
}

}  // namespace quill
