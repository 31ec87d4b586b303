#pragma once
// The fee router: the fee, charge, payment and receipt operations and the student look-ups that
// live beside them, handed on by the academic router; and the owner gate of fee corrections.
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// Routes one of the seventeen fee names to its handler; any other name answers
// "UNKNOWN_OPERATION: Unknown fee operation.".
OpResult dispatch_fee_operation(Repository& repository, std::string_view name, const Json& input);

// Passes only for a signed-in user whose role is the text "owner"; reads nothing else.
std::expected<void, std::string> require_fee_owner(const Repository& repository);

// Payments are never voided and charges change only through offers: both always refuse.
OpResult void_payment();
OpResult adjust_charge();

}  // namespace quill
