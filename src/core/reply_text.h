#pragma once
// A reply that an operation has already written as JSON text. A large reply (the results summary
// holds every published result) costs far more to build as a tree of JSON nodes and then dump
// than to write as text in the first place, so such an operation answers the text itself. It
// travels inside the Json value as binary data of a subtype of its own (JSON text never parses
// into binary data, so no input can pose as it), which leaves OpResult and every other operation
// as they are; only the writers of the reply and callers that need the value look inside.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace quill {

// Wraps complete, valid JSON text as an operation's value.
Json json_text_reply(std::vector<std::uint8_t> text);

// Whether the value carries JSON text written by the operation.
bool is_json_text_reply(const Json& value);

// The value's JSON text as the page receives it: carried text as it stands, any other value dumped.
std::string reply_json_text(const Json& value);

// The value itself: carried text parsed back into a tree, any other value unchanged.
Json reply_value(const Json& value);

// The whole reply to the page: {"ok":value} with the value's JSON text written in place, or
// {"error":text}.
std::string reply_envelope(const OpResult& result);

}  // namespace quill
