#include "fees/monthly_payment.h"

#include "core/compact_json.h"
#include "core/input_text.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/billing_periods.h"
#include "fees/charges.h"
#include "fees/fee_inputs.h"
#include "fees/owner.h"
#include "fees/payments.h"
#include "fees/rates.h"
#include "fees/receipts.h"

namespace quill {

OpResult record_monthly_payment(Repository& repository, const Json& input) {
  const auto instant = repository.clock->now();
  if (auto sized = check_payment_input_size(input); !sized) return error_result(sized.error());
  auto named = read_enrolled_month(repository, input);
  if (!named) return error_result(named.error());
  const std::string& student_id = named->student_id;
  const std::string& class_id = named->class_id;
  const std::string& month = named->month;
  if (auto checked = required_fee_text(input, "requestId"); !checked) return error_result(checked.error());

  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));

  // The replay look-up uses the identifier exactly as the payment core stores and finds it, so a
  // retry is recognised here, before anything else is checked or billed.
  const std::string request_id = string_member(input, "requestId");
  auto replay =
      query_rows(repository.db(), "SELECT id,request_payload FROM fee_payments WHERE request_id=?", {request_id});
  if (!replay) return error_result(replay.error());
  if (!replay->empty()) {
    const Json& stored = replay->front();
    if (stored["request_payload"].is_string() && stored["request_payload"].get<std::string>() == compact_json(input)) {
      return get_payment_receipt(repository, string_member(stored, "id"));
    }
    return error_result("CONFLICT: Payment request already used.");
  }

  auto current = current_billing_month(repository, instant);
  if (!current) return error_result(current.error());
  auto start = billing_start_month(repository);
  if (!start) return error_result(start.error());
  auto existing = month_charge(repository, student_id, class_id, month);
  if (!existing) return error_result(existing.error());
  if (!*existing) {
    if (month < *start) {
      if (auto owner = require_fee_owner(repository); !owner) return error_result(owner.error());
      if (auto reason = required_fee_text(input, "reason"); !reason) return error_result(reason.error());
    } else {
      auto covered = period_covers_month(repository, student_id, class_id, month);
      if (!covered) return error_result(covered.error());
      if (!*covered) return error_result("VALIDATION: This month is outside the enrollment period.");
    }
  }

  if (auto issued = issue_due_charges(repository, student_id, *current); !issued) return error_result(issued.error());
  auto summary = month_fee_summary(repository, student_id, class_id, month, *current);
  if (!summary) return summary;
  const auto expected_fee = input.find("monthlyFeeMinor");
  if ((*summary)["amount_required"] == true) {
    const std::optional<std::int64_t> fee = member_int64(input, "monthlyFeeMinor");
    if (!fee) return error_result("VALIDATION: Enter the full monthly fee.");
    auto currency = required_fee_text(input, "currency");
    if (!currency) return error_result(currency.error());
    if (auto checked = check_amount(*currency, *fee); !checked) return error_result(checked.error());
    auto own = student_rate_exists(repository.db(), student_id, class_id);
    if (!own) return error_result(academic_db_error(own.error()));
    if (*own) {
      if (auto owner = require_fee_owner(repository); !owner) return error_result(owner.error());
      if (auto reason = required_fee_text(input, "reason"); !reason) return error_result(reason.error());
    }
    const auto reason = input.find("reason");
    const std::string rate_reason = reason != input.end() && reason->is_string()
                                        ? reason->get<std::string>()
                                        : std::string("Initial student monthly fee");
    if (auto written = set_fee_rate(repository, student_id, class_id, month, *fee, *currency, rate_reason);
        !written) {
      return error_result(written.error());
    }
    summary = month_fee_summary(repository, student_id, class_id, month, *current);
    if (!summary) return summary;
  } else if (expected_fee != input.end() && expected_fee->is_number()) {
    // The caller pays the fee it was shown; a fee changed since then must be looked at again.
    const Json& known = (*summary)["amount_minor"];
    const bool same = expected_fee->is_number_integer() && known.is_number_integer() &&
                      json_int64(*expected_fee) == json_int64(known) && json_int64(known).has_value();
    if (!same) return error_result("CONFLICT: Monthly fee changed. Refresh before paying.");
  }

  auto charge_id = issue_automatic_charge(repository, *summary);
  if (!charge_id) return error_result(charge_id.error());
  if (!*charge_id) return error_result("VALIDATION: Enter the full monthly fee.");
  Json payment_input = input;
  payment_input["chargeId"] = **charge_id;
  auto receipt = record_payment(repository, payment_input, input, instant);
  if (!receipt) return receipt;
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return receipt;
}

}  // namespace quill
