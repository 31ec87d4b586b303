#pragma once
// Local accounts, the one signed-in user of the process and the account operations of the page.
// Every function runs with the repository lock held.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "security/google_identity.h"

namespace quill {

inline constexpr std::string_view kSignInToContinue = "Sign in to continue.";

struct PasswordCredentials {
  std::string salt;  // 32 lower-case hexadecimal characters
  std::string hash;  // 128 lower-case hexadecimal characters
};

// Operations of the page.
[[nodiscard]] OpResult sign_up(Repository& repository, const Json& input);
[[nodiscard]] OpResult sign_in(Repository& repository, const Json& input);
[[nodiscard]] OpResult sign_out(Repository& repository);
[[nodiscard]] OpResult auth_status(Repository& repository);
[[nodiscard]] OpResult get_profile(Repository& repository);
[[nodiscard]] OpResult update_profile(Repository& repository, const Json& input);
[[nodiscard]] OpResult change_password(Repository& repository, const Json& input);

// The signed-in user's UserProfile (a copy), or "Sign in to continue.".
[[nodiscard]] OpResult current_user(const Repository& repository);
[[nodiscard]] std::expected<void, std::string> require_session(const Repository& repository);
// The users row; "Account not found." when there is none.
[[nodiscard]] OpResult load_user(Repository& repository, std::string_view id);
Json user_json(const Json& row);
// Remembers the user for the next start, then makes the profile the signed-in state.
[[nodiscard]] std::expected<void, std::string> start_session(Repository& repository, const Json& profile);
// Start-up: signs the remembered user in again. Only a failure to read the setting is an error.
[[nodiscard]] std::expected<void, std::string> restore_remembered_user(Repository& repository);
[[nodiscard]] std::expected<bool, std::string> any_user_exists(Repository& repository);

// The password as typed, when it has 8 to 256 UTF-16 units; never trimmed.
[[nodiscard]] std::expected<std::string, std::string> validate_password(const std::string& password);
[[nodiscard]] std::expected<PasswordCredentials, std::string> hash_new_password(std::string_view password);
[[nodiscard]] bool verify_password(const Json& row, std::string_view password);
[[nodiscard]] std::optional<Json> check_sign_in_password(const std::optional<Json>& row, std::string_view password);
std::string trimmed_field(const Json& object, std::string_view key);

// Google-linked accounts.
[[nodiscard]] std::expected<std::optional<Json>, std::string> find_google_user(Repository& repository, const GoogleIdentity& identity);
[[nodiscard]] OpResult set_user_picture(Repository& repository, std::string_view user_id, const std::optional<std::string>& picture);
[[nodiscard]] OpResult find_recovery_account(Repository& repository, const GoogleIdentity& identity);
[[nodiscard]] std::expected<void, std::string> check_google_account_allowed(Repository& repository, std::string_view email);

}  // namespace quill
