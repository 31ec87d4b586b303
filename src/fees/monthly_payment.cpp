/*
 * Pays one student's fee for a class and month, creating the rate and the charge on the way when
 * they are lacking. read_monthly_payment returns early faults at once and parks the others in the
 * request, where record_monthly_payment raises each at its place in the order. A repeated request
 * is answered before any billing; otherwise the month is checked, due charges are issued, the fee
 * is settled, and record_payment runs against the resulting charge. The commit comes last, after
 * the payment has succeeded.
 */
#include "fees/monthly_payment.h"

#include "core/compact_json.h"
#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/billing_periods.h"
#include "fees/charges.h"
#include "fees/owner.h"
#include "fees/payments.h"
#include "fees/rates.h"
#include "fees/receipts.h"

namespace quill {

std::expected<MonthlyPaymentRequest, std::string> read_monthly_payment(const Json& input) {
  MonthlyPaymentRequest request;
  // The text covers the whole input, so the same request identifier sent with another month or
  // student does not count as a retry.
  request.payload = compact_json(input);
  if (auto sized = check_payment_input_size(request.payload); !sized) return std::unexpected(sized.error());
  auto named = read_student_class_month(input);
  if (!named) return std::unexpected(named.error());
  if (auto parsed = parse_month(named->month); !parsed) return std::unexpected(parsed.error());
  request.named = std::move(*named);

  request.request_id = string_member(input, "requestId");
  // This limit is wider than the 120 in read_payment_members: an identifier of 200 characters
  // passes here and is refused later through request.payment.
  if (auto given = validate_text(request.request_id, "requestId", 500, true); !given) {
    request.request_id_given = std::unexpected(given.error());
  }
  request.reason = read_reason(input);
  // Kept as sent, unlike the validated reason above. An over-long text still stops the operation,
  // because request.payment carries the error of read_reason.
  request.rate_reason = optional_string_member(input, "reason").value_or("Initial student monthly fee");
  request.monthly_fee = int64_member(input, "monthlyFeeMinor");
  const Json* fee = json_member(input, "monthlyFeeMinor");
  // A null or a text counts as no fee sent and skips the later comparison, while 1500.5 counts as
  // sent and has to face it.
  request.monthly_fee_sent = fee != nullptr && fee->is_number();
  request.currency = required_fee_text(input, "currency");
  // The payload and reason are copied because the request goes on using its own. A failure is
  // stored here, not returned.
  request.payment = read_payment_members(input, request.payload, request.reason);
  return request;
}

OpResult record_monthly_payment(Repository& repository, const Json& input) {
  // Taken once, so the billing month and the payment's date come from the same moment even when
  // the call runs across midnight.
  const auto instant = repository.clock->now();
  auto request = read_monthly_payment(input);
  if (!request) return error_result(request.error());
  const std::string& student_id = request->named.student_id;
  const std::string& class_id = request->named.class_id;
  const std::string& month = request->named.month;
  if (auto enrolled = require_enrollment_record(repository, student_id, class_id); !enrolled) {
    return error_result(enrolled.error());
  }
  if (!request->request_id_given) return error_result(request->request_id_given.error());

  // Begun before the look-up, so the search for an earlier payment and the writes that depend on
  // it share one transaction.
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));

  // The replay look-up uses the identifier exactly as the payment core stores and finds it, so a
  // retry is recognised here, before anything else is checked or billed.
  auto replay = query_rows_raw(repository.db(), "SELECT id,request_payload FROM fee_payments WHERE request_id=?",
                               {request->request_id});
  if (!replay) return error_result(academic_db_error(replay.error()));
  if (!replay->empty()) {
    const Json& stored = replay->front();
    const Json& payload = stored["request_payload"];
    // The type is tested first because get_ref throws on a value that is no string; a stored
    // payload of another type ends as a conflict.
    if (payload.is_string() && payload.get_ref<const std::string&>() == request->payload) {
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
  // A month that already has a charge skips both gates. Without one, a month before the billing
  // start needs the owner and a reason, and a later one must lie in an enrollment period. Months
  // compare as text, which works because they are zero-padded: "2024-09" sorts before "2024-10".
  if (!*existing) {
    if (month < *start) {
      if (auto owner = require_fee_owner(repository); !owner) return error_result(owner.error());
      if (auto reason = require_reason(request->reason); !reason) return error_result(reason.error());
    } else {
      auto covered = period_covers_month(repository, student_id, class_id, month);
      if (!covered) return error_result(covered.error());
      if (!*covered) return error_result("VALIDATION: This month is outside the enrollment period.");
    }
  }

  // Done before the summary is read, so the summary describes the state after due charges were
  // issued.
  if (auto issued = issue_due_charges(repository, student_id, *current); !issued) return error_result(issued.error());
  auto summary = month_fee_summary(repository, student_id, class_id, month, *current);
  if (!summary) return summary;
  if ((*summary)["amount_required"] == true) {
    const std::optional<std::int64_t> fee = request->monthly_fee;
    if (!fee) return error_result("VALIDATION: Enter the full monthly fee.");
    const auto& currency = request->currency;
    // The currency's error surfaces only on this path, so a caller paying an already known fee may
    // leave the currency out.
    if (!currency) return error_result(currency.error());
    if (auto checked = check_amount(*currency, *fee); !checked) return error_result(checked.error());
    auto own = student_rate_exists(repository.db(), student_id, class_id);
    if (!own) return error_result(academic_db_error(own.error()));
    // A student who already has a rate with an amount in this class, for whatever month, is having
    // a fee corrected, not set for the first time.
    if (*own) {
      if (auto owner = require_fee_owner(repository); !owner) return error_result(owner.error());
      if (auto reason = require_reason(request->reason); !reason) return error_result(reason.error());
    }
    // The rate takes effect from the month being paid, so it also applies to later months until a
    // newer rate replaces it.
    if (auto written = set_fee_rate(repository, student_id, class_id, month, *fee, *currency, request->rate_reason);
        !written) {
      return error_result(written.error());
    }
    // Read again because the first summary was made without the fee, and the charge below is
    // issued from this one.
    summary = month_fee_summary(repository, student_id, class_id, month, *current);
    if (!summary) return summary;
  } else if (request->monthly_fee_sent) {
    // The caller pays the fee it was shown; a fee changed since then must be looked at again. A
    // fee sent that is no whole 64-bit number is never the same.
    const std::optional<std::int64_t> known = int64_value((*summary)["amount_minor"]);
    // The first test matters because two empty optionals compare equal. With a stored fee of
    // 55000, a caller who sends 50000 gets the conflict.
    if (!request->monthly_fee || known != request->monthly_fee) {
      return error_result("CONFLICT: Monthly fee changed. Refresh before paying.");
    }
  }

  auto charge_id = issue_automatic_charge(repository, *summary);
  if (!charge_id) return error_result(charge_id.error());
  // The outer layer tells failure from success, the inner one whether there is a charge at all;
  // both must be tested before the double dereference below.
  if (!*charge_id) return error_result("VALIDATION: Enter the full monthly fee.");
  if (!request->payment) return error_result(request->payment.error());
  // The monthly input names no charge, so the identifier is filled in here, before record_payment
  // loads the charge by it.
  request->payment->payment.charge_id = **charge_id;
  auto receipt = record_payment(repository, *request->payment, instant);
  if (!receipt) return receipt;
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return receipt;
}

}  // namespace quill
