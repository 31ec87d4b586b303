#pragma once
// Turns an uploaded picture into the PNG the institute stores: only JPEG, PNG and WebP, still
// pictures of at most 20 megapixels, turned upright and fitted into a square.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quill {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kLargestImageFile = 5'242'880;
inline constexpr std::uint64_t kLargestPicturePixels = 20'000'000;
inline constexpr std::uint64_t kDecodeMemoryLimit = 160'000'000;

// The PNG of the upright picture whose longer side is exactly `side` pixels, or the user text
// that says why the file was refused. Touches neither the database nor any file; thread-safe.
std::expected<Bytes, std::string> check_image(std::span<const std::uint8_t> file, std::uint32_t side);

}  // namespace quill
