// The barcode rows the camera reader reads by its characters' edge-to-edge widths, drawn here
// pixel by pixel: a row each of whose characters names itself by its edge widths reads alone, and a
// row in which a character had to be matched run by run reads only when a second row agrees, as
// such a match may be another character of close widths that the check character does not catch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "academic/frame_reader.h"

namespace quill {
namespace {

// The runs of Code 128's characters in modules, bar first; the stop code's closing bar last.
constexpr std::array<std::array<int, 7>, 107> kRuns{{
    {2, 1, 2, 2, 2, 2, 0}, {2, 2, 2, 1, 2, 2, 0}, {2, 2, 2, 2, 2, 1, 0}, {1, 2, 1, 2, 2, 3, 0},
    {1, 2, 1, 3, 2, 2, 0}, {1, 3, 1, 2, 2, 2, 0}, {1, 2, 2, 2, 1, 3, 0}, {1, 2, 2, 3, 1, 2, 0},
    {1, 3, 2, 2, 1, 2, 0}, {2, 2, 1, 2, 1, 3, 0}, {2, 2, 1, 3, 1, 2, 0}, {2, 3, 1, 2, 1, 2, 0},
    {1, 1, 2, 2, 3, 2, 0}, {1, 2, 2, 1, 3, 2, 0}, {1, 2, 2, 2, 3, 1, 0}, {1, 1, 3, 2, 2, 2, 0},
    {1, 2, 3, 1, 2, 2, 0}, {1, 2, 3, 2, 2, 1, 0}, {2, 2, 3, 2, 1, 1, 0}, {2, 2, 1, 1, 3, 2, 0},
    {2, 2, 1, 2, 3, 1, 0}, {2, 1, 3, 2, 1, 2, 0}, {2, 2, 3, 1, 1, 2, 0}, {3, 1, 2, 1, 3, 1, 0},
    {3, 1, 1, 2, 2, 2, 0}, {3, 2, 1, 1, 2, 2, 0}, {3, 2, 1, 2, 2, 1, 0}, {3, 1, 2, 2, 1, 2, 0},
    {3, 2, 2, 1, 1, 2, 0}, {3, 2, 2, 2, 1, 1, 0}, {2, 1, 2, 1, 2, 3, 0}, {2, 1, 2, 3, 2, 1, 0},
    {2, 3, 2, 1, 2, 1, 0}, {1, 1, 1, 3, 2, 3, 0}, {1, 3, 1, 1, 2, 3, 0}, {1, 3, 1, 3, 2, 1, 0},
    {1, 1, 2, 3, 1, 3, 0}, {1, 3, 2, 1, 1, 3, 0}, {1, 3, 2, 3, 1, 1, 0}, {2, 1, 1, 3, 1, 3, 0},
    {2, 3, 1, 1, 1, 3, 0}, {2, 3, 1, 3, 1, 1, 0}, {1, 1, 2, 1, 3, 3, 0}, {1, 1, 2, 3, 3, 1, 0},
    {1, 3, 2, 1, 3, 1, 0}, {1, 1, 3, 1, 2, 3, 0}, {1, 1, 3, 3, 2, 1, 0}, {1, 3, 3, 1, 2, 1, 0},
    {3, 1, 3, 1, 2, 1, 0}, {2, 1, 1, 3, 3, 1, 0}, {2, 3, 1, 1, 3, 1, 0}, {2, 1, 3, 1, 1, 3, 0},
    {2, 1, 3, 3, 1, 1, 0}, {2, 1, 3, 1, 3, 1, 0}, {3, 1, 1, 1, 2, 3, 0}, {3, 1, 1, 3, 2, 1, 0},
    {3, 3, 1, 1, 2, 1, 0}, {3, 1, 2, 1, 1, 3, 0}, {3, 1, 2, 3, 1, 1, 0}, {3, 3, 2, 1, 1, 1, 0},
    {3, 1, 4, 1, 1, 1, 0}, {2, 2, 1, 4, 1, 1, 0}, {4, 3, 1, 1, 1, 1, 0}, {1, 1, 1, 2, 2, 4, 0},
    {1, 1, 1, 4, 2, 2, 0}, {1, 2, 1, 1, 2, 4, 0}, {1, 2, 1, 4, 2, 1, 0}, {1, 4, 1, 1, 2, 2, 0},
    {1, 4, 1, 2, 2, 1, 0}, {1, 1, 2, 2, 1, 4, 0}, {1, 1, 2, 4, 1, 2, 0}, {1, 2, 2, 1, 1, 4, 0},
    {1, 2, 2, 4, 1, 1, 0}, {1, 4, 2, 1, 1, 2, 0}, {1, 4, 2, 2, 1, 1, 0}, {2, 4, 1, 2, 1, 1, 0},
    {2, 2, 1, 1, 1, 4, 0}, {4, 1, 3, 1, 1, 1, 0}, {2, 4, 1, 1, 1, 2, 0}, {1, 3, 4, 1, 1, 1, 0},
    {1, 1, 1, 2, 4, 2, 0}, {1, 2, 1, 1, 4, 2, 0}, {1, 2, 1, 2, 4, 1, 0}, {1, 1, 4, 2, 1, 2, 0},
    {1, 2, 4, 1, 1, 2, 0}, {1, 2, 4, 2, 1, 1, 0}, {4, 1, 1, 2, 1, 2, 0}, {4, 2, 1, 1, 1, 2, 0},
    {4, 2, 1, 2, 1, 1, 0}, {2, 1, 2, 1, 4, 1, 0}, {2, 1, 4, 1, 2, 1, 0}, {4, 1, 2, 1, 2, 1, 0},
    {1, 1, 1, 1, 4, 3, 0}, {1, 1, 1, 3, 4, 1, 0}, {1, 3, 1, 1, 4, 1, 0}, {1, 1, 4, 1, 1, 3, 0},
    {1, 1, 4, 3, 1, 1, 0}, {4, 1, 1, 1, 1, 3, 0}, {4, 1, 1, 3, 1, 1, 0}, {1, 1, 3, 1, 4, 1, 0},
    {1, 1, 4, 1, 3, 1, 0}, {3, 1, 1, 1, 4, 1, 0}, {4, 1, 1, 1, 3, 1, 0}, {2, 1, 1, 4, 1, 2, 0},
    {2, 1, 1, 2, 1, 4, 0}, {2, 1, 1, 2, 3, 2, 0}, {2, 3, 3, 1, 1, 1, 2},
}};
constexpr int kStartB = 104;
constexpr int kStop = 106;
constexpr int kModule = 10;  // pixels
constexpr int kQuiet = 12;   // modules

// The character values of `text` in code set B, start code to stop code.
std::vector<int> codes_of(const std::string& text) {
  std::vector<int> codes{kStartB};
  int sum = kStartB;
  for (std::size_t i = 0; i < text.size(); ++i) {
    codes.push_back(text[i] - 32);
    sum += static_cast<int>(i + 1) * codes.back();
  }
  codes.push_back(sum % 103);
  codes.push_back(kStop);
  return codes;
}

// One drawn row: `text`'s barcode, the bar of each character listed in `widened` (its index, start
// code 0) drawn `extra` pixels wider, as blur or ink spread draws a bar.
struct Row {
  std::string text;
  std::vector<std::size_t> widened;
  int extra = 0;
};

std::vector<std::uint8_t> drawn(const Row& row, int width) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width), 255);
  int x = kQuiet * kModule;
  const std::vector<int> codes = codes_of(row.text);
  for (std::size_t c = 0; c < codes.size(); ++c) {
    const auto& runs = kRuns[static_cast<std::size_t>(codes[c])];
    for (std::size_t j = 0; j < runs.size(); ++j) {
      int pixels_wide = runs[j] * kModule;
      const bool widened = j == 0 && std::find(row.widened.begin(), row.widened.end(), c) != row.widened.end();
      if (widened) pixels_wide += row.extra;
      if (j % 2 == 0) std::fill_n(pixels.begin() + x, pixels_wide, std::uint8_t{0});
      x += pixels_wide;
    }
  }
  return pixels;
}

struct Placed {
  int y;
  Row row;
};

struct Case {
  const char* name;
  int height;
  std::vector<Placed> rows;  // the rest of the picture is paper
  std::optional<std::string> read;
};

TEST(Code128EdgeRows, RowsMatchedRunByRunReadOnlyWhenTwoAgree) {
  const std::string card = "3f9a1c0d5e7b2a4c6d8e0f12";
  const std::string other = "0a1b2c3d4e5f6a7b8c9d0e1f";
  const Row clean{card, {}, 0};
  const Row loose{card, {4, 9}, 8};
  const Row other_loose{other, {4, 9}, 8};
  // A picture over 512 rows high is read two rows apart from its middle row, 260 here, at first.
  constexpr int kTall = 520;
  const std::vector<Case> cases{
      {"every character named by its edge widths, one row", 9, {{4, clean}}, card},
      {"characters matched run by run, one row", 9, {{4, loose}}, std::nullopt},
      {"characters matched run by run, two rows that agree", 9, {{4, loose}, {5, loose}}, card},
      {"characters matched run by run, two rows of other values", 9, {{4, loose}, {5, other_loose}}, std::nullopt},
      {"a row matched run by run beside one named by its edge widths", 9, {{4, loose}, {5, clean}}, card},
      {"characters matched run by run, one row of a tall picture", kTall, {{260, loose}}, std::nullopt},
      {"a loosely read row agreed with by a row between those read first", kTall, {{260, loose}, {263, loose}}, card},
      {"a loosely read row and a clean row between those read first", kTall, {{262, loose}, {201, clean}}, card},
  };
  constexpr int kWidth = 2 * kQuiet * kModule + 30 * 11 * kModule;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(test.height), 255);
    for (const Placed& placed : test.rows) {
      const std::vector<std::uint8_t> row = drawn(placed.row, kWidth);
      std::copy(row.begin(), row.end(), picture.begin() + static_cast<std::ptrdiff_t>(placed.y) * kWidth);
    }
    EXPECT_EQ(read_barcode_rows_by_edges(picture, kWidth, test.height), test.read);
  }
}

TEST(Code128EdgeRows, PictureOfAnotherSizeReadsNothing) {
  const std::vector<std::uint8_t> pixels(100, 255);
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{10, 11}, {0, 100}, {-10, -10}, {100, 0}}) {
    EXPECT_EQ(read_barcode_rows_by_edges(pixels, width, height), std::nullopt) << width << "x" << height;
  }
}

}  // namespace
}  // namespace quill
