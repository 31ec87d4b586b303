#pragma once
// Turns an uploaded picture into the PNG the institute stores: only JPEG, PNG and WebP, still
// pictures of at most 20 megapixels, turned upright and fitted into a square.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quill {

// Starts the image codec once for the process, with only the loaders meant for untrusted files,
// no operation cache and no warnings on stderr. False when it cannot start.
[[nodiscard]] bool image_codec_ready();

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kLargestImageFile = 5'242'880;
inline constexpr std::uint64_t kLargestPicturePixels = 20'000'000;
inline constexpr std::uint64_t kDecodeMemoryLimit = 160'000'000;

// Whether the compressed metadata chunks (zTXt, iTXt, iCCP) before a PNG's end together inflate
// to at most kDecodeMemoryLimit bytes. The PNG decoder inflates them all while reading the header,
// with no bound of its own, so every PNG from outside passes this before it reaches the decoder.
[[nodiscard]] bool png_metadata_within_limits(std::span<const std::uint8_t> file);

// The 8-bit PNG of the upright picture whose longer side is exactly `side` pixels, or the user text
// that says why the file was refused. Touches neither the database nor any file; thread-safe.
[[nodiscard]] std::expected<Bytes, std::string> check_image(std::span<const std::uint8_t> file, std::uint32_t side);

// The same for a picture of any file size: every check and step of check_image but the size limit
// of an upload, which is about the file the user chose, not about a PNG this program made itself
// (the thumbnail is fitted from the stored picture).
[[nodiscard]] std::expected<Bytes, std::string> fit_image(std::span<const std::uint8_t> file, std::uint32_t side);

}  // namespace quill
