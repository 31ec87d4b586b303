// The frame reader over made frames that hold look-alikes of a QR code's corner squares (tiled over
// the whole frame, with a card among them, a sheet of codes): each read as its code or as no code,
// none of them costing the reader more than a few empty frames of its size. The library weighs
// every triple of the finder-like patterns a picture shows; the reader hands it no picture that
// shows more than the shared table's limit, and looks for a code among them window by window.
// And the rule for a code's text that the page's reader keeps too: a binary code is no code.
#include <gtest/gtest.h>
#include <vips/vips8>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "academic/code_search.h"
#include "academic/frame_reader.h"
#include "academic/camera_reader_table.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

const fs::path kFrames = fs::path(QUILLSTEAD_SOURCE_DIR) / "tests/fixtures/camera-frames";
constexpr std::string_view kNoCode = "SCAN_NOT_FOUND: No readable QR or barcode in the frame.";

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Reading {
  std::expected<std::string, std::string> text;
  SearchTally tally;
};

Reading read(const std::vector<std::uint8_t>& png) {
  Reading reading;
  reading.text = read_card_code(png, &reading.tally);
  return reading;
}

// A flat grey frame of the given size, as a PNG: the empty frame a frame's work is held to.
std::vector<std::uint8_t> empty_png(int width, int height) {
  const vips::VImage flat = (vips::VImage::black(width, height) + 128).cast(VIPS_FORMAT_UCHAR);
  VipsBlob* blob = flat.pngsave_buffer();
  std::size_t length = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
  std::vector<std::uint8_t> png(bytes, bytes + length);
  vips_area_unref(VIPS_AREA(blob));
  return png;
}

// Frames of look-alike corners, of noise, and a card among them, each read as its code or as no
// code, searching no more than a few empty frames of its size: the reader runs under the
// repository lock, and no frame within the limits may hold it much longer than an empty one.
TEST(CameraFrames, NoFrameCostsMoreThanAFewEmptyFramesOfItsSize) {
  ASSERT_EQ(VIPS_INIT("camera-frames-test"), 0);
  struct Case {
    std::string file;
    std::optional<std::string> text;  // none: no code
  };
  const std::vector<Case> cases = {
      {"finders.png", std::nullopt},
      {"finders-3px.png", std::nullopt},
      {"finders-1px.png", std::nullopt},
      {"finders-negative.png", std::nullopt},
      {"finders-turned-30.png", std::nullopt},
      // Tiles turned so that their edges lead the frame as a barcode's would, but both ways.
      {"finders-turned-30-at-80.png", std::nullopt},
      {"finders-with-card.png", "6a2f9e006e14641358334566"},
      // A card turned among the squares: its code is larger than half a window among them, and is
      // found by its three corners of a size the squares are not.
      {"finders-with-card-turned-20.png", "6a2f9e006e14641358334566"},
      {"sheet.png", std::nullopt},  // a card's text, whichever of the thirty
      // Noise on the pixel grid leads a frame level or diagonally by its edges' share alone, and
      // shows finder-like patterns by the score: every look at a barcode turned level, and every
      // window, was taken for it.
      {"noise-1px.png", std::nullopt},
      {"noise-2px.png", std::nullopt},
      {"noise-1px-1280x960.png", std::nullopt},
      {"noise-2px-1280x960.png", std::nullopt},
  };
  std::map<std::pair<int, int>, Reading> empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> png = bytes_of(kFrames / c.file);
    const vips::VImage header = vips::VImage::new_from_buffer(png.data(), png.size(), "");
    const std::pair size{header.width(), header.height()};
    if (!empty.contains(size)) {
      empty[size] = read(empty_png(size.first, size.second));
      ASSERT_FALSE(empty[size].text.has_value());
    }
    const Reading reading = read(png);
    if (c.file == "sheet.png") {
      ASSERT_TRUE(reading.text.has_value()) << reading.text.error();
      EXPECT_TRUE(reading.text->starts_with("card-") && reading.text->ends_with("-6a2f9e006e1464")) << *reading.text;
    } else if (c.text) {
      ASSERT_TRUE(reading.text.has_value()) << reading.text.error();
      EXPECT_EQ(*reading.text, *c.text);
    } else {
      ASSERT_FALSE(reading.text.has_value()) << *reading.text;
      EXPECT_EQ(reading.text.error(), kNoCode);
    }
    // The library weighs every triple of a picture's finder-like patterns: hundreds of them cost
    // it seconds where a frame with none costs milliseconds.
    EXPECT_LE(reading.tally.most_finder_patterns, static_cast<std::size_t>(camera::kMostFinderPatternsPerSearch));
    EXPECT_LE(reading.tally.pixels, 3 * empty[size].tally.pixels);
  }
}

// The shared photographs (tests/fixtures/code-photos), each searching no more than a few empty
// frames of its size, counted in the pixels handed to the library (the same on every machine).
// A hard photograph passes every gate an empty frame does not (a QR code's corners, a barcode's
// leading edges) and pays for the looks behind them: a small code seen curved and tipped had its
// frame searched at twice its size, its evened light and its negative, each stretched back eight
// ways, before the look at its corners read it (12 to 14 empty frames), and a dense code tipped
// back was read piece by piece only after its whole code had been placed thousands of times (33).
// The costliest now are barcodes turned 45 degrees, whose frame and negative are each searched
// turned level before a look at a quarter of the pixels or at the light around each bar reads
// them: four to five and a half.
TEST(CameraFrames, NoSharedPhotographSearchesMoreThanSixEmptyFramesOfItsSize) {
  ASSERT_EQ(VIPS_INIT("camera-frames-test"), 0);
  constexpr std::uint64_t kEmptyFrames = 6;
  std::map<std::pair<int, int>, Reading> empty;
  for (const auto& entry : fs::directory_iterator(fs::path(QUILLSTEAD_SOURCE_DIR) / "tests/fixtures/code-photos")) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<std::uint8_t> png = bytes_of(entry.path());
    const vips::VImage header = vips::VImage::new_from_buffer(png.data(), png.size(), "");
    const std::pair size{header.width(), header.height()};
    if (!empty.contains(size)) empty[size] = read(empty_png(size.first, size.second));
    EXPECT_LE(read(png).tally.pixels, kEmptyFrames * empty[size].tally.pixels);
  }
}

// A QR code of `text` drawn as a PNG, its bytes written in `encoding`.
std::vector<std::uint8_t> qr_png(const std::wstring& text, ZXing::CharacterSet encoding) {
  const ZXing::BitMatrix matrix =
      ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setEncoding(encoding).setMargin(4).encode(text, 400, 400);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(matrix.width()) * matrix.height());
  for (int y = 0; y < matrix.height(); ++y) {
    for (int x = 0; x < matrix.width(); ++x) {
      pixels[static_cast<std::size_t>(y) * matrix.width() + x] = matrix.get(x, y) ? 0 : 255;
    }
  }
  const vips::VImage image =
      vips::VImage::new_from_memory(pixels.data(), pixels.size(), matrix.width(), matrix.height(), 1, VIPS_FORMAT_UCHAR);
  VipsBlob* blob = image.pngsave_buffer();
  std::size_t length = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
  std::vector<std::uint8_t> png(bytes, bytes + length);
  vips_area_unref(VIPS_AREA(blob));
  return png;
}

TEST(CameraFrames, ACodeIsReadAsUtf8AndABinaryCodeAsNoCode) {
  ASSERT_EQ(VIPS_INIT("camera-frames-test"), 0);
  // ASCII, as every card code is.
  const auto card = read_card_code(qr_png(L"6A2F9E006E14641358334566", ZXing::CharacterSet::ISO8859_1));
  ASSERT_TRUE(card.has_value()) << card.error();
  EXPECT_EQ(*card, "6A2F9E006E14641358334566");
  // Text beyond ASCII written as UTF-8 reads as that text.
  const auto accented = read_card_code(qr_png(L"caf\u00e9 \u0dc3", ZXing::CharacterSet::UTF8));
  ASSERT_TRUE(accented.has_value()) << accented.error();
  EXPECT_EQ(*accented, "caf\xc3\xa9 \xe0\xb7\x83");
  // Latin-1 bytes that are no UTF-8 read as Latin-1, as both libraries guess them.
  const auto latin = read_card_code(qr_png(L"\u00e9t\u00e9-\u00ff", ZXing::CharacterSet::ISO8859_1));
  ASSERT_TRUE(latin.has_value()) << latin.error();
  EXPECT_EQ(*latin, "\xc3\xa9t\xc3\xa9-\xc3\xbf");
  // Bytes of no character set (0x80 and 0x9F are neither UTF-8, Shift_JIS nor printable Latin-1):
  // no text, where this reader took them as Latin-1 and the page's as replacement characters.
  const auto binary = read_card_code(qr_png(L"\u0080\u009f\u0001binary\u00a0", ZXing::CharacterSet::ISO8859_1));
  ASSERT_FALSE(binary.has_value()) << *binary;
  EXPECT_EQ(binary.error(), kNoCode);
}

// Several cards in view, as a queue at the door holds them out: the card read is the one nearest
// the frame's middle, whichever the library happens to find first, so that the core checks in the
// student whose card the page read in the same frame (the page's tests hold it to the same
// answers). Each frame costs no more than a few empty frames of its size.
TEST(CameraFrames, WithSeveralCardsInViewTheOneNearestTheMiddleIsRead) {
  ASSERT_EQ(VIPS_INIT("camera-frames-test"), 0);
  const std::string a = "6A2F9E006E14641358334566", b = "752303459B02B6790DEA099D", c = "574E28BCF093947ACE68BF0A";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cards-qr-two-off-centre.png", b},
      {"cards-qr-two-centred.png", b},
      {"cards-qr-three.png", b},
      {"cards-qr-three-turned-15.png", b},
      // The nearest is the smallest in view.
      {"cards-qr-three-smaller-in-middle.png", b},
      {"cards-qr-one-larger-turned-20.png", "752303459b02b6790dea099d"},
      // As near as each other: the larger, then the smaller text.
      {"cards-qr-two-as-near-larger.png", b},
      {"cards-qr-two-as-near.png", c},
      // Its neighbour's card twice, one copy at each side.
      {"cards-qr-same-twice.png", a},
      {"cards-code128-two-stacked.png", b},
      {"cards-code128-three.png", b},
      {"cards-mixed.png", b},
      // Barcodes turned: the plain search reads neither, and the code the looks read first stands,
      // on both sides.
      {"cards-code128-two-stacked-turned-8.png", a},
      // One barcode card held a little turned either way, as a student holds it out.
      {"cards-code128-one.png", b},
      {"cards-code128-one-turned5.png", b},
      {"cards-code128-one-turned-5.png", b},
      {"cards-code128-one-turned10.png", b},
      {"cards-code128-one-turned-10.png", b},
      {"cards-code128-one-turned12.png", b},
      {"cards-code128-one-turned-12.png", b},
      {"cards-code128-one-turned15.png", b},
      {"cards-code128-one-turned-15.png", b},
      {"cards-code128-one-turned20.png", b},
      {"cards-code128-one-turned-20.png", b},
      {"cards-code128-one-turned30.png", b},
      {"cards-code128-one-turned-30.png", b},
  };
  const Reading empty = read(empty_png(1280, 720));
  for (const auto& [file, text] : cases) {
    SCOPED_TRACE(file);
    const Reading reading = read(bytes_of(kFrames / file));
    ASSERT_TRUE(reading.text.has_value()) << reading.text.error();
    EXPECT_EQ(*reading.text, text);
    EXPECT_LE(reading.tally.pixels, 3 * empty.tally.pixels);
  }
}

}  // namespace
}  // namespace quill
