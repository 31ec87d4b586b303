#pragma once
// The camera frame reader: the card code in one camera picture, a QR code or a Code 128 barcode,
// found under the conditions of a front desk (uneven light, blur, a card held turned or small in
// the frame). Pure image work: it touches no database.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quill {

inline constexpr std::size_t kLargestFrameText = 4'000'000;
inline constexpr std::uint64_t kLargestFramePixels = 2'000'000;

// The card code in a frame's base64 text (the length and the base64 checked first), or the
// refusal text.
[[nodiscard]] std::expected<std::string, std::string> read_frame_text(std::string_view text);

// The text of the first QR code or barcode found in an encoded picture, or the refusal text.
[[nodiscard]] std::expected<std::string, std::string> read_card_code(std::span<const std::uint8_t> picture);

}  // namespace quill
