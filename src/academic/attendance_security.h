#pragma once
// Check-in by showing the student card to the camera: the page sends one frame, the card's QR code
// or Code 128 barcode is read from it, and the code is checked in like a typed one (without the
// PIN, since the card itself was shown).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

inline constexpr std::size_t kLargestFrameText = 4'000'000;
inline constexpr std::uint64_t kLargestFramePixels = 2'000'000;

// checkInCamera: {classId, date?, frame}; `frame` is a PNG, JPEG or WebP picture in standard base64.
OpResult check_in_by_camera(Repository& repository, const Json& input);

// The card code in a frame's base64 text (the length and the base64 checked first), or the
// refusal text. Touches no database.
std::expected<std::string, std::string> read_frame_text(std::string_view text);

// Reads the input's frame now, before the repository lock is taken, and keeps the outcome in this
// thread's prepared work for check_in_by_camera.
void prepare_frame_reading(const Json& input);

// The text of the first QR code or barcode found in an encoded picture, or the refusal text.
std::expected<std::string, std::string> read_card_code(std::span<const std::uint8_t> picture);

}  // namespace quill
