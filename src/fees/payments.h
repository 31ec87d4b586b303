#pragma once
// Payments against one monthly charge, each recorded at most once per request identifier: the
// identifier and the request's canonical JSON text are stored with the payment, and the same
// identifier with byte-identical content answers the stored receipt instead of paying again.
#include <chrono>

#include "core/result.h"
#include "db/repository.h"
#include "fees/fee_inputs.h"

namespace quill {

// The payment core: the checks that need the charge, the receipt and the row with its audit row,
// inside the caller's transaction.
[[nodiscard]] OpResult record_payment(Repository& repository, const PaymentRequest& request,
                        std::chrono::system_clock::time_point instant);

// recordPayment: the payment core in a transaction of its own.
[[nodiscard]] OpResult record_payment_op(Repository& repository, const Json& input);
// listPayments: {studentId?, chargeId?} -> payments, newest first.
[[nodiscard]] OpResult list_payments(Repository& repository, const Json& input);

}  // namespace quill
