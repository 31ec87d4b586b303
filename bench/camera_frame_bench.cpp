// The core's frame reader over a 640 x 480 camera frame with no code in it, as most frames of a
// running camera are (fine grey texture, no edge direction standing out), beside its floor measured
// in the same run: the library alone reading the same frame's pixels once, for the same two
// symbologies, with the same thorough search. The reader's extra looks (each row's histogram
// threshold, evened light, the level barcode pictures, the frame turned, the negative) are its cost
// above that floor.
#include <benchmark/benchmark.h>
#include <vips/vips8>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <span>
#include <utility>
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

// The made frames (tests/fixtures/camera-frames: QR corner squares tiled over a 1600 x 1250 frame
// at three sizes, in negative and turned, a card among them upright and turned, a sheet of thirty
// codes, noise at 1 and 2 px a dot at 1600 x 1250 and 1280 x 960), each read by the core and by the
// library alone, beside an empty frame of the same size, all in one run. The counters are each
// frame's cost over the empty frame's (`x_empty`) and over the library alone on the empty frame
// (`x_library`), and the worst and the median of them: the reader's bound is the worst frame's, a
// few empty frames.
struct MadeFrame {
  std::string name;
  std::vector<std::uint8_t> png;
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  std::size_t empty = 0;  // the empty frame of its size, in the list of empty frames
};

MadeFrame frame_of(std::string name, const vips::VImage& image, std::vector<std::uint8_t> png) {
  MadeFrame frame;
  frame.name = std::move(name);
  frame.png = std::move(png);
  const vips::VImage grey = image.colourspace(VIPS_INTERPRETATION_B_W).extract_band(0).cast(VIPS_FORMAT_UCHAR);
  std::size_t size = 0;
  auto* memory = static_cast<std::uint8_t*>(grey.write_to_memory(&size));
  frame.pixels.assign(memory, memory + size);
  g_free(memory);
  frame.width = grey.width();
  frame.height = grey.height();
  return frame;
}

struct MadeFrames {
  std::vector<MadeFrame> empty;
  std::vector<MadeFrame> frames;
};

MadeFrames made_frames() {
  textured_frame();  // starts vips
  MadeFrames made;
  for (const char* name : {"finders", "finders-3px", "finders-1px", "finders-negative", "finders-turned-30",
                           "finders-turned-30-at-80", "finders-with-card", "finders-with-card-turned-20", "sheet", "noise-1px", "noise-2px",
                           "noise-1px-1280x960", "noise-2px-1280x960",
                           // Several cards in view: every code the frame holds is read and weighed.
                           "cards-qr-three", "cards-mixed", "cards-code128-three"}) {
    const std::string path = std::string(QUILLSTEAD_SOURCE_DIR) + "/tests/fixtures/camera-frames/" + name + ".png";
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    MadeFrame frame = frame_of(name, vips::VImage::new_from_file(path.c_str()), std::move(png));
    const auto same_size = std::ranges::find_if(
        made.empty, [&](const MadeFrame& empty) { return empty.width == frame.width && empty.height == frame.height; });
    frame.empty = static_cast<std::size_t>(same_size - made.empty.begin());
    if (same_size == made.empty.end()) {
      const vips::VImage flat = (vips::VImage::black(frame.width, frame.height) + 128).cast(VIPS_FORMAT_UCHAR);
      VipsBlob* blob = flat.pngsave_buffer();
      std::size_t length = 0;
      const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
      made.empty.push_back(frame_of("empty", flat, {bytes, bytes + length}));
      vips_area_unref(VIPS_AREA(blob));
    }
    made.frames.push_back(std::move(frame));
  }
  return made;
}

template <typename Work>
double seconds_of(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MadeFramesAgainstTheEmptyFrame(benchmark::State& state) {
  static const MadeFrames made = made_frames();
  const std::vector<MadeFrame>& frames = made.frames;
  const auto hints = ZXing::DecodeHints().setTryHarder(true).setTryRotate(true).setFormats(
      ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Code128);
  const auto core = [&](const MadeFrame& frame) {
    return seconds_of([&] { benchmark::DoNotOptimize(quill::read_card_code(std::span<const std::uint8_t>(frame.png))); });
  };
  const auto library = [&](const MadeFrame& frame) {
    return seconds_of([&] {
      benchmark::DoNotOptimize(
          ZXing::ReadBarcode(ZXing::ImageView(frame.pixels.data(), frame.width, frame.height, ZXing::ImageFormat::Lum), hints));
    });
  };
  std::vector<std::vector<double>> over_empty(frames.size());
  std::vector<std::vector<double>> over_library(frames.size());
  std::vector<double> library_ratios(frames.size());
  bool first = true;
  for (auto _ : state) {
    // The empty frames' costs, the floors, each the fastest of three.
    std::vector<double> empty(made.empty.size(), std::numeric_limits<double>::infinity());
    std::vector<double> empty_library(made.empty.size(), std::numeric_limits<double>::infinity());
    for (std::size_t e = 0; e < made.empty.size(); ++e) {
      for (int i = 0; i < 3; ++i) {
        empty[e] = std::min(empty[e], core(made.empty[e]));
        empty_library[e] = std::min(empty_library[e], library(made.empty[e]));
      }
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const double seconds = core(frames[i]);
      over_empty[i].push_back(seconds / empty[frames[i].empty]);
      over_library[i].push_back(seconds / empty_library[frames[i].empty]);
      // The library alone takes seconds on the tiled frames (once is enough to show it) and hours
      // on those drawn finer, whose thousands of squares it weighs three by three: not measured.
      if (first && frames[i].name.starts_with("finders") && frames[i].name.find("px") == std::string::npos) {
        library_ratios[i] = library(frames[i]) / empty_library[frames[i].empty];
      }
    }
    first = false;
    for (std::size_t e = 0; e < made.empty.size(); ++e) {
      const std::string size = std::to_string(made.empty[e].width) + "x" + std::to_string(made.empty[e].height);
      state.counters["empty_" + size + "_core_ms"] = empty[e] * 1000;
      state.counters["empty_" + size + "_library_ms"] = empty_library[e] * 1000;
    }
  }
  std::vector<double> medians;
  double worst = 0;
  double worst_library = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::ranges::sort(over_empty[i]);
    std::ranges::sort(over_library[i]);
    const double ratio = over_empty[i][over_empty[i].size() / 2];
    state.counters[frames[i].name + "_x_empty"] = ratio;
    if (library_ratios[i] > 0) state.counters[frames[i].name + "_library_alone_x_empty"] = library_ratios[i];
    medians.push_back(ratio);
    worst = std::max(worst, ratio);
    worst_library = std::max(worst_library, over_library[i][over_library[i].size() / 2]);
  }
  std::ranges::sort(medians);
  state.counters["worst_x_empty"] = worst;
  state.counters["median_x_empty"] = medians[medians.size() / 2];
  state.counters["worst_x_library"] = worst_library;
}
BENCHMARK(BM_MadeFramesAgainstTheEmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shared photographs (tests/fixtures/code-photos), each read by the core (the faster of two)
// beside an empty frame of its size (the fastest of three) and beside the library alone on the
// photograph, in one run: the worst and the median of each ratio, and the five photographs that
// cost the most against their empty frame (the label). A photograph read by a late look pays for
// every look before it; on a loaded machine one reading alone may be slowed several times over.
void BM_SharedPhotographsAgainstTheEmptyFrame(benchmark::State& state) {
  static const std::vector<MadeFrame> photos = [] {
    textured_frame();  // starts vips
    std::vector<std::filesystem::path> paths;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUILLSTEAD_SOURCE_DIR) + "/tests/fixtures/code-photos")) {
      if (entry.path().extension() == ".png") paths.push_back(entry.path());
    }
    std::ranges::sort(paths);
    std::vector<MadeFrame> made;
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      made.push_back(frame_of(path.stem().string(), vips::VImage::new_from_file(path.c_str()), std::move(png)));
    }
    return made;
  }();
  const auto hints = ZXing::DecodeHints().setTryHarder(true).setTryRotate(true).setFormats(
      ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Code128);
  std::vector<double> over_empty;
  std::vector<double> over_library;
  std::vector<std::pair<double, std::string>> costliest;
  for (auto _ : state) {
    over_empty.clear();
    over_library.clear();
    costliest.clear();
    for (const MadeFrame& photo : photos) {
      const vips::VImage flat = (vips::VImage::black(photo.width, photo.height) + 128).cast(VIPS_FORMAT_UCHAR);
      VipsBlob* blob = flat.pngsave_buffer();
      std::size_t length = 0;
      const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
      const std::vector<std::uint8_t> empty(bytes, bytes + length);
      vips_area_unref(VIPS_AREA(blob));
      double empty_seconds = std::numeric_limits<double>::infinity();
      for (int i = 0; i < 3; ++i) {
        empty_seconds = std::min(empty_seconds, seconds_of([&] {
          benchmark::DoNotOptimize(quill::read_card_code(std::span<const std::uint8_t>(empty)));
        }));
      }
      double core = std::numeric_limits<double>::infinity();
      for (int i = 0; i < 2; ++i) {
        core = std::min(core, seconds_of([&] {
          benchmark::DoNotOptimize(quill::read_card_code(std::span<const std::uint8_t>(photo.png)));
        }));
      }
      const double library = seconds_of([&] {
        benchmark::DoNotOptimize(ZXing::ReadBarcode(
            ZXing::ImageView(photo.pixels.data(), photo.width, photo.height, ZXing::ImageFormat::Lum), hints));
      });
      over_empty.push_back(core / empty_seconds);
      over_library.push_back(core / library);
      costliest.emplace_back(over_empty.back(), photo.name);
    }
  }
  std::ranges::sort(over_empty);
  std::ranges::sort(over_library);
  state.counters["photographs"] = static_cast<double>(photos.size());
  state.counters["worst_x_empty"] = over_empty.back();
  state.counters["median_x_empty"] = over_empty[over_empty.size() / 2];
  state.counters["worst_x_library"] = over_library.back();
  state.counters["median_x_library"] = over_library[over_library.size() / 2];
  std::ranges::sort(costliest, std::greater<>());
  std::string label = "worst:";
  for (std::size_t i = 0; i < std::min<std::size_t>(5, costliest.size()); ++i) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, " %.1f", costliest[i].first);
    label += " " + costliest[i].second + ratio;
  }
  state.SetLabel(label);
}
BENCHMARK(BM_SharedPhotographsAgainstTheEmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
