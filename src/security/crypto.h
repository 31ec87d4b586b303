#pragma once
// Password and PIN hashing, secure random values and the hexadecimal form that stored secrets
// take. Secrets are compared only in constant time.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

using Bytes = std::vector<unsigned char>;

// Bytes from the operating system's cryptographically secure generator.
[[nodiscard]] std::expected<Bytes, std::string> random_bytes(std::size_t count);

std::string hex_lower(std::span<const unsigned char> bytes);
// Upper- and lower-case digits are accepted; an odd length or any other character is refused.
[[nodiscard]] std::optional<Bytes> hex_decode(std::string_view text);

// Equal length, then every byte pair compared whatever the position of the first difference.
[[nodiscard]] bool constant_time_eq(std::span<const unsigned char> left, std::span<const unsigned char> right);

// RFC 7914 scrypt with log2 N = `log2_n`.
[[nodiscard]] std::expected<Bytes, std::string> scrypt(std::string_view secret, std::span<const unsigned char> salt, unsigned log2_n,
                                         unsigned r, unsigned p, std::size_t length);

// Account passwords: N = 16384, r = 8, p = 1, 64 bytes; the salt enters as its hexadecimal TEXT.
[[nodiscard]] std::expected<Bytes, std::string> scrypt_password(std::string_view password, std::string_view salt_text);

// The shared security PIN: N = 131072, r = 8, p = 1, 32 bytes over the RAW salt bytes.
[[nodiscard]] std::expected<Bytes, std::string> scrypt_pin(std::string_view pin, std::span<const unsigned char> salt);

}  // namespace quill
