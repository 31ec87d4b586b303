#pragma once
// Paying one student's fee for one class and month in one step: the month's charge is found or
// created (with the student's first fee when none is known), then the payment core runs against
// it, all in one transaction, once per request identifier.
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// recordMonthlyPayment: {studentId, classId, month, requestId, amountMinor, method, reference?,
// receivedOn?, reason?, monthlyFeeMinor?, currency?} -> the receipt.
OpResult record_monthly_payment(Repository& repository, const Json& input);

}  // namespace quill
