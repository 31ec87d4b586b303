/*
 * Keeps settings as text rows in a key/value table and builds the institute form on top of them.
 * One fixed list ties each form member to its row key, default and length limit, and both reading
 * and saving walk it, so a new setting mostly means a new entry there. Saving checks the form
 * before it opens a transaction, writes the rows, commits and answers by reading them back. The
 * number format check serves the save and outside callers alike.
 */
#include "db/settings.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <map>

#include <date/tz.h>

#include "core/input_text.h"
#include "core/url.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "platform/time_zone.h"

namespace quill {
namespace {

struct InstituteKey {
  std::string_view member;
  std::string_view key;
  // Stands in when there is no row on reading, and when the form did not send the member as a
  // string on saving.
  std::string_view fallback;
  // The limit given to cut_text on saving; reading returns the stored text uncut.
  std::size_t kept;
};

// Read and written in this order.
constexpr std::array<InstituteKey, 17> kInstituteKeys{{
    {"instituteName", "institute_name", "Quillstead", 180},
    {"businessType", "business_type", "Education institute", 180},
    {"phone", "institute_phone", "", 180},
    {"phoneCountry", "institute_phone_country", "", 180},
    {"address", "institute_address", "", 240},
    {"contactEmail", "contact_email", "", 180},
    {"website", "website", "", 180},
    {"city", "city", "", 180},
    {"region", "region", "", 180},
    {"country", "country", "", 180},
    {"postalCode", "postal_code", "", 180},
    {"language", "language", "en", 180},
    {"numberLocale", "number_locale", "system", 180},
    {"dateFormat", "date_format", "system", 180},
    {"currency", "currency", "LKR", 180},
    {"timeZone", "time_zone", "system", 180},
    {"accent", "accent", "violet", 180},
}};

// Compares exactly, case included, so "EN" does not match "en".
[[nodiscard]] bool one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The settings form as sent: the text of every member that the page sent as a JSON string.
class SettingsForm {
 public:
  // Input that is not an object leaves the map empty, so save_settings stops at the missing
  // institute name. Numbers, booleans and nulls are skipped and count as not sent.
  explicit SettingsForm(const Json& input) {
    if (!input.is_object()) return;
    for (const auto& [member, value] : input.items()) {
      if (value.is_string()) texts_.emplace(member, value.get<std::string>());
    }
  }
  // The member's text, or none when it was missing or not a string.
  const std::string* sent(std::string_view member) const {
    // The pointer leads into texts_, so it must not outlive the form.
    const auto it = texts_.find(member);
    return it == texts_.end() ? nullptr : &it->second;
  }
  // The member's text trimmed; empty when it was not sent as a string.
  std::string trimmed(std::string_view member) const {
    const std::string* text = sent(member);
    return text == nullptr ? std::string() : trim_text(*text);
  }

 private:
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace

std::expected<std::optional<std::string>, std::string> get_setting(sqlite3* db, std::string_view key) {
  auto rows = query_rows(db, "SELECT value FROM settings WHERE key=?", {std::string(key)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<std::string>();
  const Json& value = rows->back()["value"];
  // A row whose value is not text answers empty text, which callers can tell apart from the none
  // of a missing row.
  return std::optional<std::string>(value.is_string() ? value.get<std::string>() : std::string());
}

std::expected<void, std::string> set_setting(sqlite3* db, std::string_view key, std::string_view value) {
  auto done = execute(db, "INSERT INTO settings(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                      {std::string(key), std::string(value)});
  if (!done) return std::unexpected(db_error_message(done.error()));
  return {};
}

OpResult get_settings(sqlite3* db) {
  auto currency = get_setting(db, "currency");
  if (!currency) return error_result(currency.error());
  Json settings = Json::object();
  // Goes by whether the row exists, not by its value: a stored "LKR" is no longer the default.
  settings["currencyIsDefault"] = !currency->has_value();
  for (const InstituteKey& entry : kInstituteKeys) {
    auto value = get_setting(db, entry.key);
    if (!value) return error_result(value.error());
    // Only a missing row gets the fallback; a stored empty text stays empty.
    settings[std::string(entry.member)] = value->value_or(std::string(entry.fallback));
  }
  auto installation = get_setting(db, "installation_id");
  if (!installation) return error_result(installation.error());
  settings["installationId"] = installation->value_or("");
  return settings;
}

OpResult save_settings(sqlite3* db, const Json& json) {
  const SettingsForm input(json);
  const std::string institute_name = cut_text(input.trimmed("instituteName"), 120);
  if (institute_name.empty()) return error_result("Institute name is required.");
  if (auto refused = direction_control_error(institute_name, "Institute name")) return error_result(*refused);
  // An unsent language is empty here and so refused. "default", which validate_language accepts
  // for a user, is refused too.
  if (!one_of(input.trimmed("language"), {"en", "si", "ta"})) return error_result("Choose a valid language.");
  if (!one_of(input.trimmed("dateFormat"), {"system", "dmy", "mdy", "ymd"})) {
    return error_result("Choose a valid date format.");
  }
  if (!one_of(input.trimmed("accent"), {"violet", "teal", "blue", "coral"})) {
    return error_result("Choose a valid accent color.");
  }
  if (auto locale = validate_number_locale(input.trimmed("numberLocale"), false); !locale) {
    return error_result(locale.error());
  }
  // "system" is a setting of its own and is not looked up as a zone.
  if (const std::string zone = input.trimmed("timeZone"); zone != "system" && known_zone(zone) == nullptr) {
    return error_result("Choose a valid time zone.");
  }
  const std::string currency = upper_case(input.trimmed("currency"));
  const auto& currencies = currency_table();
  if (!currencies) return error_result("Currency configuration is invalid.");
  if (!currencies->contains(currency)) return error_result("Choose a valid currency.");
  if (const std::string email = input.trimmed("contactEmail"); !email.empty()) {
    if (auto checked = normalize_email_text_bytes(email); !checked) return error_result(checked.error());
  }
  if (const std::string website = input.trimmed("website");
      !website.empty() && !starts_with_web_scheme(website)) {
    return error_result("Website must start with http:// or https://.");
  }

  // Returning early from any write below leaves the transaction uncommitted, and its destructor
  // rolls back, so the earlier configuration stays whole.
  auto transaction = Transaction::begin(db, Transaction::Kind::Immediate);
  if (!transaction) return error_result(db_error_message(transaction.error()));
  for (const InstituteKey& entry : kInstituteKeys) {
    const std::string* sent = input.sent(entry.member);
    // A member left out is reset, not kept: a form without "city" stores an empty city, and one
    // without "businessType" stores "Education institute".
    const std::string value = sent != nullptr ? cut_text(*sent, entry.kept) : std::string(entry.fallback);
    if (auto written = set_setting(db, entry.key, value); !written) {
      return error_result(written.error());
    }
  }
  // The loop has already stored the currency as sent; this second write replaces it with the
  // checked code, so " lkr " ends up as "LKR".
  if (auto written = set_setting(db, "currency", currency); !written) return error_result(written.error());
  if (auto committed = transaction->commit(); !committed) return error_result(db_error_message(committed.error()));
  return get_settings(db);
}

std::expected<void, std::string> validate_language(std::string_view language) {
  if (one_of(language, {"en", "si", "ta", "default"})) return {};
  return std::unexpected(std::string("Choose a valid language."));
}

// Checks the shape only, not whether the locale exists: parts of ASCII letters and digits joined
// by hyphens, so "zz-99" passes.
std::expected<void, std::string> validate_number_locale(std::string_view locale, bool allow_default) {
  if (locale == "system" || (allow_default && locale == "default")) return {};
  const auto refuse = [] { return std::unexpected(std::string("Choose a supported number format.")); };
  if (locale.empty() || locale.size() > 35) return refuse();
  std::size_t part_start = 0;
  bool first = true;
  // Runs one step past the last character so that the end closes the last part just as a hyphen
  // does; the size test comes first, so no character is read there.
  for (std::size_t at = 0; at <= locale.size(); ++at) {
    if (at == locale.size() || locale[at] == '-') {
      const std::size_t length = at - part_start;
      // The first part needs 2 to 8 characters, later ones 1 to 8. "en-GB" closes parts of length
      // 2 and 2 and passes; "e-GB" fails on its first part, and "en-" on an empty last one.
      if (length < (first ? 2u : 1u) || length > 8) return refuse();
      first = false;
      part_start = at + 1;
      continue;
    }
    const char c = locale[at];
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return refuse();
  }
  return {};
}

}  // namespace quill
