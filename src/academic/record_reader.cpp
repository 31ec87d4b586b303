/*
 * Checks a JSON input against a table of field rules and then reads its members by type.
 * read_record runs first and answers with the first mismatch it finds; the field readers after it
 * report no errors, they only fall back to an empty, none or false value. A caller that skips
 * read_record therefore cannot tell a member of the wrong type from an absent one.
 */
#include "academic/record_reader.h"

#include <algorithm>
#include <limits>

#include "core/input_messages.h"
#include "core/input_text.h"
#include "core/json_integer.h"

namespace quill {
namespace {

// For a value of the wrong JSON type; wrong_value below is for an integer of the right type that
// lies out of range.
std::unexpected<std::string> wrong_type(const Json& value, std::string_view expected) {
  return input_mismatch("invalid type", value, expected);
}

std::unexpected<std::string> wrong_value(const Json& value, std::string_view expected) {
  return input_mismatch("invalid value", value, expected);
}

// An integer within [low, high]; `expected` names the target type in the messages.
[[nodiscard]] std::expected<void, std::string> check_integer(const Json& value, std::int64_t low, std::uint64_t high,
                                               std::string_view expected) {
  // A number written with a fraction, such as 1.0, is a float to the JSON library and fails here
  // as a type mismatch, not as a range error.
  if (!value.is_number_integer()) return wrong_type(value, expected);
  // Unsigned values are compared as unsigned, because those above 2^63-1 would not fit the signed
  // read below. For the u8 range, 255 passes and 256 is refused here.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > high) return wrong_value(value, expected);
    return {};
  }
  const auto number = value.get<std::int64_t>();
  // The sign is tested before the cast, since a negative number cast to unsigned would wrap to a
  // huge one. For the u8 range, -1 is refused by the `low` test.
  if (number < low || (number >= 0 && static_cast<std::uint64_t>(number) > high)) return wrong_value(value, expected);
  return {};
}

[[nodiscard]] std::expected<void, std::string> check_field(const Json& value, const FieldRule& rule) {
  switch (rule.kind) {
    case FieldKind::Text:
      if (!value.is_string()) return wrong_type(value, "a string");
      return {};
    case FieldKind::TextOrNull:
      if (!value.is_null() && !value.is_string()) return wrong_type(value, "a string");
      return {};
    case FieldKind::Boolean:
      if (!value.is_boolean()) return wrong_type(value, "a boolean");
      return {};
    case FieldKind::SmallCount:
      return check_integer(value, 0, 255, "u8");
    case FieldKind::Amount:
      // Null has to be let through before check_integer, which would refuse it as a wrong type.
      if (value.is_null()) return {};
      return check_integer(value, 0, std::numeric_limits<std::uint64_t>::max(), "u64");
    case FieldKind::SignedCount:
      return check_integer(value, std::numeric_limits<std::int64_t>::min(),
                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), "i64");
    case FieldKind::RecordList:
      if (!value.is_array()) return wrong_type(value, "a sequence");
      return {};
  }
  return {};
}

}  // namespace

std::expected<void, std::string> read_record(const Json& input, const RecordRules& rules) {
  if (!input.is_object()) return wrong_type(input, "struct " + std::string(rules.name));
  // Members in the order the reader meets them; the first mismatch decides, then a missing member.
  for (const auto& [name, value] : input.items()) {
    const auto rule = std::find_if(rules.fields.begin(), rules.fields.end(),
                                   [&](const FieldRule& field) { return field.name == name; });
    // Members without a rule are ignored, whatever their type.
    if (rule == rules.fields.end()) continue;
    if (auto checked = check_field(value, *rule); !checked) return checked;
  }
  for (const FieldRule& field : rules.fields) {
    // Looks only at presence: a required member that is null passes here, as the loop above has
    // already accepted or refused its value. A wrong type is thus reported ahead of a missing
    // member.
    if (field.required && !input.contains(field.name)) {
      return std::unexpected("VALIDATION: missing field `" + std::string(field.name) + "`");
    }
  }
  return {};
}

std::string text_field(const Json& record, std::string_view name) { return string_member(record, name); }

std::optional<std::string> optional_text_field(const Json& record, std::string_view name) {
  return optional_string_member(record, name);
}

std::optional<std::int64_t> integer_field(const Json& record, std::string_view name) {
  return int64_member(record, name);
}

// Reads in the same two steps as check_integer, so the full unsigned range survives. A negative
// number gives none instead of wrapping.
std::optional<std::uint64_t> amount_field(const Json& record, std::string_view name) {
  const Json* value = json_member(record, name);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  const auto number = value->get<std::int64_t>();
  if (number < 0) return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

// True only for a JSON true; absent, null and members of other types all read as false.
bool bool_field(const Json& record, std::string_view name) {
  const Json* value = json_member(record, name);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace quill
