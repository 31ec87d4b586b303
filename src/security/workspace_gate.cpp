#include "security/workspace_gate.h"

namespace quill {

// Accounts and the workspace lock are not stored yet, so nobody can be locked out.
std::optional<std::string> workspace_lock_gate(Repository& /*repository*/, std::string_view /*method*/) {
  return std::nullopt;
}

}  // namespace quill
