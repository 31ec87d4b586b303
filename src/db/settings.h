#pragma once
// The key/value settings store and the institute settings read and saved by the owner.
#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// None when the key has no row; failures are db_error_message texts.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> get_setting(sqlite3* db, std::string_view key);
[[nodiscard]] std::expected<void, std::string> set_setting(sqlite3* db, std::string_view key, std::string_view value);

// InstituteSettings: the seventeen institute keys (stored value or default), currencyIsDefault and
// installationId.
[[nodiscard]] OpResult get_settings(sqlite3* db);
// Replaces the whole institute configuration in one transaction; answers get_settings.
[[nodiscard]] OpResult save_settings(sqlite3* db, const Json& input);

// The user's language: "en", "si", "ta" or "default".
[[nodiscard]] std::expected<void, std::string> validate_language(std::string_view language);
// "system", "default" when allowed, or a language-tag-shaped text.
[[nodiscard]] std::expected<void, std::string> validate_number_locale(std::string_view locale, bool allow_default);

}  // namespace quill
