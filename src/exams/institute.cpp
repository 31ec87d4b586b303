/*
 * Builds one JSON object of institute settings from the key and value rows of the settings table.
 * A constant table maps each output member to its stored key and fallback, and two further members
 * are added after that loop. The first failing query ends the build with its error, so no partial
 * object is returned.
 */
#include "exams/institute.h"

#include <array>
#include <string_view>
#include <utility>

#include "db/sql.h"

namespace quill::exams {
namespace {

struct Key {
  std::string_view member;
  std::string_view key;
  std::string_view fallback;
};

constexpr std::array<Key, 17> kKeys{{
    {"instituteName", "institute_name", "Quillstead"},
    {"businessType", "business_type", "Education institute"},
    {"phone", "institute_phone", ""},
    {"phoneCountry", "institute_phone_country", ""},
    {"address", "institute_address", ""},
    {"contactEmail", "contact_email", ""},
    {"website", "website", ""},
    {"city", "city", ""},
    {"region", "region", ""},
    {"country", "country", ""},
    {"postalCode", "postal_code", ""},
    {"language", "language", "en"},
    {"numberLocale", "number_locale", "system"},
    {"dateFormat", "date_format", "system"},
    {"currency", "currency", "LKR"},
    {"timeZone", "time_zone", "system"},
    {"accent", "accent", "violet"},
}};

// Has three outcomes: an error when the query fails, an empty optional when the key has no row,
// and otherwise the text. A stored value that is not text reads as the empty string but still
// counts as present.
std::expected<std::optional<std::string>, std::string> stored(sqlite3* db, std::string_view key) {
  auto rows = query_rows(db, "SELECT value FROM settings WHERE key=?", {std::string(key)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<std::string>();
  const Json& value = rows->back()["value"];
  return std::optional<std::string>(value.is_string() ? value.get<std::string>() : std::string());
}

}  // namespace

OpResult institute_settings(sqlite3* db) {
  Json settings = Json::object();
  for (const Key& key : kKeys) {
    auto value = stored(db, key.key);
    if (!value) return error_result(value.error());
    // The fallback replaces only a missing row; a setting stored as empty text stays empty.
    settings[std::string(key.member)] = value->value_or(std::string(key.fallback));
  }
  auto currency = stored(db, "currency");
  if (!currency) return error_result(currency.error());
  // Tells whether a row exists, not what it holds: a stored "LKR" gives false although it equals
  // the fallback.
  settings["currencyIsDefault"] = !currency->has_value();
  auto installation = stored(db, "installation_id");
  if (!installation) return error_result(installation.error());
  settings["installationId"] = installation->value_or(std::string());
  return settings;
}

}  // namespace quill::exams
