/*
 * Wraps OpenSSL's random source, scrypt and constant-time comparison, and turns failures into
 * error text instead of exceptions. Both password and PIN hashing go through scrypt and differ in
 * cost, output length and the form of the salt. Stored hashes depend on those parameters, so
 * changing one makes existing hashes stop matching.
 */
#include "security/crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <limits>

namespace quill {
namespace {

// Takes the oldest queued OpenSSL error and clears the rest, so a later failure on this thread
// does not report a stale cause.
std::string openssl_failure(std::string_view what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(what);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

}  // namespace

std::expected<Bytes, std::string> random_bytes(std::size_t count) {
  Bytes bytes(count);
  // RAND_bytes takes an int, so a larger count is refused before the cast could change its value.
  if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    return std::unexpected(openssl_failure("Secure random source is unavailable"));
  }
  return bytes;
}

std::string hex_lower(std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0f]);
  }
  return text;
}

// Two digits make one byte: "4f" gives 4 * 16 + 15 = 79. Empty text decodes to zero bytes and is
// not a failure.
std::optional<Bytes> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>((high << 4) | low));
  }
  return bytes;
}

bool constant_time_eq(std::span<const unsigned char> left, std::span<const unsigned char> right) {
  if (left.size() != right.size()) return false;
  if (left.empty()) return true;
  return CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

// The memory limit follows the cost: log2_n = 14 with r = 8 needs 128 * 8 * 16384 bytes, or 16
// MiB, for V, while 17 needs 128 MiB, well past OpenSSL's default.
std::expected<Bytes, std::string> scrypt(std::string_view secret, std::span<const unsigned char> salt, unsigned log2_n,
                                         unsigned r, unsigned p, std::size_t length) {
  const std::uint64_t n = std::uint64_t{1} << log2_n;
  // OpenSSL refuses anything above 32 MiB of working memory unless told otherwise; allow what
  // these parameters need (128 * r * N for V, 128 * r * p for B) with room for the rest.
  const std::uint64_t maxmem = 128ull * r * n + 128ull * r * p + (std::uint64_t{1} << 20);
  Bytes output(length);
  if (EVP_PBE_scrypt(secret.data(), secret.size(), salt.data(), salt.size(), n, r, p, maxmem, output.data(),
                     output.size()) != 1) {
    return std::unexpected(openssl_failure("Password hashing failed"));
  }
  return output;
}

std::expected<Bytes, std::string> scrypt_password(std::string_view password, std::string_view salt_text) {
  const auto* salt = reinterpret_cast<const unsigned char*>(salt_text.data());
  return scrypt(password, std::span<const unsigned char>(salt, salt_text.size()), 14, 8, 1, 64);
}

std::expected<Bytes, std::string> scrypt_pin(std::string_view pin, std::span<const unsigned char> salt) {
  return scrypt(pin, salt, 17, 8, 1, 32);
}

}  // namespace quill
