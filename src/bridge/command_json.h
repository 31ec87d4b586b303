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

// Parses the JSON text like Json::parse(text, nullptr, false) (a discarded value when the text is
// not JSON), keeping the last value of a repeated member, and marks each object in which a member
// name occurred more than once.
Json parse_command_json(std::string_view text);

// Removes every mark from the value and answers the member names that the value itself (when it
// is an object) repeated, in the order of their first repetition; marks of nested objects are
// removed without being reported.
std::vector<std::string> take_repeat_marks(Json& value);

}  // namespace quill
