/*
 * Keeps a lock flag for each user and one PIN shared by all of them, as text in the settings.
 * Locking sets the caller's flag, workspace_lock_gate turns it into a refusal, and unlocking
 * clears it once verify_pin_entry has accepted the PIN. Wrong PINs and wrong account passwords are
 * counted separately, and the fifth in a row starts a cool-down for its own kind. The slow PIN key
 * can be made ahead: pin_derivation_ahead picks the inputs, prepare_pin_derivation stores the
 * result, and verification uses it if salt and candidate still match.
 */
#include "security/workspace_security.h"

#include <cstdint>
#include <limits>

#include "core/input_text.h"
#include "core/operation_names.h"
#include "core/prepared_work.h"
#include "core/timestamp.h"
#include "db/settings.h"
#include "db/sql.h"
#include "security/accounts.h"
#include "security/audit.h"
#include "security/crypto.h"
#include "security/initial_setup_details.h"
#include "security/owner_gate.h"
#include "security/workspace_gate.h"

namespace quill {
namespace {

constexpr std::string_view kWorkspaceLocked = "WORKSPACE_LOCKED: Unlock the workspace to continue.";
constexpr std::string_view kPinSettingsInvalid = "PIN settings are invalid.";
// The refusal texts for PIN and password both say five minutes, so they must change together with
// this value.
constexpr std::int64_t kCoolDownSeconds = 300;

// Counts and times: an optional sign, then ASCII digits; anything else, or an overflow, is 0.
std::int64_t parse_count(const std::optional<std::string>& text) {
  // A setting that was never written counts as 0, which reads as no failures and no cool-down.
  if (!text || text->empty()) return 0;
  std::string_view digits = *text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A sign with no digits after it is 0 as well.
  if (digits.empty()) return 0;
  // Accumulate towards the negative side so that the smallest value parses too.
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    const int digit = c - '0';
    // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a
    // further digit 8 still fits and gives the smallest value, while for 9 the bound is
    // -922337203685477579 and the text is refused.
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return 0;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The smallest value has no positive counterpart, so an unsigned "9223372036854775808" is 0
    // instead of overflowing on negation.
    if (value == std::numeric_limits<std::int64_t>::min()) return 0;
    value = -value;
  }
  return value;
}

// Malformed text becomes 0, but a failed read stays an error, so a database fault is not mistaken
// for a clean count.
[[nodiscard]] std::expected<std::int64_t, std::string> read_count(sqlite3* db, std::string_view key) {
  auto value = get_setting(db, key);
  if (!value) return std::unexpected(value.error());
  return parse_count(*value);
}

// The next consecutive failure; a hand-edited count at the very top stays there.
std::int64_t next_count(std::int64_t count) {
  return count < std::numeric_limits<std::int64_t>::max() ? count + 1 : count;
}

// Unix seconds from the repository's clock, the same unit as the stored retry times they are
// compared with.
std::int64_t now_seconds(const Repository& repository) { return unix_seconds(repository.clock->now()); }

[[nodiscard]] bool is_six_digits(std::string_view text) {
  if (text.size() != 6) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Exactly "1" means locked; a missing flag or any other text means unlocked. Errors are passed on
// so that each caller decides what a failed read means.
[[nodiscard]] std::expected<bool, std::string> workspace_locked(Repository& repository) {
  auto key = user_scoped_key(repository, "workspace_locked");
  if (!key) return std::unexpected(key.error());
  auto value = get_setting(repository.db(), *key);
  if (!value) return std::unexpected(value.error());
  return *value == std::optional<std::string>("1");
}

// Writes the caller's lock flag and its audit row in one transaction.
[[nodiscard]] std::expected<void, std::string> write_lock_flag(Repository& repository, std::string_view flag, std::string_view action) {
  auto transaction = Transaction::begin(repository.db());
  if (!transaction) return std::unexpected(academic_db_error(transaction.error()));
  auto key = user_scoped_key(repository, "workspace_locked");
  if (!key) return std::unexpected(key.error());
  if (auto written = set_setting(repository.db(), *key, flag); !written) return std::unexpected(written.error());
  if (auto audited = record_security_audit(repository, action, ""); !audited) return std::unexpected(audited.error());
  // The commit comes last, so the flag is not committed unless its audit row was written too.
  if (auto committed = transaction->commit(); !committed) return std::unexpected(academic_db_error(committed.error()));
  return {};
}

}  // namespace

// Joins the name and the signed-in user's id, so "workspace_locked" for the id "u1" becomes
// "workspace_locked:u1" and one user's lock leaves the others alone. An id that is missing or not
// a string is an error, never a key shared between users.
std::expected<std::string, std::string> user_scoped_key(const Repository& repository, std::string_view name) {
  auto user = current_user(repository);
  if (!user) return std::unexpected(user.error());
  const auto id = user->find("id");
  if (id == user->end() || !id->is_string()) return std::unexpected(std::string("Invalid session."));
  return std::string(name) + ":" + id->get<std::string>();
}

// An empty result lets the method through; a text is the refusal. Without a session there is no
// user whose flag could be read, so the method passes. If the flag cannot be read, the error
// itself refuses the method, even one on the list below.
std::optional<std::string> workspace_lock_gate(Repository& repository, std::string_view method) {
  if (!repository.session) return std::nullopt;
  auto locked = workspace_locked(repository);
  if (!locked) return locked.error();
  if (!*locked) return std::nullopt;
  // A locked user needs these names to see the state, unlock, replace the PIN or sign out;
  // dropping the unlocking ones would leave no way back through the gate.
  for (const std::string_view allowed :
       {operation::kSignOut, operation::kAppInfo, operation::kAuthStatus, operation::kUnlockWorkspace,
        operation::kRecoverWorkspacePin, operation::kWorkspaceSecurityStatus}) {
    if (method == allowed) return std::nullopt;
  }
  return std::string(kWorkspaceLocked);
}

// The keys carry no user id, so the answer is the same for every user. A stored hash alone decides
// "configured"; "retryAfter" is the stored text, empty if never written and "0" when no cool-down
// is set.
OpResult attendance_pin_status(Repository& repository) {
  auto hash = get_setting(repository.db(), "attendance_pin_hash");
  if (!hash) return error_result(hash.error());
  auto retry = get_setting(repository.db(), "attendance_pin_retry");
  if (!retry) return error_result(retry.error());
  return Json{{"configured", hash->has_value()}, {"retryAfter", retry->value_or("")}};
}

// Gathers the state that the lock, unlock and recovery operations also return, so a caller sees
// the result of its change at once. The first part that fails ends it with that error.
OpResult workspace_security_status(Repository& repository) {
  auto user = current_user(repository);
  if (!user) return user;
  auto setup = saved_initial_setup(repository);
  if (!setup) return error_result(setup.error());
  auto pin = attendance_pin_status(repository);
  if (!pin) return pin;
  auto locked = workspace_locked(repository);
  if (!locked) return error_result(locked.error());
  const auto phone = user->find("phone");
  return Json{
      {"locked", *locked},
      {"phone", phone != user->end() ? *phone : Json(nullptr)},
      {"pinConfigured", (*pin)["configured"]},
      {"retryAfter", (*pin)["retryAfter"]},
      {"setup", *setup ? **setup : Json(nullptr)},
      {"setupRequired", !setup->has_value()},
  };
}

OpResult lock_workspace(Repository& repository) {
  auto pin = attendance_pin_status(repository);
  if (!pin) return pin;
  // Unlocking checks against this PIN, so a lock set without one could not be opened by
  // unlock_workspace.
  if ((*pin)["configured"] != true) return error_result("PIN_NOT_CONFIGURED: Set up the shared security PIN first.");
  if (auto written = write_lock_flag(repository, "1", "workspace_locked"); !written) return error_result(written.error());
  return workspace_security_status(repository);
}

OpResult unlock_workspace(Repository& repository, const Json& input) {
  // The PIN is checked before the flag is touched; a wrong one leaves the workspace locked and
  // counts as a failed attempt.
  if (auto verified = verify_pin_entry(repository, read_pin_entry(input)); !verified) return error_result(verified.error());
  if (auto written = write_lock_flag(repository, "0", "workspace_unlocked"); !written) {
    return error_result(written.error());
  }
  return workspace_security_status(repository);
}

// Replaces the PIN under the rules of configure_security_pin, so it needs the owner and the
// account password. The lock flag is not changed: a locked workspace stays locked until
// unlock_workspace gets the new PIN.
OpResult recover_workspace_pin(Repository& repository, const Json& input) {
  if (auto configured = configure_security_pin(repository, input); !configured) return configured;
  return workspace_security_status(repository);
}

namespace {

// Storing and looking up must use the same tag, or the key made ahead is not found.
constexpr std::string_view kPreparedPinTag = "pin-key";

// The candidate PIN as it is hashed: a malformed PIN is hashed as the empty text.
std::string pin_candidate(const std::string& pin) { return pin.size() == 6 ? pin : std::string(); }

[[nodiscard]] std::expected<Bytes, std::string> derive_pin_key_now(const std::string& candidate, const std::string& salt_text) {
  const auto salt = hex_decode(salt_text);
  if (!salt) return std::unexpected(std::string(kPinSettingsInvalid));
  return scrypt_pin(candidate, *salt);
}

// The key argument of the prepared work: both parts are needed, and a salt changed in between (a new
// PIN) gives a different argument.
std::string pin_work_argument(const std::string& candidate, const std::string& salt_text) {
  return salt_text + '\n' + candidate;
}

// Uses the key prepared for this very salt and candidate, or derives it here; the answer is the
// same either way, only slower under the lock.
[[nodiscard]] std::expected<Bytes, std::string> derive_pin_key(const std::string& candidate, const std::string& salt_text) {
  return prepared_or<std::expected<Bytes, std::string>>(kPreparedPinTag, pin_work_argument(candidate, salt_text),
                                                         [&] { return derive_pin_key_now(candidate, salt_text); });
}

}  // namespace

// Follows the early checks of verify_pin_entry and gives nothing where that would stop before
// hashing, such as with no PIN set or during a cool-down. Read errors also give nothing, because
// verification meets and reports them itself. It must build the candidate and salt text the same
// way, or the prepared key will not match.
std::optional<PinDerivation> pin_derivation_ahead(Repository& repository, const Json& input) {
  if (!input.is_object() || !input.contains("pin")) return std::nullopt;
  sqlite3* db = repository.db();
  auto hash_text = get_setting(db, "attendance_pin_hash");
  if (!hash_text || !*hash_text) return std::nullopt;
  auto retry = read_count(db, "attendance_pin_retry");
  if (!retry || now_seconds(repository) < *retry) return std::nullopt;
  auto salt_text = get_setting(db, "attendance_pin_salt");
  if (!salt_text || !*salt_text) return std::nullopt;
  return PinDerivation{pin_candidate(read_pin_entry(input).pin), **salt_text};
}

// Stores the outcome whole, an error included. The prepared work belongs to the thread, so this
// must run on the one that later verifies.
void prepare_pin_derivation(const PinDerivation& derivation) {
  prepared_work().put(kPreparedPinTag, pin_work_argument(derivation.candidate, derivation.salt_text),
                      derive_pin_key_now(derivation.candidate, derivation.salt_text));
}

std::expected<void, std::string> verify_security_pin(Repository& repository, const Json& input) {
  return verify_pin_entry(repository, read_pin_entry(input));
}

// Checks the settings and cool-down first, then the PIN, and records the outcome. Every error
// means the PIN was not accepted, but only a mismatch counts as a failed attempt.
std::expected<void, std::string> verify_pin_entry(Repository& repository, const PinEntry& entry) {
  sqlite3* db = repository.db();
  auto hash_text = get_setting(db, "attendance_pin_hash");
  if (!hash_text) return std::unexpected(hash_text.error());
  if (!*hash_text) return std::unexpected(std::string("PIN_NOT_CONFIGURED: Ask the owner to configure an attendance PIN."));
  const std::int64_t now = now_seconds(repository);
  auto retry = read_count(db, "attendance_pin_retry");
  if (!retry) return std::unexpected(retry.error());
  // Refused before any hashing or counting, so attempts during the cool-down neither prolong it
  // nor cost a key derivation.
  if (now < *retry) return std::unexpected(std::string("PIN_COOLDOWN: Too many attempts. Wait five minutes before retrying."));

  auto salt_text = get_setting(db, "attendance_pin_salt");
  if (!salt_text) return std::unexpected(salt_text.error());
  // Unreadable settings are reported as such before the comparison, so they do not use up one of
  // the user's attempts.
  if (!hex_decode(salt_text->value_or(""))) return std::unexpected(std::string(kPinSettingsInvalid));
  // A malformed PIN costs a full hash like a real one, so its shape cannot be told by timing.
  const std::string candidate = pin_candidate(entry.pin);
  auto computed = derive_pin_key(candidate, salt_text->value_or(""));
  if (!computed) return std::unexpected(computed.error());
  const auto stored = hex_decode(**hash_text);
  if (!stored) return std::unexpected(std::string(kPinSettingsInvalid));

  // Six characters that are not all digits were hashed as they are, so the digit test is still
  // needed here. The comparison takes constant time so as not to show how much of the key matched.
  if (is_six_digits(candidate) && constant_time_eq(*computed, *stored)) {
    if (auto written = set_setting(db, "attendance_pin_failed", "0"); !written) return std::unexpected(written.error());
    if (auto written = set_setting(db, "attendance_pin_retry", "0"); !written) return std::unexpected(written.error());
    return {};
  }

  // A positive retry time at this point has already passed, so a new series starts at 1. Otherwise
  // the failure joins the stored ones: "3" becomes 4.
  std::int64_t count = 1;
  if (*retry <= 0) {
    auto failed = get_setting(db, "attendance_pin_failed");
    if (!failed) return std::unexpected(failed.error());
    count = next_count(parse_count(*failed));
  }
  auto transaction = Transaction::begin(db);
  if (!transaction) return std::unexpected(academic_db_error(transaction.error()));
  if (auto written = set_setting(db, "attendance_pin_failed", std::to_string(count)); !written) {
    return std::unexpected(written.error());
  }
  // With now at 1000, the fourth failure stores "0" and the fifth "1300". Attempts are refused up
  // to 1299 and allowed again from 1300.
  const std::string next_retry = count < 5 ? std::string("0") : std::to_string(now + kCoolDownSeconds);
  if (auto written = set_setting(db, "attendance_pin_retry", next_retry); !written) return std::unexpected(written.error());
  if (auto audited = record_security_audit(repository, "pin_rejected", entry.class_id);
      !audited) {
    return std::unexpected(audited.error());
  }
  // Count, retry time and audit row are committed together, and before the refusal is returned, so
  // the attempt stands although the function ends in an error.
  if (auto committed = transaction->commit(); !committed) return std::unexpected(academic_db_error(committed.error()));
  return std::unexpected(std::string("INVALID_PIN: The attendance PIN is incorrect."));
}

// Works in a fixed order: owner, password cool-down, password, PIN format, then the new settings.
// A wrong password therefore ends the call before anything is said about the PIN.
OpResult configure_security_pin(Repository& repository, const Json& json) {
  if (auto owner = require_owner(repository); !owner) return error_result(owner.error());
  const PinSetupInput input = read_pin_setup(json);
  sqlite3* db = repository.db();
  const std::int64_t now = now_seconds(repository);
  auto retry = read_count(db, "security_password_retry");
  if (!retry) return error_result(retry.error());
  if (now < *retry) return error_result("Too many password attempts. Wait five minutes before retrying.");

  auto user = current_user(repository);
  if (!user) return user;
  const auto id = user->find("id");
  // The password is checked against the row loaded here, not the session's copy of the user. An id
  // that is not a string is looked up as empty text.
  auto row = load_user(repository, id != user->end() && id->is_string() ? id->get<std::string>() : std::string());
  if (!row) return row;
  if (verify_password(*row, input.password)) {
    if (auto written = set_setting(db, "security_password_failed", "0"); !written) return error_result(written.error());
    if (auto written = set_setting(db, "security_password_retry", "0"); !written) return error_result(written.error());
  } else {
    std::int64_t count = 1;
    // Same counting as for the PIN, under keys of its own: a cool-down that has run out starts
    // again at 1.
    if (*retry <= 0) {
      auto failed = read_count(db, "security_password_failed");
      if (!failed) return error_result(failed.error());
      count = next_count(*failed);
    }
    if (auto written = set_setting(db, "security_password_failed", std::to_string(count)); !written) {
      return error_result(written.error());
    }
    // The fifth wrong password in a row, say at 2000, blocks further ones until 2300.
    const std::string next_retry = count > 4 ? std::to_string(now + kCoolDownSeconds) : std::string("0");
    if (auto written = set_setting(db, "security_password_retry", next_retry); !written) {
      return error_result(written.error());
    }
    return error_result("The current account password is incorrect.");
  }

  const Json& pin = input.pin;
  const Json& confirmation = input.confirmation;
  // The type tests come first because get throws on a value that is not a string.
  if (!pin.is_string() || !is_six_digits(pin.get<std::string>()) || !confirmation.is_string() ||
      confirmation.get<std::string>() != pin.get<std::string>()) {
    return error_result("VALIDATION: Enter and confirm a six-digit PIN.");
  }
  // A new salt each time gives even an unchanged PIN a different hash.
  auto salt = random_bytes(16);
  if (!salt) return error_result(salt.error());
  // Hashed before the transaction begins, so the slow work does not hold it open.
  auto hash = scrypt_pin(pin.get<std::string>(), *salt);
  if (!hash) return error_result(hash.error());

  auto transaction = Transaction::begin(db);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  // Hash and salt must change together, or no PIN would match. Clearing the count and retry time
  // lets the new PIN be used at once, even during a cool-down.
  for (const auto& [key, value] : {std::pair<std::string_view, std::string>{"attendance_pin_hash", hex_lower(*hash)},
                                   {"attendance_pin_salt", hex_lower(*salt)},
                                   {"attendance_pin_failed", "0"},
                                   {"attendance_pin_retry", "0"}}) {
    if (auto written = set_setting(db, key, value); !written) return error_result(written.error());
  }
  if (auto audited = record_security_audit(repository, "pin_configured", ""); !audited) {
    return error_result(audited.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return attendance_pin_status(repository);
}

}  // namespace quill
