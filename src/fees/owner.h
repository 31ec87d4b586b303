#pragma once
// The owner gate of fee corrections: offers, backdated payments, rate changes and charges issued
// by hand are the owner's alone.
#include <expected>
#include <string>

#include "db/repository.h"

namespace quill {

// Passes only for a signed-in user whose role is the text "owner"; anyone else is refused with
// "FORBIDDEN: Only the owner can correct fees or backdate payments.".
[[nodiscard]] std::expected<void, std::string> require_fee_owner(const Repository& repository);

}  // namespace quill
