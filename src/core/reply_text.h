#pragma once
// A reply that an operation has already written as JSON text. A large reply (the results summary
// holds every published result) costs far more to build as a tree of JSON nodes and then dump
// than to write as text in the first place, so such an operation answers the text itself. It
// travels inside the Json value as binary data of a subtype of its own (JSON text never parses
// into binary data, so no input can pose as it), which leaves OpResult and every other operation
// as they are; only the writers of the reply and callers that need the value look inside.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill {

// Wraps complete, valid JSON text as an operation's value.
Json json_text_reply(std::vector<std::uint8_t> text);

// Whether the value carries JSON text written by the operation.
[[nodiscard]] bool is_json_text_reply(const Json& value);

// JSON text written byte for byte as the tree's dump writes the same value, appended to `out`.
// `text` must be well-formed UTF-8 (every text read from the database has been made so).
void put_json_string(std::string& out, std::string_view text);
void put_json_integer(std::string& out, std::int64_t value);
// The shortest text that reads back as the same double, in the tree's own notation ("75.0",
// "1e-07"); null for what is not finite, as the tree writes it.
void put_json_double(std::string& out, double value);

// The whole reply to the page: {"ok":value} with the value's JSON text written in place, or
// {"error":text}.
std::string reply_envelope(const OpResult& result);

// A reply at least this long is large: building and sending it leaves its size in freed memory
// with the allocator of each thread that touched it, which the allocator keeps for that thread.
inline constexpr std::size_t kLargeReplyBytes = std::size_t{1} << 20;

// Called by the writer of a reply once the reply of `bytes` has been sent and freed: after a
// large one, hands the allocator's free memory of every thread back to the system, so a program
// answering lists all day holds no more than one reply's worth while it works and none when idle.
void release_reply_memory(std::size_t bytes);

}  // namespace quill
