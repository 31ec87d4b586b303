#pragma once
// The wording shared by every typed reader of operation inputs when a member holds the wrong
// kind of JSON value.
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill {

// How a refusal names the value it got: "null", "integer `5`", "string \"x\"", "map", …
std::string describe_json_value(const Json& value);

// "VALIDATION: {what}: {value described}, expected {expected}", e.g. what = "invalid type".
std::unexpected<std::string> input_mismatch(std::string_view what, const Json& value, std::string_view expected);

}  // namespace quill
