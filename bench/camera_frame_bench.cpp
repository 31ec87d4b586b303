// The core's frame reader over a 640 x 480 camera frame with no code in it, as most frames of a
// running camera are (fine grey texture, no edge direction standing out), beside its floor measured
// in the same run: the library alone reading the same frame's pixels once, for the same two
// symbologies, with the same thorough search. The reader's extra looks (each row's histogram
// threshold, evened light, the level barcode pictures, the frame turned, the negative) are its cost
// above that floor.
#include <benchmark/benchmark.h>
#include <vips/vips8>
#include <ZXing/ReadBarcode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "academic/frame_reader.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Frame {
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> png;
};

const Frame& textured_frame() {
  static const Frame frame = [] {
    if (VIPS_INIT("camera-frame-bench") != 0) {
      std::fputs("vips did not start\n", stderr);
      std::abort();
    }
    const auto noise = vips::VImage::option()->set("sigma", 40.0)->set("mean", 128.0);
    const vips::VImage texture =
        vips::VImage::gaussnoise(kWidth, kHeight, noise).gaussblur(1.0).cast(VIPS_FORMAT_UCHAR);
    Frame made;
    std::size_t size = 0;
    auto* memory = static_cast<std::uint8_t*>(texture.write_to_memory(&size));
    made.pixels.assign(memory, memory + size);
    g_free(memory);
    VipsBlob* blob = texture.pngsave_buffer();
    std::size_t length = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
    made.png.assign(bytes, bytes + length);
    vips_area_unref(VIPS_AREA(blob));
    return made;
  }();
  return frame;
}

void BM_LibraryAloneNoCodeFrame(benchmark::State& state) {
  const Frame& frame = textured_frame();
  const ZXing::ImageView view(frame.pixels.data(), kWidth, kHeight, ZXing::ImageFormat::Lum);
  const auto hints = ZXing::DecodeHints().setTryHarder(true).setTryRotate(true).setFormats(
      ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Code128);
  for (auto _ : state) {
    const ZXing::Result found = ZXing::ReadBarcode(view, hints);
    if (found.isValid()) state.SkipWithError("a code was found in a frame with none");
  }
}
BENCHMARK(BM_LibraryAloneNoCodeFrame)->Unit(benchmark::kMillisecond);

void BM_CoreReaderNoCodeFrame(benchmark::State& state) {
  const Frame& frame = textured_frame();
  for (auto _ : state) {
    const auto found = quill::read_card_code(std::span<const std::uint8_t>(frame.png));
    if (found) state.SkipWithError("a code was found in a frame with none");
  }
}
BENCHMARK(BM_CoreReaderNoCodeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
