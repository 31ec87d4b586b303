// The QR reader that works from a code's corners, on codes drawn as a camera sees a card tipped
// away from it or turned in the hand (each corner where perspective puts it, the edges blended as
// a lens blends them), and on frames that hold no code.
#include "academic/qr_corners.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace quill {
namespace {

using Point = std::array<double, 2>;

constexpr int kWidth = 480;
constexpr int kHeight = 480;
constexpr std::uint8_t kDesk = 125;
constexpr std::uint8_t kPaper = 225;
constexpr std::uint8_t kInk = 35;

// The 3 x 3 matrix of the projective map from the unit square onto `quad` (clockwise from the
// corner the square's origin goes to), and its inverse.
using Matrix = std::array<double, 9>;

Matrix square_to(const std::array<Point, 4>& quad) {
  const auto [x0, y0] = quad[0];
  const auto [x1, y1] = quad[1];
  const auto [x2, y2] = quad[2];
  const auto [x3, y3] = quad[3];
  const double dx3 = x0 - x1 + x2 - x3;
  const double dy3 = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2;
  const double dx2 = x3 - x2;
  const double dy1 = y1 - y2;
  const double dy2 = y3 - y2;
  const double denominator = dx1 * dy2 - dx2 * dy1;
  const double g = (dx3 * dy2 - dx2 * dy3) / denominator;
  const double h = (dx1 * dy3 - dx3 * dy1) / denominator;
  return {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1};
}

Matrix inverse(const Matrix& m) {
  return {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
          m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
          m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
}

Point apply(const Matrix& m, double x, double y) {
  const double z = m[6] * x + m[7] * y + m[8];
  return {(m[0] * x + m[1] * y + m[2]) / z, (m[3] * x + m[4] * y + m[5]) / z};
}

// The modules of a QR code of `text` (true dark), one a cell, no quiet zone.
ZXing::BitMatrix code_of(const std::string& text) {
  return ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(text, 0, 0);
}

// A frame of a desk with a card on it whose code sits inside a quiet zone of four modules of paper,
// `to_card` taking each point of the frame to the card (its corners at 0 and 1 across and down, or
// off the card outside that): each pixel the mean of 4 x 4 points across it.
template <typename ToCard>
std::vector<std::uint8_t> frame_of(const ZXing::BitMatrix& code, ToCard to_card) {
  const int modules = code.width();
  const double side = modules + 8.0;
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int sum = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const auto [u, v] = to_card(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          int level = kDesk;
          if (u >= 0 && u < 1 && v >= 0 && v < 1) {
            const int mx = static_cast<int>(std::floor(u * side)) - 4;
            const int my = static_cast<int>(std::floor(v * side)) - 4;
            const bool dark = mx >= 0 && my >= 0 && mx < modules && my < modules && code.get(mx, my);
            level = dark ? kInk : kPaper;
          }
          sum += level;
        }
      }
      frame[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>((sum + 8) / 16);
    }
  }
  return frame;
}

// The card seen with its corners at `corners`, as a flat card in perspective is.
std::vector<std::uint8_t> frame_of(const ZXing::BitMatrix& code, const std::array<Point, 4>& corners) {
  const Matrix to_card = inverse(square_to(corners));
  return frame_of(code, [&](double x, double y) { return apply(to_card, x, y); });
}

// `quad` turned by `degrees` about the frame's middle.
std::array<Point, 4> turned(std::array<Point, 4> quad, double degrees) {
  const double angle = degrees * std::numbers::pi / 180;
  for (auto& [x, y] : quad) {
    const double dx = x - kWidth / 2.0;
    const double dy = y - kHeight / 2.0;
    x = kWidth / 2.0 + dx * std::cos(angle) - dy * std::sin(angle);
    y = kHeight / 2.0 + dx * std::sin(angle) + dy * std::cos(angle);
  }
  return quad;
}

struct TippedCase {
  const char* name;
  std::string text;
  std::array<Point, 4> corners;  // top left, top right, bottom right, bottom left of the card
};

const std::string kShort = "6a2f9e006e14641358334566";
// Long enough for a code of 45 modules or more, which names its size in blocks of its own.
const std::string kLong =
    "https://example.org/institute/students/2026/0042?card=6a2f9e006e14641358334566&term=autumn&group=B"
    "&hall=north-wing&seat=17&note=held-at-the-desk";

TEST(QrCorners, ReadsCodesSeenInPerspectiveOrTurned) {
  const std::vector<TippedCase> cases = {
      // Its top edge 60% as long as its bottom one, and shortened top to bottom: a card tipped
      // far away from the camera.
      {"tipped away", kShort, {{{150, 110}, {330, 110}, {390, 370}, {90, 370}}}},
      // Its left edge 65% as long as its right one.
      {"tipped sideways", kShort, {{{80, 120}, {400, 50}, {400, 430}, {80, 360}}}},
      {"tipped away and turned 25 degrees", kShort, turned({{{160, 120}, {320, 120}, {380, 360}, {100, 360}}}, 25)},
      {"tipped towards the camera, turned -40 degrees", kShort,
       turned({{{100, 110}, {380, 110}, {330, 350}, {150, 350}}}, -40)},
      {"a large code tipped away", kLong, {{{110, 60}, {370, 60}, {460, 420}, {20, 420}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto code = code_of(c.text);
    if (c.text == kLong) {
      ASSERT_GE(code.width(), 45);
    }
    const auto frame = frame_of(code, c.corners);
    const auto text = read_qr_by_corners(frame, kWidth, kHeight);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
}

// A card whose rows of modules sag into arcs, as paper curving away from the camera shows them:
// each column of it drawn `sag` pixels lower at the card's middle than at its edges, the card
// 400 pixels a side and turned by `degrees`. No one perspective maps such a code: taken through its
// corners, it places the modules of its middle a module or more off.
auto sagging(double sag, double degrees) {
  return [sag, degrees](double x, double y) {
    const double angle = -degrees * std::numbers::pi / 180;
    const double dx = x - kWidth / 2.0;
    const double dy = y - kHeight / 2.0;
    const double upright_x = kWidth / 2.0 + dx * std::cos(angle) - dy * std::sin(angle);
    const double upright_y = kHeight / 2.0 + dx * std::sin(angle) + dy * std::cos(angle);
    const double u = (upright_x - 40) / 400;
    return Point{u, (upright_y - 40 - sag * std::sin(std::numbers::pi * u)) / 400};
  };
}

TEST(QrCorners, ReadsLargeCodesOnCurvedPaper) {
  struct Curved {
    const char* name;
    double sag;
    double degrees;
  };
  const std::vector<Curved> cases = {
      {"sagging two modules", 15, 0},
      {"sagging three modules, turned 15 degrees", 20, 15},
      {"sagging three modules, turned -20 degrees", 20, -20},
  };
  const auto code = code_of(kLong);
  ASSERT_GE(code.width(), 45);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = frame_of(code, sagging(c.sag, c.degrees));
    // The reader of large codes alone reads them too, at a few samplings.
    for (const auto read : {read_qr_by_corners, read_large_qr_by_corners}) {
      const auto text = read(frame, kWidth, kHeight);
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(*text, kLong);
    }
  }
}

// A deterministic grain, as a textured desk or sensor noise gives.
std::vector<std::uint8_t> grain(std::uint32_t seed, int spread) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
  for (auto& level : frame) {
    seed = seed * 1664525U + 1013904223U;
    level = static_cast<std::uint8_t>(128 - spread + static_cast<int>((seed >> 24) % static_cast<std::uint32_t>(2 * spread + 1)));
  }
  return frame;
}

// Three finder patterns in a code's places with blank paper between: corners but no code.
std::vector<std::uint8_t> corners_without_code() {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight, kPaper);
  constexpr int kModule = 8;
  for (const auto& [left, top] : {std::pair{100, 100}, std::pair{100 + 22 * kModule, 100}, std::pair{100, 100 + 22 * kModule}}) {
    for (int y = 0; y < 7 * kModule; ++y) {
      for (int x = 0; x < 7 * kModule; ++x) {
        const int ring = std::max(std::abs(x / kModule - 3), std::abs(y / kModule - 3));
        if (ring != 2) frame[static_cast<std::size_t>(top + y) * kWidth + left + x] = kInk;
      }
    }
  }
  return frame;
}

TEST(QrCorners, FindsNothingWhereNoCodeIs) {
  struct Empty {
    const char* name;
    std::vector<std::uint8_t> frame;
  };
  const std::vector<Empty> cases = {
      {"blank paper", std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight, kPaper)},
      {"fine grain", grain(7, 40)},
      {"coarse grain", grain(99, 120)},
      {"three corners with no code between", corners_without_code()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(read_qr_by_corners(c.frame, kWidth, kHeight).has_value());
    EXPECT_FALSE(read_large_qr_by_corners(c.frame, kWidth, kHeight).has_value());
  }
}

TEST(QrCorners, CutsInkFromPaperUnderLightThatFallsOffAcrossThePicture) {
  // Bars 6 pixels wide every 12, under light falling from full on the left to a third on the
  // right: one threshold for the whole row would take the dim paper on the right for ink.
  constexpr int kSide = 96;
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double light = 1.0 - 2.0 / 3.0 * x / (kSide - 1);
      const bool bar = x % 12 < 6;
      picture[static_cast<std::size_t>(y) * kSide + x] = static_cast<std::uint8_t>((bar ? kInk : kPaper) * light);
    }
  }
  const auto cut = cut_by_light_around(picture, kSide, kSide);
  ASSERT_EQ(cut.size(), picture.size());
  for (int y = 0; y < kSide; y += 8) {
    for (int x = 0; x < kSide; ++x) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      // The pixels at a bar's edges are left to either side.
      if (x % 6 == 0 || x % 6 == 5) continue;
      EXPECT_EQ(cut[static_cast<std::size_t>(y) * kSide + x], x % 12 < 6 ? 0 : 255);
    }
  }
}

TEST(QrCorners, RefusesPicturesWhoseSizeDoesNotMatchTheirPixels) {
  const std::vector<std::uint8_t> pixels(100, kPaper);
  struct Size {
    int width;
    int height;
  };
  for (const auto& [width, height] : {Size{0, 0}, Size{10, 0}, Size{-10, -10}, Size{11, 10}, Size{9, 10}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    EXPECT_FALSE(read_qr_by_corners(pixels, width, height).has_value());
    EXPECT_FALSE(read_large_qr_by_corners(pixels, width, height).has_value());
    EXPECT_FALSE(shows_qr_corners(pixels, width, height));
    EXPECT_TRUE(cut_by_light_around(pixels, width, height).empty());
  }
}

}  // namespace
}  // namespace quill
