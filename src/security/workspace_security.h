#pragma once
// The per-user workspace lock, the shared six-digit security PIN and its throttles. Every
// function runs with the repository lock held.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "security/inputs.h"

namespace quill {

// name + ":" + the signed-in user's id.
[[nodiscard]] std::expected<std::string, std::string> user_scoped_key(const Repository& repository, std::string_view name);

// WorkspaceSecurityStatus: locked, phone, pinConfigured, retryAfter, setup, setupRequired.
[[nodiscard]] OpResult workspace_security_status(Repository& repository);
[[nodiscard]] OpResult lock_workspace(Repository& repository);
[[nodiscard]] OpResult unlock_workspace(Repository& repository, const Json& input);
[[nodiscard]] OpResult recover_workspace_pin(Repository& repository, const Json& input);

// AttendancePinStatus: configured, retryAfter.
[[nodiscard]] OpResult attendance_pin_status(Repository& repository);
// Sets a new shared PIN after the owner re-enters the account password.
[[nodiscard]] OpResult configure_security_pin(Repository& repository, const Json& input);
// Checks the input's "pin"; a wrong PIN is counted and audited with the input's "classId". The
// PIN's key is taken from this thread's prepared work when prepare_pin_derivation left it there.
[[nodiscard]] std::expected<void, std::string> verify_security_pin(Repository& repository, const Json& input);
// The same check of a PIN entry already read from the input.
[[nodiscard]] std::expected<void, std::string> verify_pin_entry(Repository& repository, const PinEntry& entry);

// What verify_security_pin would derive a key from for this input, read under the repository lock;
// none when it would stop before (no PIN in the input, none configured, a cool-down running).
struct PinDerivation {
  std::string candidate;
  std::string salt_text;
};
[[nodiscard]] std::optional<PinDerivation> pin_derivation_ahead(Repository& repository, const Json& input);

// Derives the key now, without the repository lock, and leaves it for verify_security_pin.
void prepare_pin_derivation(const PinDerivation& derivation);

}  // namespace quill
