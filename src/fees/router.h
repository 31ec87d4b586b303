#pragma once
// The fee router: the fee, charge, payment and receipt operations, handed on by the academic
// router.
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// Routes one of the fourteen fee names to its handler; any other name answers
// "UNKNOWN_OPERATION: Unknown fee operation.".
[[nodiscard]] OpResult dispatch_fee_operation(Repository& repository, std::string_view name, const Json& input);

// Whether `name` is one of the fee names dispatch_fee_operation serves; the academic router hands
// these on, and takes them from here rather than keeping a list of its own.
[[nodiscard]] bool is_fee_operation(std::string_view name);

// Payments are never voided and charges change only through offers: both always refuse.
[[nodiscard]] OpResult void_payment();
[[nodiscard]] OpResult adjust_charge();

}  // namespace quill
