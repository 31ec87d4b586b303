/*
 * Checks and formats the text, dates, timestamps and JSON that exam operations take in or store.
 * One UTF-8 decoder feeds both the white space trimming and the character count, so the two agree
 * on where a character starts and ends. Checks hand back the accepted text or a message starting
 * with "VALIDATION: ", and text is trimmed before it is judged, so a required value of nothing but
 * spaces is refused as empty. Nothing here keeps state between calls.
 */
#include "exams/field_checks.h"

#include <cstdio>
#include <utility>

namespace quill::exams {
namespace {

// One UTF-8 scalar value at `at` and its length; a malformed byte counts as one character.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  // The high bits of the first byte give the sequence length: 0xE2 shifted right by 4 is 0xE, so
  // three bytes. A stray continuation byte matches no pattern and falls through to 1.
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
  // A sequence cut off by the end of the text is taken as a single byte, which keeps the loop
  // below from reading past the view.
  if (length == 1 || at + length > text.size()) return {lead, 1};
  char32_t value = length == 2 ? (lead & 0x1f) : length == 3 ? (lead & 0x0f) : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) return {lead, 1};
    // Each continuation byte adds six bits: E2 80 89 starts as 0x2, becomes 0x80, then 0x2009,
    // which is_white_space accepts.
    value = (value << 6) | (next & 0x3f);
  }
  return {value, length};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  // The decoded length is at least 1, so the loop ends even on malformed input.
  for (std::size_t at = 0; at < text.size(); at += decode_at(text, at).second) ++count;
  return count;
}

// The caller must make sure that at + 1 lies inside the text; there is no bounds check here.
bool two_digits(std::string_view text, std::size_t at, unsigned& value) {
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  value = static_cast<unsigned>((a - '0') * 10 + (b - '0'));
  return true;
}

}  // namespace

std::string text_member(const Json& input, std::string_view key) {
  if (!input.is_object()) return {};
  const auto it = input.find(key);
  if (it == input.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [c, length] = decode_at(text, start);
    if (!is_white_space(c)) break;
    start += length;
  }
  // Scans forward because UTF-8 is decoded from its lead byte, and moves the end only past
  // characters that are not white space. For " a b " the start is 1 and the end stops at 4, giving
  // "a b" with its inner space kept.
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    const auto [c, length] = decode_at(text, at);
    at += length;
    if (!is_white_space(c)) end = at;
  }
  // The result points into the caller's text and must not outlive it.
  return text.substr(start, end - start);
}

std::expected<std::string, std::string> validate_text(std::string_view text, std::string_view label,
                                                      std::size_t max_chars, bool required) {
  const std::string_view trimmed = trim(text);
  if (required && trimmed.empty()) return std::unexpected("VALIDATION: " + std::string(label) + " is required.");
  if (char_count(trimmed) > max_chars) {
    return std::unexpected("VALIDATION: " + std::string(label) + " must be at most " + std::to_string(max_chars) +
                           " characters.");
  }
  return std::string(trimmed);
}

std::expected<std::string, std::string> validate_date(std::string_view text) {
  const auto refuse = [] { return std::unexpected(std::string("VALIDATION: Invalid date.")); };
  // The length test has to come first, since the fixed positions read here and below rely on ten
  // bytes.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return refuse();
  unsigned year = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return refuse();
    year = year * 10 + static_cast<unsigned>(text[i] - '0');
  }
  unsigned month = 0;
  unsigned day = 0;
  if (!two_digits(text, 5, month) || !two_digits(text, 8, day)) return refuse();
  // The month must be in range before it is used as an index into kDays.
  if (month < 1 || month > 12 || day < 1) return refuse();
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: 2000-02-29 passes and 1900-02-29 is
  // refused.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const unsigned last = month == 2 && leap ? 29 : kDays[month - 1];
  if (day > last) return refuse();
  return std::string(text);
}

std::string utc_timestamp(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto nanos = time_point_cast<nanoseconds>(at);
  // Rounding down rather than toward zero keeps the time of day non-negative before 1970: one
  // second before the epoch becomes 23:59:59 of the previous day.
  const auto day = floor<days>(nanos);
  const year_month_day ymd(day);
  const hh_mm_ss<nanoseconds> time(nanos - day);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string out = text;
  const long long fraction = time.subseconds().count();
  if (fraction != 0) {
    char digits[32];
    // Picks the shortest group of three digits that loses nothing: 250,000,000 ns gives ".250",
    // 1,500,000 ns gives ".001500" and 1,500 ns gives ".000001500".
    if (fraction % 1'000'000 == 0) {
      std::snprintf(digits, sizeof digits, ".%03lld", fraction / 1'000'000);
    } else if (fraction % 1'000 == 0) {
      std::snprintf(digits, sizeof digits, ".%06lld", fraction / 1'000);
    } else {
      std::snprintf(digits, sizeof digits, ".%09lld", fraction);
    }
    out += digits;
  }
  return out + "+00:00";
}

std::string compact_json(const Json& value) {
  // The replace handler swaps invalid UTF-8 for the replacement character, where the default
  // handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quill::exams
