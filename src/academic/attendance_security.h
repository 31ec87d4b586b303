#pragma once
// Check-in by showing the student card to the camera: the page sends one frame, the card's QR code
// or Code 128 barcode is read from it, and the code is checked in like a typed one (without the
// PIN, since the card itself was shown).
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

inline constexpr std::size_t kLargestFrameText = 4'000'000;
inline constexpr std::uint64_t kLargestFramePixels = 2'000'000;

// checkInCamera: {classId, date?, frame}; `frame` is a PNG, JPEG or WebP picture in standard base64.
OpResult check_in_by_camera(Repository& repository, const Json& input);

// The text of the first QR code or barcode found in an encoded picture, or the refusal text.
std::expected<std::string, std::string> read_card_code(std::span<const std::uint8_t> picture);

}  // namespace quill
