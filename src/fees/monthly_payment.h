#pragma once
// Paying one student's fee for one class and month in one step: the month's charge is found or
// created (with the student's first fee when none is known), then the payment core runs against
// it, all in one transaction, once per request identifier.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/repository.h"
#include "fees/fee_checks.h"
#include "fees/fee_inputs.h"

namespace quill {

// `MonthlyPayment`, the input of recordMonthlyPayment, read and checked once where it enters.
// Some faults are refused only after a look at the database (the request identifier after the
// enrolment, the fee after the month's charge, the payment's members last): their answers wait
// here until then, so an input with several faults is always refused for the same one.
struct MonthlyPaymentRequest {
  StudentClassMonth named;  // trimmed, each required, the month a real month
  std::string payload;      // the whole input as compact JSON: what a retry must match
  std::string request_id;   // as sent: a retry is found by it exactly
  std::expected<void, std::string> request_id_given;
  std::expected<std::string, std::string> reason;  // trimmed, at most 500 characters
  std::string rate_reason;                         // a first fee's reason: as sent, or the usual words
  std::optional<std::int64_t> monthly_fee;         // the fee the caller was shown or enters
  bool monthly_fee_sent = false;                   // whether it sent a number for it at all
  std::expected<std::string, std::string> currency;    // the first fee's currency, trimmed, required
  std::expected<PaymentRequest, std::string> payment;  // the payment core's members
};

// The input's size, then studentId, classId and month, then the month's form: the faults refused
// before the database is asked. The rest wait in the request.
[[nodiscard]] std::expected<MonthlyPaymentRequest, std::string> read_monthly_payment(const Json& input);

// recordMonthlyPayment: {studentId, classId, month, requestId, amountMinor, method, reference?,
// receivedOn?, reason?, monthlyFeeMinor?, currency?} -> the receipt.
[[nodiscard]] OpResult record_monthly_payment(Repository& repository, const Json& input);

}  // namespace quill
