/*
 * Checks and normalizes single field values: text, names, dates, phone numbers, currencies and
 * email addresses. Text is walked with one UTF-8 decoder, so positions are bytes while most length
 * limits count characters. The validators hand back the normalized value or an error text; some of
 * these texts carry a prefix such as "VALIDATION: " and others are bare. Phone and currency checks
 * look their codes up in built-in JSON tables, each parsed once and then shared.
 */
#include "db/field_checks.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/input_text.h"
#include "core/utf8.h"
#include "db/reference_data.h"

namespace quill {
namespace {

// One decoded character: its code point (negative for an ill-formed byte) and its byte range.
struct Character {
  UChar32 code_point;
  std::size_t begin;
  // One past the character's last byte, so it is also where the next character begins.
  std::size_t end;
};

// Decodes the character starting at `offset`; an ill-formed sequence is one character.
Character character_at(std::string_view text, std::size_t offset) {
  // The offset must lie inside the text, since the decoder reads a byte there without testing for
  // the end. Sizes and offsets must also fit in an int32_t.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  int32_t index = static_cast<int32_t>(offset);
  UChar32 c = 0;
  // Moves the index on by at least one byte, even over an ill-formed sequence, so the loops built
  // on this function end.
  U8_NEXT(bytes, index, static_cast<int32_t>(text.size()), c);
  return Character{c, offset, static_cast<std::size_t>(index)};
}

// The sign test keeps ill-formed bytes from counting as space, so trimming stops at them and
// leaves them in the text.
[[nodiscard]] bool is_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c) != 0; }

[[nodiscard]] bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

[[nodiscard]] std::expected<Json, std::string> parse_table(std::string_view text) {
  // The last argument turns exceptions off; text that does not parse gives a discarded value,
  // tested next.
  Json table = Json::parse(text, nullptr, false);
  if (table.is_discarded() || !table.is_object()) return std::unexpected(std::string("reference table is not a JSON object"));
  return table;
}

}  // namespace

std::string trim_text(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Character c = character_at(text, begin);
    if (!is_white_space(c.code_point)) break;
    begin = c.end;
  }
  // Starting at the first kept character makes text of spaces alone come out empty. The scan then
  // runs forward and remembers the end of the last character that is not a space: for " a b " it
  // stops at 4, giving "a b".
  std::size_t end = begin;
  for (std::size_t offset = begin; offset < text.size();) {
    const Character c = character_at(text, offset);
    if (!is_white_space(c.code_point)) end = c.end;
    offset = c.end;
  }
  return std::string(text.substr(begin, end - begin));
}

// Counts code points, not what a reader sees as letters: an e followed by a combining accent
// counts as two. An ill-formed sequence counts as one.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); offset = character_at(text, offset).end) ++count;
  return count;
}

std::expected<std::string, std::string> validate_text(std::string_view text, std::string_view label,
                                                      std::size_t max_characters, bool required) {
  // Trimming comes first, so spaces alone fail a required field and outer spaces do not count
  // towards the limit.
  std::string trimmed = trim_text(text);
  if (required && trimmed.empty()) return std::unexpected("VALIDATION: " + std::string(label) + " is required.");
  if (character_count(trimmed) > max_characters) {
    return std::unexpected("VALIDATION: " + std::string(label) + " must be at most " + std::to_string(max_characters) +
                           " characters.");
  }
  return trimmed;
}

std::expected<std::string, std::string> validate_name(std::string_view text, std::string_view label,
                                                      std::size_t max_characters, bool required) {
  auto checked = validate_text(text, label, max_characters, required);
  if (!checked) return checked;
  // The refusal comes back without a prefix, because required_name_text shows it bare, so the
  // prefix is added here.
  if (auto refused = direction_control_error(*checked, label)) return std::unexpected("VALIDATION: " + *refused);
  return checked;
}

// Here a value means refusal and nothing means the name may pass, the reverse of the std::expected
// checks.
std::optional<std::string> direction_control_error(std::string_view name, std::string_view label) {
  if (!has_direction_control(name)) return std::nullopt;
  return std::string(label) + " cannot contain text direction control characters.";
}

std::string cut_text(std::string_view text, std::size_t max_characters) {
  std::string trimmed = trim_text(text);
  // Cut after whole characters; what remains is not trimmed again.
  std::size_t offset = 0;
  // Stops at the limit or the end of the text, so the resize below never lengthens it. Cutting "ab
  // cd" to 3 characters leaves "ab " with its space.
  for (std::size_t count = 0; count < max_characters && offset < trimmed.size(); ++count) {
    offset = character_at(trimmed, offset).end;
  }
  trimmed.resize(offset);
  return trimmed;
}

// Unlike validate_name, a name that is too long is shortened, not refused. The direction check
// sees only the cut text, so a control character after the 120th character is dropped without an
// error.
std::expected<std::string, std::string> required_name_text(std::string_view name) {
  std::string cut = cut_text(name, 120);
  if (cut.empty()) return std::unexpected(std::string("Name is required."));
  if (auto refused = direction_control_error(cut, "Name")) return std::unexpected(std::move(*refused));
  return cut;
}

std::expected<std::string, std::string> validate_date(std::string_view text) {
  const auto invalid = [] { return std::unexpected(std::string("VALIDATION: Invalid date.")); };
  // The canonical form is exactly "YYYY-MM-DD"; anything else cannot print back identically.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return invalid();
  // The digits must be checked before the conversion below, which subtracts '0' from each
  // character without looking.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!is_ascii_digit(text[i])) return invalid();
  }
  const auto number = [&](std::size_t from, std::size_t length) {
    int value = 0;
    for (std::size_t i = from; i < from + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                         std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                         std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  // Refuses days the calendar lacks: 2023-02-29 fails and 2024-02-29 passes.
  if (!date.ok()) return invalid();
  char canonical[16];
  std::snprintf(canonical, sizeof canonical, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  if (text != canonical) return invalid();
  return std::string(text);
}

// The tables are built into the program, so each is parsed once, on first use: a fee walk checks
// a currency for every charge it makes, and parsing the table each time was a sixth of its work.
const std::expected<Json, std::string>& calling_code_table() {
  // A failed parse is kept as well, so every later call gets the same error until the program
  // restarts.
  static const std::expected<Json, std::string> table = parse_table(kCallingCodeTableJson);
  return table;
}

// An unknown region, an entry that is not a string and a table that is not an object all give
// nothing.
std::optional<std::string> calling_code_for(const Json& table, std::string_view region) {
  if (!table.is_object()) return std::nullopt;
  const auto entry = table.find(region);
  if (entry == table.end() || !entry->is_string()) return std::nullopt;
  return entry->get<std::string>();
}

bool has_calling_code_prefix(std::string_view phone, std::string_view calling_code) {
  // The size test comes first because front() needs a phone that is not empty. With the code "44",
  // "+4420" matches and "+4520" does not.
  return phone.size() > calling_code.size() && phone.front() == '+' && phone.substr(1).starts_with(calling_code);
}

// An empty number, or one equal to the previous value after trimming, skips the shape and prefix
// tests. A stored number that would fail them can thus be saved again unchanged, while a new one
// must pass them all.
std::expected<std::string, std::string> validate_phone(std::string_view phone, std::string_view region, bool required,
                                                       std::optional<std::string_view> previous) {
  auto trimmed = validate_text(phone, "Phone", 40, required);
  if (!trimmed) return std::unexpected(trimmed.error());
  // The region is stored beside the number even when the number is empty or unchanged, so there it
  // is held to the known regions (or none); any other text could be of any length.
  if (trimmed->empty() || (previous && *previous == *trimmed)) {
    if (!region.empty()) {
      const auto& table = calling_code_table();
      if (!table) return std::unexpected(std::string("CONFIGURATION: Phone metadata is unavailable."));
      if (!calling_code_for(*table, region)) {
        return std::unexpected(std::string("VALIDATION: Choose a country and enter a valid international phone number."));
      }
    }
    return std::move(*trimmed);
  }

  const std::string& value = *trimmed;
  // An empty region, accepted above, fails here: a new number needs two capital letters.
  const bool region_shape =
      region.size() == 2 && std::all_of(region.begin(), region.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  // The size test guards the two index reads after it. The 8 to 16 characters include the plus
  // sign, which leaves 7 to 15 digits, the first of them not 0.
  const bool phone_shape = value.size() >= 8 && value.size() <= 16 && value[0] == '+' && value[1] != '0' &&
                           std::all_of(value.begin() + 1, value.end(), is_ascii_digit);
  if (!region_shape || !phone_shape) {
    return std::unexpected(std::string("VALIDATION: Choose a country and enter a valid international phone number."));
  }

  const auto& table = calling_code_table();
  if (!table) return std::unexpected(std::string("CONFIGURATION: Phone metadata is unavailable."));
  const auto code = calling_code_for(*table, region);
  if (!code || !has_calling_code_prefix(value, *code)) {
    return std::unexpected(std::string("VALIDATION: Phone number does not match the selected country."));
  }
  // Empties the string that "value" refers to, so this has to be the last use of either.
  return std::move(*trimmed);
}

const std::expected<Json, std::string>& currency_table() {
  static const std::expected<Json, std::string> table = parse_table(kCurrencyTableJson);
  return table;
}

std::expected<int, std::string> currency_digits(std::string_view code) {
  const auto& table = currency_table();
  if (!table) return std::unexpected(table.error());
  const auto entry = table->find(code);
  // A missing code, a value that is not an integer and a negative one get the same refusal. The
  // lookup is exact, so letter case matters.
  if (entry == table->end() || !entry->is_number_integer() || entry->get<std::int64_t>() < 0) {
    return std::unexpected(std::string("VALIDATION: Choose a valid currency."));
  }
  return static_cast<int>(entry->get<std::int64_t>());
}

std::expected<std::string, std::string> normalize_email_bytes(const Json& input) {
  return normalize_email_text_bytes(string_member(input, "email"));
}

std::expected<std::string, std::string> normalize_email_text_bytes(std::string_view raw) {
  const auto invalid = [] { return std::unexpected(std::string("Enter a valid email address.")); };
  // Full Unicode case mapping, independent of any language's rules.
  const std::string email = lower_case(trim_text(raw));

  // The limit is in bytes, not characters, and is tested after lower-casing because case mapping
  // can change a text's byte length.
  if (email.size() > 254 || !has_email_shape(email)) return invalid();
  return email;
}

bool has_email_shape(std::string_view email) {
  for (std::size_t offset = 0; offset < email.size();) {
    const Character c = character_at(email, offset);
    if (is_white_space(c.code_point)) return false;
    offset = c.end;
  }
  const auto at = email.find('@');
  // Exactly one @ is allowed, with something before it.
  if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos || at == 0) return false;
  const std::string_view domain = email.substr(at + 1);
  return domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
}

}  // namespace quill
