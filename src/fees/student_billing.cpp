/*
 * Answers a student's billing page: month rows, balances per currency, classes and billing
 * settings. Asking is not a pure read, since the student's due automatic charges are issued on the
 * way, and for that reason issuing, reading and summing share one transaction that is committed
 * before the reply is built. The rows travel in a map keyed by class and month, which keeps each
 * month single when the input asks for one already listed.
 */
#include "fees/student_billing.h"

#include <cstdint>
#include <map>
#include <string>

#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/billing_periods.h"
#include "fees/charges.h"
#include "fees/fee_checks.h"

namespace quill {

namespace {

using MonthRows = std::map<BillableMonth, Json>;

// Issues the student's due charges and answers each billable month's row as it stands afterwards,
// reading the months once: a month whose row was unchanged by issuing keeps the row it was issued
// from. Writes inside the caller's transaction.
[[nodiscard]] std::expected<MonthRows, std::string> issue_and_summarise(Repository& repository, std::string_view student_id,
                                                          std::string_view current_month) {
  auto months = billable_months(repository, student_id, current_month);
  if (!months) return std::unexpected(months.error());
  MonthRows rows;
  // The summary has to come first, because issue_automatic_charge works from it. A failure in one
  // month ends the whole call, and the caller then returns without committing.
  for (const auto& key : *months) {
    const auto& [class_id, month] = key;
    auto summary = month_fee_summary(repository, student_id, class_id, month, current_month);
    if (!summary) return std::unexpected(summary.error());
    auto issued = issue_automatic_charge(repository, *summary);
    if (!issued) return std::unexpected(issued.error());
    // Only a month that had no charge id before and has just been issued is read again; its
    // summary predates the charge and lacks the id. Other months keep their summary, which saves a
    // query each.
    if (*issued && !(*summary)["id"].is_string()) {
      auto charge = month_charge(repository, student_id, class_id, month);
      if (!charge) return std::unexpected(charge.error());
      // Guards the dereference below: the charge was issued a moment ago in this transaction, so
      // its absence is an error, not an empty month.
      if (!*charge) return std::unexpected(academic_db_error(DbError{SQLITE_ERROR, "issued charge not found"}));
      summary = charge_status(std::move(**charge), current_month);
    }
    rows.emplace(key, std::move(*summary));
  }
  return rows;
}

// The month rows of studentBilling, the extra month the input may ask about included. The caller
// holds the transaction.
[[nodiscard]] std::expected<MonthRows, std::string> student_month_rows(Repository& repository, const Json& input,
                                                         const std::string& student_id, const std::string& current) {
  auto rows = issue_and_summarise(repository, student_id, current);
  if (!rows) return rows;

  // An extra month the page asks about only adds to the months shown; no charge is made for it.
  if (input.is_object() && input.contains("classId") && input["classId"].is_string() && input.contains("month") &&
      input["month"].is_string()) {
    const std::string class_id = input["classId"].get<std::string>();
    const std::string month = input["month"].get<std::string>();
    // Checked before the month is compared as text with the start month further down, since that
    // order holds only for well-formed months.
    if (auto parsed = parse_month(month); !parsed) return std::unexpected(parsed.error());
    if (auto enrolled = require_enrollment_record(repository, student_id, class_id); !enrolled) {
      return std::unexpected(enrolled.error());
    }
    auto covered = period_covers_month(repository, student_id, class_id, month);
    if (!covered) return std::unexpected(covered.error());
    // The extra month is shown when an enrollment period covers it, when it lies before the
    // billing start, or when a charge exists for it. Otherwise it is left out without an error.
    // The charge is queried last, only if the first two do not settle it.
    bool shown = *covered;
    if (!shown) {
      auto start = billing_start_month(repository);
      if (!start) return std::unexpected(start.error());
      if (month < *start) {
        shown = true;
      } else {
        auto charge = month_charge(repository, student_id, class_id, month);
        if (!charge) return std::unexpected(charge.error());
        shown = charge->has_value();
      }
    }
    // A month already in the map keeps the row made after issuing. A new one gets a summary only
    // and never passes through issue_automatic_charge.
    if (shown && !rows->contains({class_id, month})) {
      auto row = month_fee_summary(repository, student_id, class_id, month, current);
      if (!row) return std::unexpected(row.error());
      rows->emplace(BillableMonth{class_id, month}, std::move(*row));
    }
  }
  return rows;
}

}  // namespace

OpResult student_billing(Repository& repository, const Json& input) {
  return student_billing_at(repository, input, repository.clock->now());
}

// The instant is a parameter, so the result can be asked for at a chosen time. It fixes the
// current month once, and every step below uses that same month.
OpResult student_billing_at(Repository& repository, const Json& input, std::chrono::system_clock::time_point instant) {
  auto student_id = validate_text(string_member(input, "studentId"), "studentId", 500, true);
  if (!student_id) return error_result(student_id.error());
  if (auto student = load_record(repository.db(), "students", *student_id); !student) return student;
  auto current = current_billing_month(repository, instant);
  if (!current) return error_result(current.error());

  // Opened before any charge is issued. Each error return below leaves before the commit, so a
  // failed call does not commit charges.
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  auto months = student_month_rows(repository, input, *student_id, *current);
  if (!months) return error_result(months.error());

  Json rows = Json::array();
  std::map<std::string, std::int64_t> balances;
  std::int64_t unknown_months = 0;
  for (auto& [key, row] : *months) {
    // Later months are listed but not counted. With 2024-05 current, balances of 3000 for April,
    // 2000 for May and 2000 for June in one currency give 5000. The extra month counts too unless
    // it is in the future.
    if (key.second <= *current) {
      // A month without a known fee is counted apart, so that it does not pass for a month with
      // nothing owed.
      if (row["amount_required"] == true) {
        ++unknown_months;
      } else if (row["currency"].is_string()) {
        // Sums are kept per currency and never converted; a missing balance adds 0.
        balances[row["currency"].get<std::string>()] += int64_member(row, "balance_minor").value_or(0);
      }
    }
    // Moves the row out of the map, so its fields must be read before this.
    rows.push_back(std::move(row));
  }

  // Ended enrollments are listed as well, after the active ones, each group by class name.
  auto classes = query_rows(repository.db(),
                            "SELECT c.id,c.name,c.fee_currency,e.active FROM enrollments e JOIN classes c "
                            "ON c.id=e.class_id WHERE e.student_id=? ORDER BY e.active DESC,c.name",
                            {*student_id});
  if (!classes) return error_result(classes.error());
  auto zone = billing_time_zone(repository);
  if (!zone) return error_result(academic_db_error(zone.error()));
  auto start = billing_start_month(repository);
  if (!start) return error_result(start.error());
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));

  // A currency appears only if some counted month used it, so a student without such months gets
  // an empty object.
  Json balance_object = Json::object();
  for (const auto& [currency, sum] : balances) balance_object[currency] = sum;
  Json reply = Json::object();
  reply["balances"] = std::move(balance_object);
  reply["classes"] = rows_array(std::move(*classes));
  reply["current_month"] = *current;
  reply["months"] = std::move(rows);
  reply["start_month"] = *start;
  reply["time_zone"] = *zone;
  reply["unknown_months"] = unknown_months;
  return reply;
}

}  // namespace quill
