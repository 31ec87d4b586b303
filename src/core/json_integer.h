#pragma once
// Whole numbers in the page's input and in stored rows. JSON keeps an integer above the largest
// signed 64-bit number as unsigned, and reading that as signed would wrap it round to a negative
// amount or count, so every reader asks here whether it fits first.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/input_text.h"

namespace quill {

// Whether the value is a JSON integer that a signed 64-bit number holds.
[[nodiscard]] inline bool fits_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return value.is_number_integer();
}

// The value when it is such an integer; none for any other JSON type (a number with a fraction or
// an exponent is not an integer) and for an integer too large.
[[nodiscard]] inline std::optional<std::int64_t> int64_value(const Json& value) {
  if (!fits_int64(value)) return std::nullopt;
  return value.get<std::int64_t>();
}

// The member's value when it is such an integer; none when the value is not an object, or the
// member is missing, not an integer, or too large.
[[nodiscard]] inline std::optional<std::int64_t> int64_member(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value == nullptr) return std::nullopt;
  return int64_value(*value);
}

}  // namespace quill
