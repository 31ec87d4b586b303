#pragma once
// Reading whole numbers out of fee inputs and rows, where a JSON number may come signed or
// unsigned and only what fits a signed 64-bit integer is a value.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace quill {

// The value as a signed 64-bit integer: a JSON integer inside that range, nothing else.
[[nodiscard]] std::optional<std::int64_t> json_int64(const Json& value);
// The member of a row as a signed 64-bit integer (see json_int64); none when absent.
[[nodiscard]] std::optional<std::int64_t> member_int64(const Json& object, std::string_view key);

}  // namespace quill
