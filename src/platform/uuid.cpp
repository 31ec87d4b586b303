/*
 * Makes random UUIDs and brings foreign ones into the same lower-case hyphenated form. new_uuid_v4
 * draws 16 random bytes, stamps the version and variant bits and prints them as hex.
 * canonical_uuid strips any wrapping, reduces the text to 32 characters, then checks each as a hex
 * digit while putting the hyphens back; it does not check version or variant.
 */
#include "platform/uuid.h"

#include <sys/random.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quill {
namespace {

void fill_random(unsigned char* out, std::size_t length) {
  std::size_t filled = 0;
  while (filled < length) {
    const ssize_t got = ::getrandom(out + filled, length - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Bytes already obtained are kept; the device file is asked just for the rest.
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  if (filled == length) return;
  // Kernels without getrandom(2): the same pool through the device file.
  if (std::FILE* device = std::fopen("/dev/urandom", "rb"); device != nullptr) {
    filled += std::fread(out + filled, 1, length - filled, device);
    std::fclose(device);
  }
  // An identifier that might repeat must never be handed out.
  if (filled != length) std::abort();
}

}  // namespace

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  fill_random(bytes.data(), bytes.size());
  // Version 4 goes into the high half of byte 6 and the variant bits 10 to the top of byte 8: 0xff
  // would become 0x4f and 0xbf.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0f]);
  }
  return text;
}

std::optional<std::string> canonical_uuid(std::string_view text) {
  // 45 is the 9-character prefix plus 36, so the prefix is accepted in lower case and before the
  // hyphenated form alone.
  if (text.size() == 45 && text.starts_with("urn:uuid:")) text.remove_prefix(9);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
      // Fails both for a missing hyphen and for one in the wrong place.
      if (hyphen_place != (text[i] == '-')) return std::nullopt;
      if (!hyphen_place) digits.push_back(text[i]);
    }
  } else if (text.size() == 32) {
    digits = text;
  } else {
    return std::nullopt;
  }
  std::string canonical;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    // Counts digits, not characters: 8, 12, 16 and 20 here become text positions 8, 13, 18 and 23.
    if (i == 8 || i == 12 || i == 16 || i == 20) canonical.push_back('-');
    canonical.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i]))));
  }
  return canonical;
}

}  // namespace quill
