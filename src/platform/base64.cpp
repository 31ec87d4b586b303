/*
 * Turns bytes into base64 and back by two routes. Encoding and the decoders that answer an
 * optional go through libsodium, while the decoder that describes its error walks the text by hand
 * to learn which symbol failed and where.
 */
#include "platform/base64.h"

#include <sodium.h>

#include <cstdint>

namespace quill {

namespace {

// Maps a standard-alphabet symbol to its six-bit value, so 'a' gives 26 and '0' gives 52.
// Everything else, '=' included, gives -1, which callers must rule out before shifting.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_text(std::span<const unsigned char> bytes, Base64Alphabet alphabet) {
  const int variant = alphabet == Base64Alphabet::standard ? sodium_base64_VARIANT_ORIGINAL
                                                           : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length counts a closing NUL: two bytes need 5 here in the standard form and 4 unpadded.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(out.size() - 1);  // the encoder's closing NUL
  return out;
}

std::optional<std::size_t> decode_base64_into(std::string_view text, std::span<unsigned char> out) {
  // The empty text is the encoding of no bytes; the decoder is never handed a null buffer.
  if (text.empty()) return 0;
  std::size_t length = 0;
  // Given an end pointer, libsodium reports where it stopped instead of failing on trailing text,
  // hence the comparison below.
  const char* end = nullptr;
  // No characters are ignored and the whole text must be consumed.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return length;
}

std::optional<std::string> decode_base64(std::string_view text) {
  // The extra 3 bytes leave room when the division rounds down; "QQ==" gets 6 and is cut to 1.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const auto length = decode_base64_into(text, {reinterpret_cast<unsigned char*>(out.data()), out.size()});
  if (!length) return std::nullopt;
  out.resize(*length);
  return out;
}

std::expected<std::string, std::string> decode_standard_base64(std::string_view text) {
  const auto symbol_fault = [](std::string_view what, char c, std::size_t offset) {
    return std::unexpected(std::string(what) + " " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                           std::to_string(offset) + ".");
  };
  // Equal to the text's size means no '=' seen yet. A symbol after the first '=' is a fault:
  // "QQ=A" fails at offset 3.
  std::size_t padding_at = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      if (padding_at == text.size()) padding_at = i;
    } else if (base64_value(text[i]) < 0 || padding_at != text.size()) {
      return symbol_fault("Invalid symbol", text[i], i);
    }
  }
  const std::size_t padding = text.size() - padding_at;
  if (text.size() % 4 != 0) {
    // "QQ" merely lacks padding, but a remainder of 1 fits no encoding, as six bits cannot fill a
    // byte.
    if (padding == 0 && text.size() % 4 != 1) return std::unexpected(std::string("Invalid padding"));
    return std::unexpected(std::string("Invalid input length."));
  }
  if (padding > 2) return std::unexpected(std::string("Invalid padding"));

  std::string out;
  out.reserve(text.size() / 4 * 3);
  const std::size_t symbols = padding_at;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // Old bits may shift off the top; at most the low 12 are still needed.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(base64_value(text[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // The bits left over after the last whole byte must be zero, or the text is not canonical.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) {
    // "QQ==" leaves 0000 and passes; "QR==" leaves 0001 and fails at offset 1.
    return symbol_fault("Invalid last symbol", text[symbols - 1], symbols - 1);
  }
  return out;
}

}  // namespace quill
