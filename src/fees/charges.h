#pragma once
// Monthly charges: what one student owes for one class in one month. Charges come into being on
// demand, when somebody looks at or acts on a student's fees, at the fee in force then; a month
// whose fee is not known stays virtual until it is. This module owns the charge row as every fee
// operation reads it, the status rules, the small checks the fee operations share, and the three
// read operations studentBilling, billingDues and listCharges.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "db/sql.h"

namespace quill {

// ---- small shared readers of fee inputs and rows ----

// The value as a signed 64-bit integer: a JSON integer inside that range, nothing else.
std::optional<std::int64_t> json_int64(const Json& value);
// The member of a row as a signed 64-bit integer (see json_int64); none when absent.
std::optional<std::int64_t> member_int64(const Json& object, std::string_view key);

// ---- checks shared by the fee operations ----

// Success when the student has an enrolment row in the class, active or ended.
std::expected<void, std::string> require_enrollment_record(const Repository& repository, std::string_view student_id,
                                                           std::string_view class_id);
// A known currency code and an amount in 0..1,000,000,000,000.
std::expected<void, std::string> check_amount(std::string_view currency, std::int64_t amount);
// The member's trimmed text, required, at most 500 characters; labelled "Reason" for `reason`
// and by the member's own name otherwise.
std::expected<std::string, std::string> required_fee_text(const Json& input, std::string_view member);
// A new record identifier for charges and payments.
std::string new_uuid_text();

// The student, class and month an operation on one student's month names.
struct StudentClassMonth {
  std::string student_id;
  std::string class_id;
  std::string month;
};
// The three members' trimmed texts, each required and at most 500 characters, checked in that order.
std::expected<StudentClassMonth, std::string> read_student_class_month(const Json& input);
// read_student_class_month, then the month must be a real "YYYY-MM" month and the student must have
// an enrolment row (active or ended) in the class.
std::expected<StudentClassMonth, std::string> read_enrolled_month(const Repository& repository, const Json& input);

// ---- the charge row ----

// The charge of one student, class and month (with student_name, class_name, paid_minor), or none.
std::expected<std::optional<Json>, std::string> month_charge(const Repository& repository, std::string_view student_id,
                                                             std::string_view class_id, std::string_view month);
// One charge by id, or "NOT_FOUND: Charge not found.".
OpResult load_charge(const Repository& repository, std::string_view charge_id);

// Sets status, amount_required, balance_minor and overdue on a charge or virtual month row.
Json charge_status(Json row, std::string_view current_month);

// The month row of (student, class, month): the charge when there is one, else the virtual month
// at the fee in force.
OpResult month_fee_summary(const Repository& repository, std::string_view student_id, std::string_view class_id,
                           std::string_view month, std::string_view current_month);

// A monthly charge as it is first written.
struct NewChargeRow {
  SqlValue student_id;
  SqlValue class_id;
  SqlValue month;
  std::int64_t amount_minor = 0;
  SqlValue currency;
  std::string created_at;
  SqlValue created_by;  // the author's user id, or null
};

// Writes the charge under the id inside the caller's transaction.
std::expected<void, std::string> insert_fee_charge(sqlite3* db, std::string_view id, const NewChargeRow& charge);

// The month's charge id: the existing one, a newly inserted one (with its "issue" audit row), or
// none when the month row's amount is not known. Writes inside the caller's transaction.
std::expected<std::optional<std::string>, std::string> issue_automatic_charge(Repository& repository,
                                                                              const Json& month_row);

// Gives every billable month of the student up to the current month with a known fee its charge.
// Writes inside the caller's transaction.
std::expected<void, std::string> issue_due_charges(Repository& repository, std::string_view student_id,
                                                   std::string_view current_month);

// ---- operations ----

// studentBilling: the student's months, balances and classes, billing due months on the way.
OpResult student_billing(Repository& repository, const Json& input);
OpResult student_billing_at(Repository& repository, const Json& input, std::chrono::system_clock::time_point instant);
// billingDues: the unpaid and partly paid rows of one month (and optionally one class).
OpResult billing_dues(Repository& repository, const Json& input);
// listCharges: charges filtered by student, class and month, newest month first.
OpResult list_charges(Repository& repository, const Json& input);

}  // namespace quill
