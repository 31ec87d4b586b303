/*
 * Keeps receipt designs in one canonical shape and stores them as numbered versions. A read takes
 * the highest version, or builds a version 0 design from the settings when none is stored, and
 * passes either through the same normalisation. A save loads the current design, checks the input,
 * then works in one transaction: logo, next version number, insert, pruning of versions that no
 * receipt names, orphan clean-up, commit. The member tables drive the loops, so a text or switch
 * added to them is also read and stored by the save.
 */
#include "fees/receipt_designs.h"

#include <array>
#include <utility>

#include "core/compact_json.h"
#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/settings.h"
#include "fees/fee_inputs.h"
#include "uploads/attachments.h"

namespace quill {
namespace {

// The fallback stands in both for a missing member and for one that is not a boolean, on reading
// and on saving alike.
struct Switch {
  std::string_view name;
  bool fallback;
};

constexpr std::array<Switch, 5> kSwitches{{
    {"showQr", true},
    {"showSignature", false},
    {"thermalShowLogo", true},
    {"thermalShowCashier", true},
    {"thermalShowQr", true},
}};

// max and required are handed straight to the validators in save_receipt_design; only the
// institute name is required.
struct TextMember {
  std::string_view name;
  std::size_t max;
  bool required;
};

constexpr std::array<TextMember, 9> kTextMembers{{
    {"instituteName", 120, true},
    {"address", 500, false},
    {"phone", 60, false},
    {"email", 254, false},
    {"registration", 120, false},
    {"footer", 500, false},
    {"title", 40, false},
    {"notes", 400, false},
    {"thermalFooter", 100, false},
}};

// Copied from the settings into each saved design. build_receipt sets the same four names again
// from the settings at payment time, so the two lists must stay in step.
constexpr std::array<std::string_view, 4> kSettingsMembers{"language", "numberLocale", "dateFormat", "timeZone"};

}  // namespace

// Matches exactly, so "Navy" is unknown. The callers treat an unknown name differently:
// normalising falls back to navy, saving refuses the input.
std::optional<std::string> normalize_receipt_accent(std::string_view accent) {
  if (accent == "navy" || accent == "blue") return "navy";
  if (accent == "teal") return "teal";
  if (accent == "plum" || accent == "violet") return "plum";
  if (accent == "ember" || accent == "coral") return "ember";
  if (accent == "graphite") return "graphite";
  return std::nullopt;
}

// Expects a JSON object, which load_receipt_design makes sure of before the call. For example
// {"accent":"coral","showQr":"yes"} comes back with accent "ember", showQr true, showSignature
// false and an empty title. Other texts, such as the address, are left as they are.
Json normalize_receipt_design(Json document) {
  for (std::string_view name : {"title", "notes", "thermalFooter"}) {
    if (!document.contains(name) || !document[std::string(name)].is_string()) document[std::string(name)] = "";
  }
  for (const Switch& member : kSwitches) {
    if (!document.contains(member.name) || !document[std::string(member.name)].is_boolean()) {
      document[std::string(member.name)] = member.fallback;
    }
  }
  // Stays empty for a missing accent, one that is not a string and an unknown name, so all three
  // end as navy.
  std::optional<std::string> accent;
  if (const auto given = document.find("accent"); given != document.end() && given->is_string()) {
    accent = normalize_receipt_accent(given->get_ref<const std::string&>());
  }
  document["accent"] = accent.value_or("navy");
  return document;
}

// MAX over an empty table is null, which COALESCE turns into 0, so saved versions start at 1 and 0
// stays free for the default design. With versions 3 and 7 stored the answer is 8; gaps left by
// pruning are not filled. save_receipt_design calls it in the transaction that inserts the row.
std::expected<std::int64_t, DbError> next_receipt_template_version(sqlite3* db) {
  auto rows = query_rows_raw(db, "SELECT COALESCE(MAX(version),0)+1 AS version FROM receipt_templates");
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::unexpected(DbError{SQLITE_ERROR, "Query returned no rows"});
  const std::optional<std::int64_t> version = int64_member(rows->front(), "version");
  if (!version) return std::unexpected(DbError{SQLITE_MISMATCH, "receipt version is not an integer"});
  return *version;
}

OpResult load_receipt_design(const Repository& repository) {
  auto rows = query_rows(repository.db(), "SELECT document FROM receipt_templates ORDER BY version DESC LIMIT 1");
  if (!rows) return error_result(rows.error());
  if (!rows->empty()) {
    Json document;
    try {
      document = Json::parse(string_member(rows->front(), "document"));
    } catch (const Json::parse_error& error) {
      return error_result(error.what());
    }
    // Only a database edited by other means can hold another kind of value here.
    if (!document.is_object()) return error_result("DATABASE: The stored receipt design is not readable.");
    return normalize_receipt_design(std::move(document));
  }

  // Nothing has been saved yet, so the default is rebuilt from the settings on each read and
  // follows their changes until the first save. It is not written to the table.
  auto settings = get_settings(repository.db());
  if (!settings) return settings;
  Json design = Json::object();
  design["version"] = 0;
  design["instituteName"] = member_or_null(*settings, "instituteName");
  design["address"] = member_or_null(*settings, "address");
  design["phone"] = member_or_null(*settings, "phone");
  design["email"] = member_or_null(*settings, "contactEmail");
  design["registration"] = "";
  design["footer"] = "";
  design["accent"] = "navy";
  design["paper"] = "A4";
  design["logoId"] = nullptr;
  return normalize_receipt_design(std::move(design));
}

OpResult get_receipt_design(Repository& repository) { return load_receipt_design(repository); }

// Builds a whole new document instead of patching the current one: only a missing logo is taken
// over from the current design, while missing switches get their fallbacks. The pruning query
// filters out null versions because a single null in a NOT IN list makes the test null for every
// row not matched, and nothing would then be pruned.
OpResult save_receipt_design(Repository& repository, const Json& input) {
  auto current = load_receipt_design(repository);
  if (!current) return current;

  Json document = Json::object();
  for (const TextMember& member : kTextMembers) {
    auto text = member.name == "instituteName"
                    ? validate_name(string_member(input, member.name), member.name, member.max, member.required)
                    : validate_text(string_member(input, member.name), member.name, member.max, member.required);
    if (!text) return error_result(text.error());
    document[std::string(member.name)] = std::move(*text);
  }
  // A missing or non-string paper or accent gets its default, but a string that is not a known
  // value is refused below: no paper gives A4, "A5" gives the validation error.
  const std::string paper = input.is_object() && input.contains("paper") && input["paper"].is_string()
                                ? input["paper"].get<std::string>()
                                : std::string("A4");
  const std::string accent_text = input.is_object() && input.contains("accent") && input["accent"].is_string()
                                      ? input["accent"].get<std::string>()
                                      : std::string("navy");
  const std::optional<std::string> accent = normalize_receipt_accent(accent_text);
  if ((paper != "80mm" && paper != "A4") || !accent) {
    return error_result("VALIDATION: Select a receipt format and accent.");
  }
  document["paper"] = paper;
  document["accent"] = *accent;
  for (const Switch& member : kSwitches) {
    const bool given = input.is_object() && input.contains(member.name) && input[std::string(member.name)].is_boolean();
    document[std::string(member.name)] = given ? input[std::string(member.name)].get<bool>() : member.fallback;
  }

  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  // Three cases: input without a logo member keeps the current logo id, an explicit null removes
  // the logo, and any other value is stored as a new attachment whose id is used.
  Json logo = nullptr;
  if (!input.is_object() || !input.contains("logo")) {
    logo = member_or_null(*current, "logoId");
  } else if (!input["logo"].is_null()) {
    auto stored = store_attachment(repository, input["logo"], "logo");
    if (!stored) return error_result(stored.error());
    logo = *stored;
  }
  auto version = next_receipt_template_version(repository.db());
  if (!version) return error_result(academic_db_error(version.error()));
  document["version"] = *version;
  document["logoId"] = logo;
  auto settings = get_settings(repository.db());
  if (!settings) return settings;
  for (std::string_view name : kSettingsMembers) document[std::string(name)] = member_or_null(*settings, name);

  // The logo_id column repeats the document's logoId, with SQL NULL when there is no logo, so both
  // must be written from the same value.
  if (auto inserted = execute(
          repository.db(), "INSERT INTO receipt_templates(version,document,logo_id) VALUES(?,?,?)",
          {*version, compact_json(document), logo.is_string() ? SqlValue(logo.get<std::string>()) : SqlValue(nullptr)});
      !inserted) {
    return error_result(academic_db_error(inserted.error()));
  }
  // Versions that a stored receipt names as its design stay; so does the new one.
  if (auto pruned =
          execute(repository.db(),
                  "DELETE FROM receipt_templates WHERE version<>? AND version NOT IN (\n"
                  "  SELECT json_extract(receipt_json,'$.design.version') FROM fee_payments\n"
                  "  WHERE json_valid(receipt_json) AND json_extract(receipt_json,'$.design.version') IS NOT NULL\n"
                  ")",
                  {*version});
      !pruned) {
    return error_result(academic_db_error(pruned.error()));
  }
  // Has to follow the insert and the pruning, so that orphans are judged against the design rows
  // that remain.
  if (auto cleaned = delete_orphan_attachments(repository); !cleaned) return error_result(cleaned.error());
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return document;
}

}  // namespace quill
