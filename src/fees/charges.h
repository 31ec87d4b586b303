#pragma once
// Monthly charges: what one student owes for one class in one month. Charges come into being on
// demand, when somebody looks at or acts on a student's fees, at the fee in force then; a month
// whose fee is not known stays virtual until it is. This module owns the charge row as every fee
// operation reads it, its status rules, and the writing of a month's charge.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "db/sql.h"

namespace quill {

// A charge query: the charge's columns with student_name, class_name and paid_minor, then the
// tail, which is the query's own WHERE clause followed by " GROUP BY q.id".
std::string charge_query(std::string_view tail);
// The member as an SQL text, or null when it is absent or not a text.
SqlValue sql_text_or_null(const Json& row, std::string_view key);
// The rows as one JSON array, in their order.
Json rows_array(Rows rows);

// The charge of one student, class and month (with student_name, class_name, paid_minor), or none.
[[nodiscard]] std::expected<std::optional<Json>, std::string> month_charge(const Repository& repository, std::string_view student_id,
                                                             std::string_view class_id, std::string_view month);
// One charge by id, or "NOT_FOUND: Charge not found.".
[[nodiscard]] OpResult load_charge(const Repository& repository, std::string_view charge_id);

// Sets status, amount_required, balance_minor and overdue on a charge or virtual month row.
Json charge_status(Json row, std::string_view current_month);

// The month row of (student, class, month): the charge when there is one, else the virtual month
// at the fee in force.
[[nodiscard]] OpResult month_fee_summary(const Repository& repository, std::string_view student_id, std::string_view class_id,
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
[[nodiscard]] std::expected<void, std::string> insert_fee_charge(sqlite3* db, std::string_view id, const NewChargeRow& charge);

// The month's charge id: the existing one, a newly inserted one (with its "issue" audit row), or
// none when the month row's amount is not known. Writes inside the caller's transaction.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> issue_automatic_charge(Repository& repository,
                                                                              const Json& month_row);

// Gives every billable month of the student up to the current month with a known fee its charge.
// Writes inside the caller's transaction.
[[nodiscard]] std::expected<void, std::string> issue_due_charges(Repository& repository, std::string_view student_id,
                                                   std::string_view current_month);

// The row that stands for a month without a charge, at the given rate (none when no rate is in
// force) and with the status members set.
Json virtual_month_row(std::string_view student_id, std::string_view class_id, std::string_view month,
                       Json student_name, Json class_name, const Json& class_fee_currency, const Json* rate,
                       std::string_view current_month);

}  // namespace quill
