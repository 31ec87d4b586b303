#pragma once
// Base64 in the two alphabets the program meets: the standard one with padding (attachments,
// pictures, signatures) and the URL-safe one without padding (tokens in a URL).
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quill {

enum class Base64Alphabet { standard, url_safe_unpadded };

std::string base64_text(std::span<const unsigned char> bytes, Base64Alphabet alphabet = Base64Alphabet::standard);

// Decodes standard padded base64 into `out` and answers the number of bytes, or none when the text
// is not canonical base64 whole (a symbol outside the alphabet, missing or surplus padding, set
// bits after the last byte) or `out` is too small. `out` needs room for text.size() / 4 * 3.
[[nodiscard]] std::optional<std::size_t> decode_base64_into(std::string_view text, std::span<unsigned char> out);

// The same, into a new string.
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text);

// The same rule, with an error that describes the first fault, for a page that shows it.
[[nodiscard]] std::expected<std::string, std::string> decode_standard_base64(std::string_view text);

}  // namespace quill
