/*
 * Tests the session's role and turns the result into a pass or a refusal text.
 */
#include "security/owner_gate.h"

namespace quill {

bool owner_signed_in(const Repository& repository) {
  const auto& session = repository.session;
  // No session, or one that is not an object, is simply not the owner.
  if (!session || !session->is_object()) return false;
  const auto role = session->find("role");
  // The string test must come before get_ref, which throws on another JSON type.
  return role != session->end() && role->is_string() && role->get_ref<const std::string&>() == "owner";
}

std::expected<void, std::string> require_owner(const Repository& repository) {
  return require_owner(repository, kOwnerOnly);
}

std::expected<void, std::string> require_owner(const Repository& repository, std::string_view refusal) {
  if (owner_signed_in(repository)) return {};
  return std::unexpected(std::string(refusal));
}

}  // namespace quill
