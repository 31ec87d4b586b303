/*
 * Reads JSON members without throwing on a wrong shape, and applies ICU's case and length rules to
 * UTF-8 text. The typed readers build on json_member, whose pointer refers into the object passed
 * in and is valid only while that object is unchanged.
 */
#include "core/input_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quill {

const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string string_member(const Json& object, std::string_view key) {
  return optional_string_member(object, key).value_or(std::string());
}

std::optional<std::string> optional_string_member(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

Json member_or_null(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  return value == nullptr ? Json(nullptr) : *value;
}

// The root locale keeps the result independent of the machine's language. The text can grow: "ß"
// becomes "SS".
std::string upper_case(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string lower_case(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// A four-byte emoji counts 2 and a two-byte "é" counts 1, so this differs from the byte size.
std::size_t utf16_length(std::string_view text) {
  return static_cast<std::size_t>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).length());
}

}  // namespace quill
