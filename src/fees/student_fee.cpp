/*
 * Settles which month a student's fee may start from, checks the amount, then bills and writes
 * inside one transaction. The reads that tell a first fee from a correction run before that
 * transaction opens. A failure at any step returns its error before the commit is reached.
 */
#include "fees/student_fee.h"

#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/billing_periods.h"
#include "fees/charges.h"
#include "fees/fee_checks.h"
#include "fees/owner.h"
#include "fees/rates.h"

namespace quill {

OpResult set_student_fee(Repository& repository, const Json& input) {
  // The clock is read once, so both lookups of the current billing month work from the same
  // instant even if the call straddles a month's end.
  const auto instant = repository.clock->now();
  auto named = read_enrolled_month(repository, input);
  if (!named) return error_result(named.error());
  const std::string& student_id = named->student_id;
  const std::string& class_id = named->class_id;
  const std::string& month = named->month;
  const std::string reason = string_member(input, "reason");

  // A fee already in force (the class's or the student's own) or any earlier own rate makes this a
  // correction; a first fee for a month before billing began is a backdating. Both are the owner's.
  auto in_force = effective_fee_rate(repository.db(), class_id, student_id, month);
  if (!in_force) return error_result(in_force.error());
  // A rate that is found but carries no amount does not count as in force; the two checks below
  // then decide.
  bool correction = *in_force && rate_has_amount(**in_force);
  if (!correction) {
    auto own = student_rate_exists(repository.db(), student_id, class_id);
    if (!own) return error_result(academic_db_error(own.error()));
    correction = *own;
  }
  if (!correction) {
    auto start = billing_start_month(repository);
    if (!start) return error_result(start.error());
    // Strictly before: a first fee for the very month billing starts is not a correction.
    correction = month < *start;
  }

  std::string effective_month = month;
  if (correction) {
    if (auto owner = require_fee_owner(repository); !owner) return error_result(owner.error());
    if (auto checked = validate_text(reason, "Reason", 500, true); !checked) return error_result(checked.error());
    auto current = current_billing_month(repository, instant);
    if (!current) return error_result(current.error());
    // The month asked for is dropped here: with May current, a correction asked for March or for
    // August starts in June.
    effective_month = next_month(*current);
  }

  const std::optional<std::int64_t> amount = int64_member(input, "amountMinor");
  if (!amount) return error_result("VALIDATION: Invalid amount.");
  auto currency = required_fee_text(input, "currency");
  if (!currency) return error_result(currency.error());
  // The amount is judged together with its currency, so the currency has to be read first.
  if (auto checked = check_amount(*currency, *amount); !checked) return error_result(checked.error());

  // The due charges and the new rate share this transaction, so they are committed together.
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  // Months already due are billed at the fee in force until now before the new fee is written.
  auto current = current_billing_month(repository, instant);
  if (!current) return error_result(current.error());
  if (auto issued = issue_due_charges(repository, student_id, *current); !issued) return error_result(issued.error());
  if (auto written = set_fee_rate(repository, student_id, class_id, effective_month, *amount, *currency,
                                  reason.empty() ? std::string_view("Initial student monthly fee") : reason);
      !written) {
    return error_result(written.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return true;
}

}  // namespace quill
