/*
 * Checks and repairs UTF-8 and looks for characters that change text direction. The checker and
 * the repairer both take their byte ranges from sequence_from, so they agree on what is
 * well-formed; a change to those ranges changes both. The search for direction controls compares
 * raw bytes and decodes nothing.
 */
#include "core/utf8.h"

namespace quill {

namespace {

// How long a sequence that starts with `byte` is (0: no sequence starts so) and the range its
// second byte must fall in; later bytes are always 80..BF.
struct Sequence {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

// The narrowed second bytes shut out what the length alone would let through: after E0 and F0 they
// bar characters written longer than needed, after ED the surrogates, and after F4 anything above
// U+10FFFF. C0, C1, F5 and above, and a stray 80..BF keep length 0.
Sequence sequence_from(unsigned char byte) {
  Sequence sequence;
  if (byte >= 0xC2 && byte <= 0xDF) {
    sequence.length = 2;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    sequence.length = 3;
    if (byte == 0xE0) sequence.low = 0xA0;
    if (byte == 0xED) sequence.high = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    sequence.length = 4;
    if (byte == 0xF0) sequence.low = 0x90;
    if (byte == 0xF4) sequence.high = 0x8F;
  }
  return sequence;
}

}  // namespace

bool well_formed_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const Sequence sequence = sequence_from(bytes[i]);
    // The length is tested against the end first, so the reads below stay inside the text; a
    // sequence cut off by the end is ill-formed.
    if (sequence.length == 0 || i + sequence.length > size) return false;
    if (bytes[i + 1] < sequence.low || bytes[i + 1] > sequence.high) return false;
    for (std::size_t k = 2; k < sequence.length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += sequence.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    const auto [length, low, high] = sequence_from(byte);
    // Counts the bytes that fit the sequence so far. In E2 82 41 it stops at 2: E2 82 becomes one
    // U+FFFD, and 41 is read afresh as "A" instead of being swallowed.
    std::size_t valid = length == 0 ? 0 : 1;
    for (; valid > 0 && valid < length && i + valid < text.size(); ++valid) {
      const auto next = static_cast<unsigned char>(text[i + valid]);
      const unsigned char lo = valid == 1 ? low : 0x80;
      const unsigned char hi = valid == 1 ? high : 0xBF;
      if (next < lo || next > hi) break;
    }
    if (length != 0 && valid == length) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      // A byte that starts no sequence has a count of 0, so one byte is skipped to keep the loop
      // moving.
      i += valid == 0 ? 1 : valid;
    }
  }
  return out;
}

bool has_direction_control(std::string_view text) {
  // Each of them is three bytes, E2 80 AA..AE or E2 81 A6..A9, which no other character contains.
  for (std::size_t at = text.find('\xE2'); at != std::string_view::npos && at + 2 < text.size();
       at = text.find('\xE2', at + 1)) {
    // The loop's condition keeps both reads inside the text. E2 80 AE (U+202E) is reported; E2 80
    // 8D (U+200D) is not, its third byte being below AA.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if (second == 0x80 && third >= 0xAA && third <= 0xAE) return true;
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
  }
  return false;
}

}  // namespace quill
