/*
 * Writes JSON text directly into strings and wraps operation results for the page. A reply already
 * serialised travels as a binary Json value marked with a subtype, which reply_envelope recognises
 * and copies in without parsing or escaping it again.
 */
#include "core/reply_text.h"

#include <malloc.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quill {
namespace {

constexpr std::uint64_t kJsonTextSubtype = 0x4a;

// Marks the bytes JSON requires to be escaped: control characters, quote and backslash. Bytes of
// multi-byte UTF-8 characters are not marked and pass through unchanged.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

}  // namespace

Json json_text_reply(std::vector<std::uint8_t> text) { return Json::binary(std::move(text), kJsonTextSubtype); }

bool is_json_text_reply(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kJsonTextSubtype;
}

void put_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!kEscaped[c]) continue;
    // Flushes the unescaped run before this byte in one append; the next run begins after it.
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out.append(escaped, 6);
      }
    }
  }
  out.append(run, end);
  out.push_back('"');
}

void put_json_integer(std::string& out, std::int64_t value) {
  // The longest value, the int64 minimum, needs 20 characters, so to_chars cannot run out of room.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

void put_json_double(std::string& out, double value) {
  // JSON has no infinity or NaN, so these become null, as the library's own dump writes them.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  std::array<char, 64> digits;
  char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), end);
}

std::string reply_envelope(const OpResult& result) {
  if (!result) return Json{{"error", result.error()}}.dump();
  if (!is_json_text_reply(*result)) return "{\"ok\":" + result->dump() + "}";
  const auto& bytes = result->get_binary();
  std::string envelope;
  // The 7 covers the six bytes of {"ok": and the closing brace, so the text is copied without
  // regrowing the string.
  envelope.reserve(bytes.size() + 7);
  envelope += "{\"ok\":";
  envelope.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  envelope += '}';
  return envelope;
}

void release_reply_memory(std::size_t bytes) {
  // Trimming asks glibc to return free heap pages to the system, a cost worth paying only after
  // large replies.
  if (bytes >= kLargeReplyBytes) malloc_trim(0);
}

}  // namespace quill
