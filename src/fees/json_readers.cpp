/*
 * Reads a signed 64-bit integer from a JSON value or an object's member, and answers none for
 * text, fractions and numbers out of range.
 */
#include "fees/json_readers.h"

#include <limits>

namespace quill {

std::optional<std::int64_t> json_int64(const Json& value) {
  // Unsigned values also count as integers below, so they are range-checked first;
  // 9223372036854775808 gives none.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int64_t> member_int64(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(key);
  if (member == object.end()) return std::nullopt;
  return json_int64(*member);
}

}  // namespace quill
