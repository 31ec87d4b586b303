#pragma once
// Reading the page's input members as text, and the Unicode case and length rules that the
// account and settings checks need beyond the shared field checks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill {

// The one way a member of the page's input or of a stored row is read: a value that is not an
// object has no members.
const Json* json_member(const Json& object, std::string_view key);

// The member's string value exactly as sent; the empty text when the value is not an object or
// the member is missing or not a string.
std::string string_member(const Json& object, std::string_view key);

// The member's string value; none when the value is not an object or the member is missing or not
// a string.
[[nodiscard]] std::optional<std::string> optional_string_member(const Json& object, std::string_view key);

// The member whatever its type; null when it is missing.
Json member_or_null(const Json& object, std::string_view key);

// Full Unicode case mapping (language-neutral).
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);

// Length in UTF-16 code units: a character outside the Basic Multilingual Plane counts two.
std::size_t utf16_length(std::string_view text);

}  // namespace quill
