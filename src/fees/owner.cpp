/*
 * Calls require_owner with the one refusal text shared by fee corrections and backdated payments.
 */
#include "fees/owner.h"

#include <string_view>

#include "security/owner_gate.h"

namespace quill {

std::expected<void, std::string> require_fee_owner(const Repository& repository) {
  return require_owner(repository, "FORBIDDEN: Only the owner can correct fees or backdate payments.");
}

}  // namespace quill
