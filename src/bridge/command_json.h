#pragma once
// Reading the page's command messages from their raw JSON text. A parsed JSON object keeps only
// the last of two equal member names, yet some inputs must refuse a member given twice; so the
// text is read here, where repetition can still be seen, and every object that repeated a member
// is marked for the bridge, which takes the marks off before any operation sees the input.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill {

// Arrays and objects nested deeper than this are refused while the text is read: every later step
// (copying, comparing, destroying the value) walks it recursively, and a text of a few hundred
// kilobytes could otherwise nest deep enough to overflow the stack.
inline constexpr std::size_t kDeepestCommandNesting = 512;
inline constexpr std::string_view kCommandTooDeep =
    "VALIDATION: The input is nested too deeply (more than 512 levels of arrays and objects).";

// Parses the JSON text like Json::parse(text, nullptr, false) (a discarded value when the text is
// not JSON or nests deeper than kDeepestCommandNesting), keeping the last value of a repeated
// member, and marks each object in which a member name occurred more than once. `too_deep`, when
// given, tells whether the text was discarded for its nesting.
Json parse_command_json(std::string_view text, bool* too_deep = nullptr);

// Removes every mark from the value and answers the member names that the value itself (when it
// is an object) repeated, in the order of their first repetition; marks of nested objects are
// removed without being reported.
std::vector<std::string> take_repeat_marks(Json& value);

}  // namespace quill
