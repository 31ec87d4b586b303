/*
 * Copies the candidate and salt out during the look, then does the slow hashing after it has
 * returned.
 */
#include "security/prepare_step.h"

#include <optional>

#include "security/workspace_security.h"

namespace quill {

PreparedInput prepare_pin_key(const Json& input, const BriefLook& look) {
  std::optional<PinDerivation> derivation;
  look([&](Repository& repository) { derivation = pin_derivation_ahead(repository, input); });
  // Stays empty if the look never ran.
  if (derivation) prepare_pin_derivation(*derivation);
  return {};
}

}  // namespace quill
