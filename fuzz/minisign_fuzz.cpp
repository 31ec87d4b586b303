// Minisign key and signature files as an update server could send them. The input holds the
// public-key file's Base64 text, a zero byte, the signature file's Base64 text, a zero byte, and
// the signed data; pieces that are missing are empty.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/minisign.h"

namespace {

std::string_view take_piece(std::string_view& rest) {
  const auto zero = rest.find('\0');
  const std::string_view piece = rest.substr(0, zero);
  rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view key_file = take_piece(rest);
  const std::string_view signature_file = take_piece(rest);
  const std::span<const unsigned char> signed_data(reinterpret_cast<const unsigned char*>(rest.data()), rest.size());
  // The signature is read against the given key when it decodes, and against an all-zero key
  // otherwise, so the signature reader is reached whatever the key text holds.
  const auto key = quill::decode_minisign_public_key(key_file);
  (void)quill::verify_minisign(key ? *key : quill::MinisignPublicKey{}, signature_file, signed_data);
  return 0;
}
