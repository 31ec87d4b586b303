// Barcode photographs made grey as other programs and cameras make them, each read by
// read_card_code as its own text or as no code, never as another: a wrong text checks in the wrong
// student. Each picture here read as another code once, from a single row whose misread characters
// cancelled in the check character.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "academic/frame_reader.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

const fs::path kPhotos = fs::path(QUILLSTEAD_SOURCE_DIR) / "tests/fixtures/code-photos";
constexpr std::string_view kNoCode = "SCAN_NOT_FOUND: No readable QR or barcode in the frame.";

struct GreyPhoto {
  const char* file;
  const char* text;
};

// The files' sources and the commands that made them: tests/fixtures/code-photos/README.md.
constexpr GreyPhoto kGreyPhotos[] = {
    {"code128-photo-23-turned-45-grey.png", "005-3354174500018"},
};

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Code128GreyPhotos, ReadAsTheirOwnTextOrAsNoCode) {
  for (const GreyPhoto& photo : kGreyPhotos) {
    SCOPED_TRACE(photo.file);
    const std::vector<std::uint8_t> picture = bytes_of(kPhotos / photo.file);
    ASSERT_FALSE(picture.empty());
    const auto read = read_card_code(picture);
    if (read) {
      EXPECT_EQ(*read, photo.text);
    } else {
      EXPECT_EQ(read.error(), kNoCode);
    }
  }
}

}  // namespace
}  // namespace quill
