#include "academic/frame_reader.h"

#include <ZXing/ReadBarcode.h>
#include <glib.h>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <vector>

#include "academic/code_search.h"
#include "academic/qr_corners.h"
#include "platform/base64.h"
#include "uploads/image_check.h"

namespace quill {
namespace {

// The decoding limit applied to every frame, as for any picture from outside.
constexpr std::uint64_t kFrameDecodeMemoryLimit = 512ULL * 1024 * 1024;

enum class FrameKind { Png, Jpeg, Webp, Unknown };

FrameKind recognise(std::span<const std::uint8_t> bytes) {
  const auto starts = [&](std::initializer_list<int> pattern) {
    if (bytes.size() < pattern.size()) return false;
    std::size_t at = 0;
    for (int expected : pattern) {
      if (expected >= 0 && bytes[at] != static_cast<std::uint8_t>(expected)) return false;
      ++at;
    }
    return true;
  };
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return FrameKind::Png;
  if (starts({0xFF, 0xD8, 0xFF})) return FrameKind::Jpeg;
  if (starts({'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P'})) return FrameKind::Webp;
  return FrameKind::Unknown;
}


struct BlobUnref {
  void operator()(VipsBlob* blob) const noexcept { vips_area_unref(VIPS_AREA(blob)); }
};

// Reads the header only; the pixels are decoded once the size checks have passed.
std::optional<vips::VImage> open_decoder(FrameKind kind, std::span<const std::uint8_t> bytes) {
  std::unique_ptr<VipsBlob, BlobUnref> blob(vips_blob_new(nullptr, bytes.data(), bytes.size()));
  try {
    auto options = vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
    switch (kind) {
      case FrameKind::Png:
        return vips::VImage::pngload_buffer(blob.get(), options);
      case FrameKind::Jpeg:
        return vips::VImage::jpegload_buffer(blob.get(), options);
      case FrameKind::Webp:
        return vips::VImage::webpload_buffer(blob.get(), options);
      case FrameKind::Unknown:
        break;
    }
  } catch (const vips::VError&) {
    vips_error_clear();
  }
  return std::nullopt;
}

// How a colour picture's luminance is weighed.
enum class Weighing {
  // From linear light, as colour science weighs it.
  LinearLight,
  // From the sRGB levels as they are stored, 0.299 red, 0.587 green and 0.114 blue, as the page's
  // camera reader weighs a frame. A cyan or blue ink comes out darker than from linear light.
  AsStored,
};

// One byte of luminance per pixel, transparent parts shown over white as a printed card would be.
std::optional<std::vector<std::uint8_t>> luminance(const vips::VImage& header, Weighing weighing) {
  try {
    vips::VImage image = header;
    if (image.has_alpha()) {
      image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{255.0}));
    }
    const bool as_stored = weighing == Weighing::AsStored &&
                           (image.bands() >= 3 || image.interpretation() == VIPS_INTERPRETATION_CMYK);
    image = image.colourspace(as_stored ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W);
    if (!as_stored && image.bands() > 1) image = image.extract_band(0);
    // Sixteen-bit pictures keep their range through the conversion; bring them to eight bits.
    if (image.format() == VIPS_FORMAT_USHORT) image = image / 256.0;
    image = image.cast(VIPS_FORMAT_UCHAR);
    if (as_stored && image.bands() < 3) return std::nullopt;
    const int bands = image.bands();
    std::size_t length = 0;
    void* memory = image.write_to_memory(&length);
    const std::unique_ptr<void, decltype(&g_free)> owned(memory, &g_free);
    const auto* levels = static_cast<const std::uint8_t*>(memory);
    const std::size_t count = static_cast<std::size_t>(header.width()) * static_cast<std::size_t>(header.height());
    if (length != count * static_cast<std::size_t>(bands)) return std::nullopt;
    if (!as_stored) return std::vector<std::uint8_t>(levels, levels + count);
    std::vector<std::uint8_t> pixels(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* pixel = levels + i * static_cast<std::size_t>(bands);
      pixels[i] = static_cast<std::uint8_t>((306 * pixel[0] + 601 * pixel[1] + 117 * pixel[2] + 0x200) >> 10);
    }
    return pixels;
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

// A grey picture, one byte a pixel, as the reader takes it. The looks below make each new picture
// row by row, without full-size intermediate pictures: fresh memory for those cost more than the
// arithmetic.
struct Picture {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// The symbologies a card carries. The reader is never asked for others: besides costing time on
// every frame, its DataBar readers abort the whole process on some photographs of grocery labels.
constexpr auto kCardFormats = ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Code128;

// One search of one picture. A failure inside the reader is no code in this picture, never the end
// of the check-in.
ZXing::Result read_view(const ZXing::ImageView& view, const ZXing::DecodeHints& hints) { return search(view, hints); }

ZXing::Result read_picture(const Picture& picture, const ZXing::DecodeHints& hints) {
  return read_view(ZXing::ImageView(picture.pixels.data(), picture.width, picture.height, ZXing::ImageFormat::Lum),
                   hints);
}

// A barcode searched along every row of a picture. The reader steps over rows in a picture more than
// 511 high (a step of a 256th of its height), and a card held turned and slanted may be level in
// only the few rows it skipped (the page's reader, stepping from other rows, read such cards); so a
// tall picture is read in bands low enough to be read row by row, which finds whatever either
// reader's rows find.
ZXing::Result read_every_row(const Picture& picture, const ZXing::DecodeHints& hints) {
  constexpr int kBandRows = camera::kBarcodeBandRows;
  if (picture.height <= kBandRows) return read_picture(picture, hints);
  ZXing::Result found;
  for (int top = 0; top < picture.height && !found.isValid(); top += kBandRows) {
    const int rows = std::min(kBandRows, picture.height - top);
    const ZXing::ImageView band(picture.pixels.data() + static_cast<std::size_t>(top) * picture.width, picture.width,
                                rows, ZXing::ImageFormat::Lum);
    found = read_view(band, hints);
  }
  return found;
}

// A Gaussian blur along one direction of a small grid of values, the edges repeated outwards.
void blur_grid(std::vector<float>& grid, int width, int height, double sigma, bool along_rows) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> weights(static_cast<std::size_t>(2 * radius + 1));
  float total = 0;
  for (int i = -radius; i <= radius; ++i) {
    weights[static_cast<std::size_t>(i + radius)] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
    total += weights[static_cast<std::size_t>(i + radius)];
  }
  for (float& weight : weights) weight /= total;
  const std::vector<float> source = grid;
  const int lines = along_rows ? height : width;
  const int length = along_rows ? width : height;
  for (int line = 0; line < lines; ++line) {
    for (int at = 0; at < length; ++at) {
      float sum = 0;
      for (int i = -radius; i <= radius; ++i) {
        const int from = std::clamp(at + i, 0, length - 1);
        const int x = along_rows ? from : line;
        const int y = along_rows ? line : from;
        sum += weights[static_cast<std::size_t>(i + radius)] * source[static_cast<std::size_t>(y) * width + x];
      }
      const int x = along_rows ? at : line;
      const int y = along_rows ? line : at;
      grid[static_cast<std::size_t>(y) * width + x] = sum;
    }
  }
}

// The light falling on a picture: the mean brightness around each point, blurred over a span much
// wider than a bar, so that it follows the light and not the code. It is found on a grid of 8 x 8
// pixel cells and spread back smoothly, since light changes slowly.
class Light {
 public:
  explicit Light(const Picture& picture)
      : width_((picture.width + kCell - 1) / kCell), height_((picture.height + kCell - 1) / kCell) {
    cells_.assign(static_cast<std::size_t>(width_) * height_, 0.0F);
    std::vector<float> counts(cells_.size(), 0.0F);
    for (int y = 0; y < picture.height; ++y) {
      const std::uint8_t* row = &picture.pixels[static_cast<std::size_t>(y) * picture.width];
      float* cells = &cells_[static_cast<std::size_t>(y / kCell) * width_];
      float* cell_counts = &counts[static_cast<std::size_t>(y / kCell) * width_];
      for (int x = 0; x < picture.width; ++x) {
        cells[x / kCell] += row[x];
        cell_counts[x / kCell] += 1;
      }
    }
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] /= counts[i];
    const double sigma = std::max(4.0, std::max(picture.width, picture.height) / 40.0) / kCell;
    blur_grid(cells_, width_, height_, sigma, true);
    blur_grid(cells_, width_, height_, sigma, false);
  }

  // The light along the rows of a picture at its columns `columns` (in the picture's own pixels),
  // row by row. Each row is a blend of two rows of cells spread along the columns; those spreads
  // are kept while the rows go by, as a cell is eight rows high.
  class Rows {
   public:
    Rows(const Light& light, const std::vector<float>& columns) : light_(light) {
      left_.resize(columns.size());
      right_.resize(columns.size());
      beyond_.resize(columns.size());
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const float across = grid_position(columns[i], light.width_);
        left_[i] = static_cast<int>(across);
        right_[i] = std::min(left_[i] + 1, light.width_ - 1);
        beyond_[i] = across - static_cast<float>(left_[i]);
      }
    }

    // The light along row `y`.
    const std::vector<float>& row(int y) {
      const float down = grid_position(static_cast<float>(y), light_.height_);
      const int top = static_cast<int>(down);
      const int bottom = std::min(top + 1, light_.height_ - 1);
      const float below = down - static_cast<float>(top);
      spread(top, top_row_, top_);
      spread(bottom, bottom_row_, bottom_);
      out_.resize(left_.size());
      for (std::size_t i = 0; i < out_.size(); ++i) out_[i] = top_[i] * (1 - below) + bottom_[i] * below;
      return out_;
    }

   private:
    // Row `cells` of the grid spread along the columns, unless `spread` already holds it.
    void spread(int cells, int& held, std::vector<float>& spread) {
      if (held == cells) return;
      if (top_row_ == cells && &spread != &top_) {
        spread = top_;
      } else if (bottom_row_ == cells && &spread != &bottom_) {
        spread = bottom_;
      } else {
        const float* grid = &light_.cells_[static_cast<std::size_t>(cells) * light_.width_];
        spread.resize(left_.size());
        for (std::size_t i = 0; i < left_.size(); ++i) {
          spread[i] = grid[left_[i]] * (1 - beyond_[i]) + grid[right_[i]] * beyond_[i];
        }
      }
      held = cells;
    }

    const Light& light_;
    std::vector<int> left_;
    std::vector<int> right_;
    std::vector<float> beyond_;
    int top_row_ = -1;
    int bottom_row_ = -1;
    std::vector<float> top_;
    std::vector<float> bottom_;
    std::vector<float> out_;
  };

 private:
  static constexpr int kCell = camera::kLightCellPixels;
  static float grid_position(float pixel, int cells) {
    return std::clamp((pixel + 0.5F) / kCell - 0.5F, 0.0F, static_cast<float>(cells - 1));
  }
  int width_;
  int height_;
  std::vector<float> cells_;
};

// A level as a byte: each level divided by the light on it, so that bars and spaces keep their
// contrast where a lamp's light falls off along the card.
std::uint8_t under_even_light(float level, float light) {
  return static_cast<std::uint8_t>(std::clamp(level / (light + 1.0F) * 128.0F + 0.5F, 0.0F, 255.0F));
}

// The frame with its lighting evened out.
Picture evened_light(const Picture& frame) {
  const Light light(frame);
  std::vector<float> columns(static_cast<std::size_t>(frame.width));
  for (int x = 0; x < frame.width; ++x) columns[static_cast<std::size_t>(x)] = static_cast<float>(x);
  Picture out{std::vector<std::uint8_t>(frame.pixels.size()), frame.width, frame.height};
  Light::Rows light_rows(light, columns);
  for (int y = 0; y < frame.height; ++y) {
    const std::vector<float>& light_row = light_rows.row(y);
    const std::size_t start = static_cast<std::size_t>(y) * frame.width;
    for (int x = 0; x < frame.width; ++x) {
      const auto at = static_cast<std::size_t>(x);
      out.pixels[start + at] = under_even_light(frame.pixels[start + at], light_row[at]);
    }
  }
  return out;
}

// A barcode's bars seen as a camera sees them across a card: under two pixels a bar in a small
// frame, noisy where the light is dim. The barcode reader measures each row's bars in whole pixels,
// so the rows are widened (bars of one or two pixels lose their widths to rounding), each column
// averaged over nine rows, along the bars of a barcode held level, which keeps the bars' widths and
// takes out the sensor's noise, and the light evened out. Made at once for the frame and for its
// negative (a card printed light on dark), which share the sums and the light: the negative's
// level is the frame's subtracted from 255, and so is its light.
struct LevelPictures {
  Picture plain;
  Picture negative;
};

LevelPictures level_barcode_pictures(const Picture& frame) {
  constexpr int kRows = camera::kLevelBarcodeRows;
  const double factor = std::clamp(static_cast<double>(camera::kLongestFrameSide) / std::max(frame.width, frame.height), 1.0, 2.0);
  const int width = static_cast<int>(std::lround(frame.width * factor));
  // Each new column as a cubic curve (Catmull-Rom) through the four nearest old columns, which keeps
  // the edges between bars sharp.
  std::vector<std::array<int, 4>> taps(static_cast<std::size_t>(width));
  std::vector<std::array<float, 4>> weights(static_cast<std::size_t>(width));
  std::vector<float> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const auto at = static_cast<std::size_t>(x);
    const double source = (x + 0.5) / factor - 0.5;
    const int base = static_cast<int>(std::floor(source));
    const auto t = static_cast<float>(source - base);
    weights[at] = {((-t + 2) * t - 1) * t / 2, ((3 * t - 5) * t * t + 2) / 2, ((-3 * t + 4) * t + 1) * t / 2,
                   (t - 1) * t * t / 2};
    for (std::size_t i = 0; i < 4; ++i) taps[at][i] = std::clamp(base - 1 + static_cast<int>(i), 0, frame.width - 1);
    columns[at] = static_cast<float>(source);
  }
  const Light light(frame);
  Picture out{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * frame.height), width, frame.height};
  Picture negative_out{std::vector<std::uint8_t>(out.pixels.size()), width, frame.height};
  // The sum of the rows around the current one, kept as the rows go by.
  std::vector<float> sums(static_cast<std::size_t>(frame.width), 0.0F);
  const auto add_row = [&](int y, float sign) {
    const std::uint8_t* row = &frame.pixels[static_cast<std::size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) sums[static_cast<std::size_t>(x)] += sign * row[x];
  };
  int first = 0;
  int last = -1;
  Light::Rows light_rows(light, columns);
  for (int y = 0; y < frame.height; ++y) {
    while (last < std::min(frame.height - 1, y + kRows / 2)) add_row(++last, 1.0F);
    while (first < y - kRows / 2) add_row(first++, -1.0F);
    const auto count = static_cast<float>(last - first + 1);
    const std::vector<float>& light_row = light_rows.row(y);
    std::uint8_t* result = &out.pixels[static_cast<std::size_t>(y) * width];
    std::uint8_t* negative_result = &negative_out.pixels[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      const auto at = static_cast<std::size_t>(x);
      const auto& tap = taps[at];
      const auto& weight = weights[at];
      const float level = (weight[0] * sums[static_cast<std::size_t>(tap[0])] +
                           weight[1] * sums[static_cast<std::size_t>(tap[1])] +
                           weight[2] * sums[static_cast<std::size_t>(tap[2])] +
                           weight[3] * sums[static_cast<std::size_t>(tap[3])]) /
                          count;
      result[x] = under_even_light(level, light_row[at]);
      negative_result[x] = under_even_light(255.0F - level, 255.0F - light_row[at]);
    }
  }
  return {std::move(out), std::move(negative_out)};
}

// The direction across the edges that lead a picture, in degrees from the horizontal in [0, 180),
// and how far it stands out: the share of all edge strength within a bin either side of the peak
// (6 degrees in all).
struct EdgeDirection {
  double degrees = 0;
  double share = 0;
};

// A barcode's many parallel edges outweigh the card's outline and its printed text. Every second
// pixel of every second row is enough for the peak. A picture's negative has the same edges, each
// pointing the other way, so it leads in the same direction.
constexpr int kEdgeBinDegrees = camera::kEdgeBinDegrees;

EdgeDirection leading_edge_direction(const Picture& frame) {
  constexpr int kBinDegrees = kEdgeBinDegrees;
  std::array<double, 180 / kBinDegrees> bins{};
  double total = 0;
  const auto at = [&](int x, int y) {
    return static_cast<double>(frame.pixels[static_cast<std::size_t>(y) * frame.width + x]);
  };
  for (int y = 1; y + 1 < frame.height; y += 2) {
    for (int x = 1; x + 1 < frame.width; x += 2) {
      const double across = at(x + 1, y) - at(x - 1, y);
      const double down = at(x, y + 1) - at(x, y - 1);
      const double strength = std::hypot(across, down);
      if (strength < 24) continue;  // sensor noise, not an edge
      double degrees = std::atan2(down, across) * 180 / std::numbers::pi;
      if (degrees < 0) degrees += 180;
      bins[static_cast<std::size_t>(degrees / kBinDegrees) % bins.size()] += strength;
      total += strength;
    }
  }
  std::size_t peak = 0;
  double best = -1;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const double around = bins[(i + bins.size() - 1) % bins.size()] + 2 * bins[i] + bins[(i + 1) % bins.size()];
    if (around > best) {
      best = around;
      peak = i;
    }
  }
  const double near = bins[(peak + bins.size() - 1) % bins.size()] + bins[peak] + bins[(peak + 1) % bins.size()];
  return {(static_cast<double>(peak) + 0.5) * kBinDegrees, total > 0 ? near / total : 0.0};
}

// How much of a frame's edge strength must lie near its leading direction for the frame to be
// turned by that direction: a card's barcode puts a fifth or more there, even turned, blurred and
// noisy, while edges running every way (a frame with nothing in it: a room, a face, a desk's grain)
// put an eighth or less, and turning such a frame adds the costliest looks for nothing. The page's
// reader turns a frame under the same rule.
constexpr double kLeadingShare = camera::kLeadingEdgeShare;

// What the looks at a frame and at its negative share, each found once: the leading directions of
// the frame and of the frame turned a quarter, and the negative's level barcode pictures, made
// with the frame's own.
struct FrameWork {
  // The most corner squares of a QR code that the frame or its negative shows (see
  // qr_corners_turn), when not so many that they are a surface's grain.
  std::size_t corners = 0;
  // Whether the frame or its negative showed more corner squares than one code has.
  bool many_corners = false;
  // The fewest corner squares the frame or its negative showed.
  std::size_t fewest_corners = std::numeric_limits<std::size_t>::max();
  std::optional<EdgeDirection> upright;
  std::optional<EdgeDirection> quarter;
  std::optional<Picture> negative_level;
  std::optional<Picture> negative_quarter_level;
  // The finder-like patterns the frame and its negative show (see SearchScope).
  FinderPatternCounts finder_patterns;
  // Whether the frame or its negative shows more of them than the library's finder is given: a
  // tiled or printed pattern, or a sheet of codes, searched for a QR code window by window.
  [[nodiscard]] bool crowded() const {
    return std::max(finder_patterns.plain, finder_patterns.negative) >
           static_cast<std::size_t>(camera::kMostFinderPatternsPerSearch);
  }
};

// The level barcode picture of `picture`, or of its negative when `negative`: the first made with
// the second, which is kept in `kept` for the look at the negative.
Picture level_barcode_picture(const Picture& picture, bool negative, std::optional<Picture>& kept) {
  if (negative && kept) return std::move(*kept);
  LevelPictures made = level_barcode_pictures(picture);
  if (negative) return std::move(made.negative);
  kept = std::move(made.negative);
  return std::move(made.plain);
}

// The size of the picture that holds the frame turned by `degrees`. A long thin frame turned
// half-way needs a picture many times its own size, which no camera sends; such a frame is not
// turned, so one frame can never cost more than a few ordinary ones.
std::uint64_t turned_pixels(const Picture& frame, double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  const double cosine = std::abs(std::cos(radians));
  const double sine = std::abs(std::sin(radians));
  return static_cast<std::uint64_t>(std::ceil(frame.width * cosine + frame.height * sine)) *
         static_cast<std::uint64_t>(std::ceil(frame.width * sine + frame.height * cosine));
}

// The frame's light at a point between its pixels, blended from the four around it, written to
// `into`; left as it is where the point has no four pixels around it in the frame.
void blend_into(const Picture& frame, double source_x, double source_y, std::uint8_t& into) {
  const auto left = static_cast<int>(std::floor(source_x));
  const auto top = static_cast<int>(std::floor(source_y));
  if (left < 0 || top < 0 || left + 1 >= frame.width || top + 1 >= frame.height) return;
  const double across = source_x - left;
  const double down = source_y - top;
  const std::uint8_t* upper = &frame.pixels[static_cast<std::size_t>(top) * frame.width + left];
  const std::uint8_t* lower = upper + frame.width;
  const double value = (upper[0] * (1 - across) + upper[1] * across) * (1 - down) +
                       (lower[0] * (1 - across) + lower[1] * across) * down;
  into = static_cast<std::uint8_t>(value + 0.5);
}

// The frame turned so that a line at `degrees` from the horizontal lies level, in a picture large
// enough to hold all of it; the corners outside the frame are mid-grey.
Picture turned_level(const Picture& frame, double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  const double cosine = std::cos(radians);
  const double sine = std::sin(radians);
  const int width = static_cast<int>(std::ceil(std::abs(frame.width * cosine) + std::abs(frame.height * sine)));
  const int height = static_cast<int>(std::ceil(std::abs(frame.width * sine) + std::abs(frame.height * cosine)));
  Picture out{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 128), width, height};
  const double centre_x = frame.width / 2.0;
  const double centre_y = frame.height / 2.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double from_x = x + 0.5 - width / 2.0;
      const double from_y = y + 0.5 - height / 2.0;
      const double source_x = centre_x + from_x * cosine - from_y * sine - 0.5;
      const double source_y = centre_y + from_x * sine + from_y * cosine - 0.5;
      blend_into(frame, source_x, source_y, out.pixels[static_cast<std::size_t>(y) * width + x]);
    }
  }
  return out;
}

// The frame turned a quarter clockwise: every pixel moves, none is resampled.
Picture quarter_turn(const Picture& frame) {
  Picture out{std::vector<std::uint8_t>(frame.pixels.size()), frame.height, frame.width};
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* row = &frame.pixels[static_cast<std::size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      out.pixels[static_cast<std::size_t>(x) * frame.height + static_cast<std::size_t>(frame.height - 1 - y)] = row[x];
    }
  }
  return out;
}

// The frame at half its size, each pixel the mean of four. A code filling a small frame has modules
// and bars many pixels wide, drawn with soft edges and sensor noise; at half size the noise is
// averaged away and the edges are sharper. The page's reader read such frames (a label's barcode
// cut short by the frame's edge, a warped printed QR code) that the full-size looks missed.
Picture half_size(const Picture& frame) {
  const int width = frame.width / 2;
  const int height = frame.height / 2;
  Picture out{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height), width, height};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* upper = &frame.pixels[static_cast<std::size_t>(2 * y) * frame.width];
    const std::uint8_t* lower = upper + frame.width;
    std::uint8_t* row = &out.pixels[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      const int sum = upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1];
      row[x] = static_cast<std::uint8_t>((sum + 2) / 4);
    }
  }
  return out;
}

// The frame with its dark parts a pixel wider all round: each pixel the darkest of the nine around
// it. The reader takes a QR code's size from the width of its corner squares; where the ink of a
// print or scan came out thin (a thresholded scan of a dense code), those squares measure smaller
// than seven modules, and a code of the largest size then seems larger than any QR code can be and
// is passed over. Widened, they measure their true size; the modules' centres, where the code is
// sampled, keep their colours.
Picture dark_widened(const Picture& frame) {
  Picture out{std::vector<std::uint8_t>(frame.pixels.size()), frame.width, frame.height};
  // The darkest of three along each row, then of three such rows.
  std::vector<std::uint8_t> rows(frame.pixels.size());
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* row = &frame.pixels[static_cast<std::size_t>(y) * frame.width];
    std::uint8_t* result = &rows[static_cast<std::size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      result[x] = std::min({row[std::max(x - 1, 0)], row[x], row[std::min(x + 1, frame.width - 1)]});
    }
  }
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* above = &rows[static_cast<std::size_t>(std::max(y - 1, 0)) * frame.width];
    const std::uint8_t* here = &rows[static_cast<std::size_t>(y) * frame.width];
    const std::uint8_t* below = &rows[static_cast<std::size_t>(std::min(y + 1, frame.height - 1)) * frame.width];
    std::uint8_t* result = &out.pixels[static_cast<std::size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) result[x] = std::min({above[x], here[x], below[x]});
  }
  return out;
}

// Whether a picture shows the corners of one QR code: three to kMostCorners places where a row
// crosses a dark square in a light ring in a dark ring (runs of 1, 1, 3, 1, 1) and so does the
// column through its middle, each seen along at least two rows. Read on the picture with its light
// evened out, where paper lies above the middle level and ink below it. A frame with nothing in it
// shows none, and a grained or textured surface shows them by the score by chance; in neither are
// the looks that only a QR code needs taken. The answer is how far the code is turned, from the
// line between two of its corners, in degrees in [0, 90) (0 when they are placed too far from a
// code's shape to tell), or none when no code's corners show.
constexpr auto kMostCorners = static_cast<std::size_t>(camera::kMostCornersOfOneCode);

// Whether five runs, dark ring, light ring, centre, light ring, dark ring, have a QR code corner
// square's proportions 1:1:3:1:1, within half a module (the centre within a module).
bool finder_proportions(const std::array<int, 5>& runs) {
  const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  const float module = static_cast<float>(total) / 7.0F;
  const float slack = module / 2 + 0.5F;
  const std::array<float, 5> expected = {module, module, 3 * module, module, module};
  for (std::size_t j = 0; j < 5; ++j) {
    if (std::abs(static_cast<float>(runs[j]) - expected[j]) > (j == 2 ? 2 * slack : slack)) return false;
  }
  return true;
}

// Whether the column at `x` crosses a QR code's corner square through row `y` as that row does
// (`across` pixels from ring to ring): a real corner is square, while the chance patterns of a
// grained or textured surface seldom line up both ways.
bool column_crosses_corner(const Picture& evened, int x, int y, int across) {
  const auto dark = [&](int row) { return evened.pixels[static_cast<std::size_t>(row) * evened.width + x] < 128; };
  if (!dark(y)) return false;
  // The runs above and below the centre: centre, light ring, dark ring on either side.
  std::array<int, 5> runs{};  // dark ring above, light above, centre, light below, dark ring below
  int top = y;
  while (top > 0 && dark(top - 1)) --top;
  int bottom = y;
  while (bottom + 1 < evened.height && dark(bottom + 1)) ++bottom;
  runs[2] = bottom - top + 1;
  int at = top - 1;
  for (const auto& [index, want_dark] : {std::pair{1, false}, std::pair{0, true}}) {
    while (at >= 0 && dark(at) == want_dark && runs[static_cast<std::size_t>(index)] <= across) {
      ++runs[static_cast<std::size_t>(index)];
      --at;
    }
  }
  at = bottom + 1;
  for (const auto& [index, want_dark] : {std::pair{3, false}, std::pair{4, true}}) {
    while (at < evened.height && dark(at) == want_dark && runs[static_cast<std::size_t>(index)] <= across) {
      ++runs[static_cast<std::size_t>(index)];
      ++at;
    }
  }
  const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  if (2 * total < across || total > 2 * across) return false;
  return std::ranges::find(runs, 0) == runs.end() && finder_proportions(runs);
}

// How far a QR code's corners may lie from a right isosceles triangle: a code seen in perspective
// changes their shape a little.
constexpr double kCornerShapeLimit = camera::kCornerShapeLimit;

std::optional<double> qr_corners_turn(const Picture& evened, std::size_t& shown) {
  struct Corner {
    float x = 0;
    int last_row = 0;
    float size = 0;
    int rows = 0;
    double sum_x = 0;
    double sum_y = 0;
  };
  std::vector<Corner> corners;
  std::vector<int> runs;
  std::vector<int> starts;
  for (int y = 0; y < evened.height; y += 2) {
    const std::uint8_t* row = &evened.pixels[static_cast<std::size_t>(y) * evened.width];
    runs.clear();
    starts.clear();
    for (int x = 0; x < evened.width;) {
      const bool dark = row[x] < 128;
      int end = x + 1;
      while (end < evened.width && (row[end] < 128) == dark) ++end;
      if (dark || !runs.empty()) {
        runs.push_back(end - x);
        starts.push_back(x);
      }
      x = end;
    }
    // The runs alternate dark and light, starting dark.
    for (std::size_t i = 0; i + 5 <= runs.size(); i += 2) {
      const std::array<int, 5> five = {runs[i], runs[i + 1], runs[i + 2], runs[i + 3], runs[i + 4]};
      const int total = five[0] + five[1] + five[2] + five[3] + five[4];
      if (total < 7 || !finder_proportions(five)) continue;
      const float module = static_cast<float>(total) / 7.0F;
      const float centre = static_cast<float>(starts[i + 2]) + static_cast<float>(runs[i + 2]) / 2.0F;
      if (!column_crosses_corner(evened, static_cast<int>(centre), y, total)) continue;
      auto same = std::find_if(corners.begin(), corners.end(), [&](const Corner& corner) {
        return y - corner.last_row <= 4 && std::abs(corner.x - centre) <= 2 * module &&
               std::abs(corner.size - module) <= module / 2;
      });
      if (same == corners.end()) {
        corners.push_back({centre, y, module, 1, centre, static_cast<double>(y)});
      } else if (same->last_row != y) {
        same->x = centre;
        same->last_row = y;
        ++same->rows;
        same->sum_x += centre;
        same->sum_y += y;
      }
    }
  }
  std::vector<std::array<double, 2>> seen;
  for (const Corner& corner : corners) {
    if (corner.rows >= 2) seen.push_back({corner.sum_x / corner.rows, corner.sum_y / corner.rows});
  }
  shown = seen.size();
  if (seen.size() < 3 || seen.size() > kMostCorners) return std::nullopt;
  // The three placed most nearly as a code's corners are: a right angle between equal sides.
  double best = std::numeric_limits<double>::infinity();
  double degrees = 0;
  const auto squared = [](const std::array<double, 2>& a, const std::array<double, 2>& b) {
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    for (std::size_t j = 0; j < seen.size(); ++j) {
      for (std::size_t k = j + 1; k < seen.size(); ++k) {
        if (i == j || i == k) continue;
        // `i` at the right angle, `j` and `k` at the ends of its sides.
        const double side_j = squared(seen[i], seen[j]);
        const double side_k = squared(seen[i], seen[k]);
        const double across = squared(seen[j], seen[k]);
        if (across == 0) continue;
        const double error = (std::abs(across - 2 * side_j) + std::abs(across - 2 * side_k)) / across;
        if (error >= best) continue;
        best = error;
        degrees = std::atan2(seen[j][1] - seen[i][1], seen[j][0] - seen[i][0]) * 180 / std::numbers::pi;
      }
    }
  }
  // Corners too far out of shape to measure a turn by still show a code, seen in perspective.
  if (best > kCornerShapeLimit) return 0.0;
  return std::fmod(degrees + 360.0, 90.0);
}

// The frame as a card tipped towards or away from the camera would be seen square on. A QR code
// tipped so appears narrower along its far side, and the reader, which places the code's fourth
// corner where an untipped code has it, samples its modules from a shape the code does not fill.
// `narrow` is the side (0 top, 1 right, 2 bottom, 3 left) drawn narrower in the frame than its
// opposite side, by `narrowing` of the frame at each of its ends; the picture stretches it back. A
// tip of any size near that is levelled far enough for the reader, which allows for some
// perspective itself, so two sizes cover a card tipped a little and one tipped far.
Picture tipped_back(const Picture& frame, int narrow, double narrowing) {
  const double w = frame.width;
  const double h = frame.height;
  // Where the corners of the new picture (top left, top right, bottom right, bottom left) lie in
  // the frame.
  std::array<std::array<double, 2>, 4> quad = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
  switch (narrow) {
    case 0: quad[0][0] = narrowing * w; quad[1][0] = w - narrowing * w; break;
    case 1: quad[1][1] = narrowing * h; quad[2][1] = h - narrowing * h; break;
    case 2: quad[3][0] = narrowing * w; quad[2][0] = w - narrowing * w; break;
    default: quad[0][1] = narrowing * h; quad[3][1] = h - narrowing * h; break;
  }
  // The projective map from the unit square onto that quadrilateral.
  const double x0 = quad[0][0], y0 = quad[0][1], x1 = quad[1][0], y1 = quad[1][1];
  const double x2 = quad[2][0], y2 = quad[2][1], x3 = quad[3][0], y3 = quad[3][1];
  const double dx3 = x0 - x1 + x2 - x3;
  const double dy3 = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double denominator = dx1 * dy2 - dx2 * dy1;
  const double g = (dx3 * dy2 - dx2 * dy3) / denominator;
  const double hh = (dx1 * dy3 - dx3 * dy1) / denominator;
  const double a = x1 - x0 + g * x1, b = x3 - x0 + hh * x3, c = x0;
  const double d = y1 - y0 + g * y1, e = y3 - y0 + hh * y3, f = y0;
  Picture out{std::vector<std::uint8_t>(frame.pixels.size(), 128), frame.width, frame.height};
  for (int y = 0; y < frame.height; ++y) {
    const double v = (y + 0.5) / h;
    for (int x = 0; x < frame.width; ++x) {
      const double u = (x + 0.5) / w;
      const double z = g * u + hh * v + 1;
      const double source_x = (a * u + b * v + c) / z - 0.5;
      const double source_y = (d * u + e * v + f) / z - 0.5;
      blend_into(frame, source_x, source_y, out.pixels[static_cast<std::size_t>(y) * frame.width + x]);
    }
  }
  return out;
}

// The frame at twice its size, each new pixel blended from the four old ones nearest it. In a
// small frame a QR code's modules are a pixel or two wide, too few for the reader to find its
// corners once the code is turned or tipped: each corner square's rings blur into one. The page's
// reader found those; at twice the size the core's does as well.
Picture double_size(const Picture& frame) {
  const int width = frame.width * 2;
  const int height = frame.height * 2;
  Picture out{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height), width, height};
  for (int y = 0; y < height; ++y) {
    const double source_y = std::clamp((y + 0.5) / 2 - 0.5, 0.0, frame.height - 1.0);
    const int top = std::min(static_cast<int>(source_y), frame.height - 1);
    const int bottom = std::min(top + 1, frame.height - 1);
    const double down = source_y - top;
    const std::uint8_t* upper = &frame.pixels[static_cast<std::size_t>(top) * frame.width];
    const std::uint8_t* lower = &frame.pixels[static_cast<std::size_t>(bottom) * frame.width];
    std::uint8_t* row = &out.pixels[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      const double source_x = std::clamp((x + 0.5) / 2 - 0.5, 0.0, frame.width - 1.0);
      const int left = std::min(static_cast<int>(source_x), frame.width - 1);
      const int right = std::min(left + 1, frame.width - 1);
      const double across = source_x - left;
      const double value = (upper[left] * (1 - across) + upper[right] * across) * (1 - down) +
                           (lower[left] * (1 - across) + lower[right] * across) * down;
      row[x] = static_cast<std::uint8_t>(value + 0.5);
    }
  }
  return out;
}

// The largest side of a frame looked at twice its size: at most four times its pixels, which is
// no more than an ordinary camera frame's.
constexpr int kLargestSideDoubled = camera::kLargestSideDoubled;

// Code 128's characters by value (103 to 105 the start codes, 106 the stop code): each one's six
// runs in modules, bar first; the stop code has a seventh, its closing bar.
constexpr std::array<std::array<int, 7>, 107> kCode128Runs = {{
    {2, 1, 2, 2, 2, 2, 0},
    {2, 2, 2, 1, 2, 2, 0},
    {2, 2, 2, 2, 2, 1, 0},
    {1, 2, 1, 2, 2, 3, 0},
    {1, 2, 1, 3, 2, 2, 0},
    {1, 3, 1, 2, 2, 2, 0},
    {1, 2, 2, 2, 1, 3, 0},
    {1, 2, 2, 3, 1, 2, 0},
    {1, 3, 2, 2, 1, 2, 0},
    {2, 2, 1, 2, 1, 3, 0},
    {2, 2, 1, 3, 1, 2, 0},
    {2, 3, 1, 2, 1, 2, 0},
    {1, 1, 2, 2, 3, 2, 0},
    {1, 2, 2, 1, 3, 2, 0},
    {1, 2, 2, 2, 3, 1, 0},
    {1, 1, 3, 2, 2, 2, 0},
    {1, 2, 3, 1, 2, 2, 0},
    {1, 2, 3, 2, 2, 1, 0},
    {2, 2, 3, 2, 1, 1, 0},
    {2, 2, 1, 1, 3, 2, 0},
    {2, 2, 1, 2, 3, 1, 0},
    {2, 1, 3, 2, 1, 2, 0},
    {2, 2, 3, 1, 1, 2, 0},
    {3, 1, 2, 1, 3, 1, 0},
    {3, 1, 1, 2, 2, 2, 0},
    {3, 2, 1, 1, 2, 2, 0},
    {3, 2, 1, 2, 2, 1, 0},
    {3, 1, 2, 2, 1, 2, 0},
    {3, 2, 2, 1, 1, 2, 0},
    {3, 2, 2, 2, 1, 1, 0},
    {2, 1, 2, 1, 2, 3, 0},
    {2, 1, 2, 3, 2, 1, 0},
    {2, 3, 2, 1, 2, 1, 0},
    {1, 1, 1, 3, 2, 3, 0},
    {1, 3, 1, 1, 2, 3, 0},
    {1, 3, 1, 3, 2, 1, 0},
    {1, 1, 2, 3, 1, 3, 0},
    {1, 3, 2, 1, 1, 3, 0},
    {1, 3, 2, 3, 1, 1, 0},
    {2, 1, 1, 3, 1, 3, 0},
    {2, 3, 1, 1, 1, 3, 0},
    {2, 3, 1, 3, 1, 1, 0},
    {1, 1, 2, 1, 3, 3, 0},
    {1, 1, 2, 3, 3, 1, 0},
    {1, 3, 2, 1, 3, 1, 0},
    {1, 1, 3, 1, 2, 3, 0},
    {1, 1, 3, 3, 2, 1, 0},
    {1, 3, 3, 1, 2, 1, 0},
    {3, 1, 3, 1, 2, 1, 0},
    {2, 1, 1, 3, 3, 1, 0},
    {2, 3, 1, 1, 3, 1, 0},
    {2, 1, 3, 1, 1, 3, 0},
    {2, 1, 3, 3, 1, 1, 0},
    {2, 1, 3, 1, 3, 1, 0},
    {3, 1, 1, 1, 2, 3, 0},
    {3, 1, 1, 3, 2, 1, 0},
    {3, 3, 1, 1, 2, 1, 0},
    {3, 1, 2, 1, 1, 3, 0},
    {3, 1, 2, 3, 1, 1, 0},
    {3, 3, 2, 1, 1, 1, 0},
    {3, 1, 4, 1, 1, 1, 0},
    {2, 2, 1, 4, 1, 1, 0},
    {4, 3, 1, 1, 1, 1, 0},
    {1, 1, 1, 2, 2, 4, 0},
    {1, 1, 1, 4, 2, 2, 0},
    {1, 2, 1, 1, 2, 4, 0},
    {1, 2, 1, 4, 2, 1, 0},
    {1, 4, 1, 1, 2, 2, 0},
    {1, 4, 1, 2, 2, 1, 0},
    {1, 1, 2, 2, 1, 4, 0},
    {1, 1, 2, 4, 1, 2, 0},
    {1, 2, 2, 1, 1, 4, 0},
    {1, 2, 2, 4, 1, 1, 0},
    {1, 4, 2, 1, 1, 2, 0},
    {1, 4, 2, 2, 1, 1, 0},
    {2, 4, 1, 2, 1, 1, 0},
    {2, 2, 1, 1, 1, 4, 0},
    {4, 1, 3, 1, 1, 1, 0},
    {2, 4, 1, 1, 1, 2, 0},
    {1, 3, 4, 1, 1, 1, 0},
    {1, 1, 1, 2, 4, 2, 0},
    {1, 2, 1, 1, 4, 2, 0},
    {1, 2, 1, 2, 4, 1, 0},
    {1, 1, 4, 2, 1, 2, 0},
    {1, 2, 4, 1, 1, 2, 0},
    {1, 2, 4, 2, 1, 1, 0},
    {4, 1, 1, 2, 1, 2, 0},
    {4, 2, 1, 1, 1, 2, 0},
    {4, 2, 1, 2, 1, 1, 0},
    {2, 1, 2, 1, 4, 1, 0},
    {2, 1, 4, 1, 2, 1, 0},
    {4, 1, 2, 1, 2, 1, 0},
    {1, 1, 1, 1, 4, 3, 0},
    {1, 1, 1, 3, 4, 1, 0},
    {1, 3, 1, 1, 4, 1, 0},
    {1, 1, 4, 1, 1, 3, 0},
    {1, 1, 4, 3, 1, 1, 0},
    {4, 1, 1, 1, 1, 3, 0},
    {4, 1, 1, 3, 1, 1, 0},
    {1, 1, 3, 1, 4, 1, 0},
    {1, 1, 4, 1, 3, 1, 0},
    {3, 1, 1, 1, 4, 1, 0},
    {4, 1, 1, 1, 3, 1, 0},
    {2, 1, 1, 4, 1, 2, 0},
    {2, 1, 1, 2, 1, 4, 0},
    {2, 1, 1, 2, 3, 2, 0},
    {2, 3, 3, 1, 1, 1, 2}
}};
constexpr int kStartA = 103;
constexpr int kStartC = 105;
constexpr int kStop = 106;

// The light a barcode needs before its start code and after its stop code, in modules. The
// symbology asks for ten; printed labels and cards keep less, and five is what readers of real
// labels settle on.
constexpr double kQuietModules = camera::kBarcodeQuietModules;

// A character's four edge-to-edge widths (a bar's leading edge to the next bar's, a space's to the
// next space's), from `runs` at `at` in units of `unit`, as one number (a digit each), or -1 when
// one is outside a character's 2 to 7 modules.
int edge_key(const int* runs, double unit) {
  int key = 0;
  for (int j = 0; j < 4; ++j) {
    const auto width = static_cast<int>(std::lround((runs[j] + runs[j + 1]) / unit));
    if (width < 2 || width > 7) return -1;
    key = key * 10 + width;
  }
  return key;
}

// Each character's value by its edge-to-edge widths; no two characters share them.
const std::vector<std::pair<int, int>>& characters_by_edges() {
  static const std::vector<std::pair<int, int>> table = [] {
    std::vector<std::pair<int, int>> made;
    for (int code = 0; code < static_cast<int>(kCode128Runs.size()); ++code) {
      made.emplace_back(edge_key(kCode128Runs[static_cast<std::size_t>(code)].data(), 1), code);
    }
    std::sort(made.begin(), made.end());
    return made;
  }();
  return table;
}

// The value of the character whose six runs begin at `runs` (`width` pixels in all) by its
// edge-to-edge widths, or -1.
int character_by_edges(const int* runs, int width) {
  const int key = edge_key(runs, width / 11.0);
  if (key < 0) return -1;
  const auto& table = characters_by_edges();
  const auto found = std::lower_bound(table.begin(), table.end(), std::pair<int, int>(key, -1));
  return found != table.end() && found->first == key ? found->second : -1;
}

// How far the six runs at `runs` lie from character `code`'s, `unit` pixels a module: each run's
// distance in pixels, summed, as the library weighs a character; infinite when one run is more
// than 0.7 of a module off.
double runs_off(const int* runs, int code, double unit) {
  const auto& pattern = kCode128Runs[static_cast<std::size_t>(code)];
  double off = 0;
  for (std::size_t j = 0; j < 6; ++j) {
    const double run_off = std::abs(runs[j] - pattern[j] * unit);
    if (run_off > 0.7 * unit) return std::numeric_limits<double>::infinity();
    off += run_off;
  }
  return off;
}

// The value of the character whose six runs begin at `runs` (`width` pixels in all), as the library
// matches it, each run against the character's, or -1.
int character_by_runs(const int* runs, int width) {
  const double unit = width / 11.0;
  int best = -1;
  double best_variance = 0.25;
  for (int code = 0; code < static_cast<int>(kCode128Runs.size()); ++code) {
    const double variance = runs_off(runs, code, unit) / width;
    if (variance < best_variance) {
      best_variance = variance;
      best = code;
    }
  }
  return best;
}

// A row's character values read by edge_codes, and whether every character matched by its
// edge-to-edge widths rather than run by run.
struct EdgeReading {
  std::vector<int> codes;
  bool by_edges = true;
};

// A Code 128 barcode's character values, start to stop, read from a row's `runs` from `first` (the
// start code's first bar), each character by the widths from one bar's leading edge to the next
// and from one space's to the next. The library weighs every run, and a bar drawn too wide takes
// that from the space beside it (blur, ink, the threshold beside a turned card's paper), which
// throws a character of thin bars out of its tolerance; a bar and the space beside it measured
// together keep their width. Empty unless the stop code, the light after it and the check
// character hold, and each character is about as wide as the one before it. A character whose
// edge widths name none is matched run by run, as the library matches it.
EdgeReading edge_codes(const std::vector<int>& runs, std::size_t first) {
  std::vector<int> codes;
  bool by_edges = true;
  int previous = 0;
  for (std::size_t at = first;; at += 6) {
    if (at + 6 > runs.size()) return {};
    int width = 0;
    for (std::size_t j = 0; j < 6; ++j) width += runs[at + j];
    if (previous > 0 && (4 * width < 3 * previous || 3 * width > 4 * previous)) return {};
    int code = character_by_edges(&runs[at], width);
    if (code < 0) {
      by_edges = false;
      code = character_by_runs(&runs[at], width);
    }
    const bool start = code >= kStartA && code <= kStartC;
    if (code < 0 || start != codes.empty()) return {};
    codes.push_back(code);
    if (code == kStop) {
      // The stop code's closing bar, two modules, then light kQuietModules wide or the row's end.
      if (at + 6 >= runs.size()) return {};
      const int bar = runs[at + 6];
      if (bar < width / 22.0 || bar > width / 4.0) return {};
      if (at + 8 < runs.size() && runs[at + 7] < kQuietModules / 11 * width) return {};
      break;
    }
    previous = width;
  }
  // The start code, a character at least, the check character and the stop code.
  if (codes.size() < 4) return {};
  int sum = codes[0];
  for (std::size_t i = 1; i + 2 < codes.size(); ++i) sum += static_cast<int>(i) * codes[i];
  if (sum % 103 != codes[codes.size() - 2]) return {};
  return {std::move(codes), by_edges};
}

// Whether the six runs at `runs` may be a start code (all three begin with a bar of two modules
// and a space of one), by their edge-to-edge widths or run by run: most runs of a row fail at once.
bool may_start(const int* runs, int total) {
  const double unit = total / 11.0;
  if (std::lround((runs[0] + runs[1]) / unit) == 3 && std::lround((runs[1] + runs[2]) / unit) == 2) return true;
  for (int code = kStartA; code <= kStartC; ++code) {
    if (runs_off(runs, code, unit) / total < 0.25) return true;
  }
  return false;
}

// The dark pixels of one row, cut at one threshold from the row's own histogram, as the library
// cuts a barcode's rows: the valley between its two peaks of light, dark pixels sharpened against
// their neighbours first. Empty when the row has no two levels far enough apart.
bool dark_row(const std::uint8_t* row, int width, std::vector<std::uint8_t>& dark) {
  constexpr int kBuckets = 32;
  std::array<int, kBuckets> buckets{};
  for (int x = 0; x < width; ++x) ++buckets[static_cast<std::size_t>(row[x] >> 3)];
  int first_peak = 0;
  int first_size = 0;
  for (int x = 0; x < kBuckets; ++x) {
    if (buckets[static_cast<std::size_t>(x)] > first_size) {
      first_peak = x;
      first_size = buckets[static_cast<std::size_t>(x)];
    }
  }
  int second_peak = 0;
  long long second_score = 0;
  for (int x = 0; x < kBuckets; ++x) {
    const long long distance = x - first_peak;
    const long long score = buckets[static_cast<std::size_t>(x)] * distance * distance;
    if (score > second_score) {
      second_peak = x;
      second_score = score;
    }
  }
  if (first_peak > second_peak) std::swap(first_peak, second_peak);
  if (second_peak - first_peak <= kBuckets / 16) return false;
  int valley = second_peak - 1;
  long long valley_score = -1;
  for (int x = second_peak - 1; x > first_peak; --x) {
    const long long from_first = x - first_peak;
    const long long score = from_first * from_first * (second_peak - x) * (first_size - buckets[static_cast<std::size_t>(x)]);
    if (score > valley_score) {
      valley = x;
      valley_score = score;
    }
  }
  const int threshold = valley << 3;
  dark.assign(static_cast<std::size_t>(width), 0);
  for (int x = 1; x + 1 < width; ++x) {
    dark[static_cast<std::size_t>(x)] = (row[x] * 4 - row[x - 1] - row[x + 1]) / 2 < threshold ? 1 : 0;
  }
  return true;
}

// The text of a barcode whose character values are `codes`, as the library reads the same
// characters drawn cleanly, two pixels a module.
ZXing::Result code128_from_codes(const std::vector<int>& codes) {
  constexpr int kModule = 2;
  constexpr int kQuiet = 12 * kModule;
  constexpr int kHeight = 8;
  int modules = 0;
  for (const int code : codes) {
    for (const int run : kCode128Runs[static_cast<std::size_t>(code)]) modules += run;
  }
  const int width = 2 * kQuiet + modules * kModule;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width), 255);
  int x = kQuiet;
  for (const int code : codes) {
    const auto& pattern = kCode128Runs[static_cast<std::size_t>(code)];
    for (std::size_t j = 0; j < pattern.size(); ++j) {
      if (j % 2 == 0) std::fill_n(row.begin() + x, pattern[j] * kModule, std::uint8_t{0});
      x += pattern[j] * kModule;
    }
  }
  std::vector<std::uint8_t> clean;
  for (int y = 0; y < kHeight; ++y) clean.insert(clean.end(), row.begin(), row.end());
  return read_view(ZXing::ImageView(clean.data(), width, kHeight, ZXing::ImageFormat::Lum),
                   ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128).setTryRotate(false));
}

// A Code 128 barcode read along the rows of `pictures`, each character by its edge-to-edge widths
// (see edge_codes), where the library's own row reading gives up on it; rows from the middle out,
// at most 256 of each picture at first, both ways along each. With `every_row_twice`, no row counts
// until a second row of the same picture reads the same values.
ZXing::Result read_rows_by_edges(std::initializer_list<const Picture*> pictures, bool every_row_twice = false) {
  std::vector<std::uint8_t> dark;
  std::vector<int> runs;
  // Character values of rows read with a character matched run by run, until a second row of the
  // same picture agrees.
  std::vector<std::set<std::vector<int>>> seen(pictures.size());
  bool waiting = false;
  const auto read_row = [&](const Picture& picture, std::set<std::vector<int>>& loose, int y) -> ZXing::Result {
    if (!dark_row(&picture.pixels[static_cast<std::size_t>(y) * picture.width], picture.width, dark)) return {};
    for (const bool reversed : {false, true}) {
      if (reversed) std::reverse(dark.begin(), dark.end());
      runs.clear();
      int run = 0;
      for (std::size_t x = 0; x < dark.size(); ++x) {
        if (x > 0 && dark[x] != dark[x - 1]) {
          runs.push_back(run);
          run = 0;
        }
        ++run;
      }
      runs.push_back(run);
      for (std::size_t i = dark[0] != 0 ? 0 : 1; i + 6 <= runs.size(); i += 2) {
        int total = 0;
        for (std::size_t j = 0; j < 6; ++j) total += runs[i + j];
        // The picture's edge counts as light.
        if (total < 11 || (i > 1 && runs[i - 1] < kQuietModules / 11 * total)) continue;
        if (!may_start(&runs[i], total)) continue;
        EdgeReading reading = edge_codes(runs, i);
        if (reading.codes.empty()) continue;
        // A character matched run by run may be another one of close widths, and the check
        // character lets one such row in 103 through: with every chance start code of every row
        // tried, a card slanted as a keystone can read two characters wrong whose errors cancel in
        // the check. Such a row counts once a second row reads the same values; a row whose every
        // character matched by its edge widths counts alone, as each names its character exactly.
        if ((every_row_twice || !reading.by_edges) && loose.insert(reading.codes).second) {
          waiting = true;
          continue;
        }
        ZXing::Result found = code128_from_codes(reading.codes);
        if (found.isValid()) return found;
      }
    }
    return {};
  };
  // The rows a step apart first; the rows between them only once some row has read loosely and
  // waits for a second: a barcode with few clean rows may show them only there.
  int most_step = 1;
  for (const Picture* picture : pictures) most_step = std::max(most_step, picture->height >> 8);
  for (int offset = 0; offset < most_step && (offset == 0 || waiting); ++offset) {
    std::size_t index = 0;
    for (const Picture* picture : pictures) {
      std::set<std::vector<int>>& loose = seen[index++];
      const int step = std::max(1, picture->height >> 8);
      if (offset >= step) continue;
      const int middle = picture->height / 2 + offset;
      for (int line = 0;; ++line) {
        const int away = (line + 1) / 2;
        const int y = middle + step * ((line & 1) != 0 ? -away : away);
        if (y < 0 || y >= picture->height) break;
        ZXing::Result found = read_row(*picture, loose, y);
        if (found.isValid()) return found;
      }
    }
  }
  return {};
}

// How much of a frame's edge strength must lie near its leading direction for the frame to be
// measured again under evened-out light: two thirds of kLeadingShare, as glare may hide some of a
// barcode's edges.
constexpr double kEvenedShare = camera::kEvenedEdgeShare;

// A card's barcode held at a slant in `turning`, whose edges lead at `across_bars`: the looks at
// it turned until those edges lie upright. `many_corners` when the frame showed more QR corner
// squares than one code has (a sheet of QR codes, not a barcode).
ZXing::Result read_turned_barcode(const Picture& turning, const EdgeDirection& across_bars, bool many_corners) {
  const auto hints = ZXing::DecodeHints().setTryHarder(true).setTryRotate(true).setFormats(kCardFormats);
  const auto level_barcode = ZXing::DecodeHints()
                                 .setTryHarder(true)
                                 .setTryRotate(false)
                                 .setMinLineCount(2)
                                 .setFormats(ZXing::BarcodeFormat::Code128);
  ZXing::Result found;
  if (across_bars.degrees <= 4 || across_bars.degrees >= 176) {
    // A barcode on a card tipped towards or away from the camera about its long edge: its bars fan
    // out, leaning one way at one end and the other way at the other, so its leading edges lie
    // level however far it is tipped and no turn helps. Stretched back as the card would be seen
    // square on, its top or its bottom drawn narrower, its bars stand parallel and single rows
    // cross them all. A sheet of QR codes leads level too, and shows their corners by the dozen.
    if (many_corners) return found;
    for (const double narrowing : camera::kTipNarrowings) {
      for (const int narrow : {0, 2}) {
        found = read_every_row(tipped_back(turning, narrow, narrowing), level_barcode);
        if (found.isValid()) return found;
      }
    }
    return found;
  }
  if (turned_pixels(turning, across_bars.degrees) > 2 * kLargestFramePixels) return found;
  const Picture level = turned_level(turning, across_bars.degrees);
  const Picture level_rows = level_barcode_pictures(level).plain;
  found = read_every_row(level_rows, level_barcode);
  if (found.isValid()) return found;
  // A barcode turned level that is also seen in perspective, or curved: its bars still lean a
  // little, differently at each end, and the nine rows averaged along them blur its thin bars,
  // while single rows of the turned picture cross them all.
  found = read_every_row(level, level_barcode);
  if (found.isValid()) return found;
  // Bars thinned or thickened by blur and by the turn itself, which the library's run-by-run
  // matching rejects: the same rows read by their edge-to-edge widths.
  found = read_rows_by_edges({&level_rows, &level});
  if (found.isValid()) return found;
  // A blurred, compressed barcode turned level: its rows averaged along the bars still miss, while
  // at a quarter of the pixels, as the first looks also try an upright frame, the bars read.
  found = read_picture(half_size(level), ZXing::DecodeHints(hints).setTryRotate(false).setFormats(ZXing::BarcodeFormat::Code128));
  if (found.isValid()) return found;
  // A QR code held turned: in the frame itself each row crosses its finder patterns aslant, and
  // they match their proportions only along the few rows through their very middle, which the
  // reader's rows step over; turned level, every row through them does.
  found = read_picture(level, ZXing::DecodeHints(hints).setTryRotate(false).setFormats(ZXing::BarcodeFormat::QRCode));
  if (found.isValid()) return found;
  // The leading direction is measured in bins of kEdgeBinDegrees, and a long barcode turned a
  // bin's width less or more than it is no longer level across the nine rows averaged along its
  // bars: the bins either side are tried too.
  for (const double degrees : {across_bars.degrees - kEdgeBinDegrees, across_bars.degrees + kEdgeBinDegrees}) {
    if (turned_pixels(turning, degrees) > 2 * kLargestFramePixels) continue;
    found = read_every_row(level_barcode_pictures(turned_level(turning, degrees)).plain, level_barcode);
    if (found.isValid()) return found;
  }
  // The leading direction is its bin's middle, and the bars may lie up to half a bin either side of
  // it: a blurred, compressed barcode turned level by the middle still leans enough that the look
  // at a quarter of its pixels misses, while turned by either edge of the bin it reads.
  for (const double degrees : {across_bars.degrees - kEdgeBinDegrees / 2.0, across_bars.degrees + kEdgeBinDegrees / 2.0}) {
    if (turned_pixels(turning, degrees) > 2 * kLargestFramePixels) continue;
    found = read_picture(half_size(turned_level(turning, degrees)),
                         ZXing::DecodeHints(hints).setTryRotate(false).setFormats(ZXing::BarcodeFormat::Code128));
    if (found.isValid()) return found;
  }
  return found;
}

// Every look the reader takes at one frame, in order of cost, until one finds a code.
// The frame is the negative of the one sent when `negative`.
// With `qr_only`, the looks for a barcode are left out.
ZXing::Result look_for_code(const Picture& frame, FrameWork& work, bool negative, bool qr_only = false) {
  // The card's symbologies, searched as thoroughly as the reader can.
  const auto hints = ZXing::DecodeHints().setTryHarder(true).setTryRotate(true).setFormats(kCardFormats);
  ZXing::Result found = read_picture(frame, hints);
  if (found.isValid()) return found;
  // The same search with one threshold for each row, from the row's histogram, as the page's reader
  // also tries: the local threshold above breaks up modules where paper is grained, a printed
  // code is drawn with coloured corners or a card curves away from the light. For QR codes only:
  // the library reads a barcode's rows with these very thresholds whichever binarizer it is given,
  // so the first look has already searched them.
  found = read_picture(frame, ZXing::DecodeHints(hints)
                                  .setBinarizer(ZXing::Binarizer::GlobalHistogram)
                                  .setFormats(ZXing::BarcodeFormat::QRCode));
  if (found.isValid()) return found;
  // A quarter of the pixels: far cheaper than the looks below.
  if (frame.width >= 2 && frame.height >= 2) {
    found = read_picture(half_size(frame), hints);
    if (found.isValid()) return found;
  }
  // A QR code whose ink came out thin, its dark parts widened (a barcode's bars would lose their
  // widths: QR codes only).
  found = read_picture(dark_widened(frame), ZXing::DecodeHints(hints).setFormats(ZXing::BarcodeFormat::QRCode));
  if (found.isValid()) return found;
  // A second look under evened-out light, for codes that uneven lighting hid from the first.
  const Picture evened = evened_light(frame);
  found = read_picture(evened, hints);
  if (found.isValid()) return found;
  // A QR code on a card tipped towards or away from the camera, when the frame shows its corners.
  std::size_t corners = 0;
  const std::optional<double> turn = qr_corners_turn(evened, corners);
  if (corners <= kMostCorners) work.corners = std::max(work.corners, corners);
  else work.many_corners = true;
  work.fewest_corners = std::min(work.fewest_corners, corners);
  if (turn) {
    const auto qr_hints = ZXing::DecodeHints(hints).setFormats(ZXing::BarcodeFormat::QRCode);
    // A QR code held turned: the reader finds its corners aslant but then misses its modules where
    // the page's reader, placing them otherwise, reads it. Turned upright by the line between its
    // corners, it is read as a code held straight.
    if (*turn > 3 && *turn < 87 && turned_pixels(frame, *turn) <= 2 * kLargestFramePixels) {
      found = read_picture(turned_level(frame, *turn), qr_hints);
      if (found.isValid()) return found;
    }
    for (const double narrowing : camera::kTipNarrowings) {
      for (int narrow = 0; narrow < 4; ++narrow) {
        found = read_picture(tipped_back(frame, narrow, narrowing), qr_hints);
        if (found.isValid()) return found;
      }
    }
  }
  if (qr_only) return found;
  // The card's barcode under the conditions that defeat the first looks; searched level only, as
  // the rows were averaged along the bars of a level barcode (an upright one was searched above).
  // Two rows must read the same text, each the mean of nine: the library matches each character
  // loosely, and the check character lets through one row in 103 whose misread characters cancel
  // in it. A label turned 45 degrees, made grey from its stored levels, read one such row alone as
  // another code, two characters wrong.
  const auto level_barcode = ZXing::DecodeHints()
                                 .setTryHarder(true)
                                 .setTryRotate(false)
                                 .setMinLineCount(2)
                                 .setFormats(ZXing::BarcodeFormat::Code128);
  found = read_every_row(level_barcode_picture(frame, negative, work.negative_level), level_barcode);
  if (found.isValid()) return found;
  // A card held at a slant: the barcode's rows cross the bars only where they are level, so the
  // frame is turned until the edges that lead it lie upright (when they lead it: see kLeadingShare),
  // and looked at level once more. A card
  // held nearer upright than level is first turned a quarter exactly and looked at level, as the
  // page's reader does: turning it by the measured angle instead resamples every pixel, which
  // blurred bars under two pixels wide that the page had read.
  if (!work.upright) work.upright = leading_edge_direction(frame);
  EdgeDirection across_bars = *work.upright;
  Picture quarter;
  const Picture* turning = &frame;
  if (across_bars.degrees > 45 && across_bars.degrees < 135) {
    quarter = quarter_turn(frame);
    turning = &quarter;
    found = read_every_row(level_barcode_picture(quarter, negative, work.negative_quarter_level), level_barcode);
    if (found.isValid()) return found;
    if (!work.quarter) work.quarter = leading_edge_direction(quarter);
    across_bars = *work.quarter;
  }
  if (across_bars.share >= kLeadingShare) {
    found = read_turned_barcode(*turning, across_bars, work.many_corners || work.crowded());
    if (found.isValid()) return found;
  }
  // The slant looks again under evened-out light, as the page's reader also takes them. Glare or a
  // shadow across part of a barcode hides some of its edges, and their share falls a little below
  // the rule's, while a frame with nothing in it puts far less there: such a frame is measured
  // again there and turned by what leads it. A barcode dimmed and washed out in places, whose edges
  // lead the frame, still misses turned level in the frame's own light and reads turned level in
  // the evened one.
  if (across_bars.share < kEvenedShare) return found;
  Picture evened_turning = turning == &frame ? evened : quarter_turn(evened);
  const EdgeDirection evened_bars = leading_edge_direction(evened_turning);
  if (evened_bars.share < kLeadingShare) return found;
  return read_turned_barcode(evened_turning, evened_bars, work.many_corners || work.crowded());
}

// A QR code among more finder-like patterns than the library's finder may weigh (a card held
// against a tiled or printed pattern, a sheet of codes): searched for in windows of the frame that
// each show few enough, overlapping by half a window, so that a code up to half a window wide lies
// whole in one of them. Each window costs the library about what a frame of its size with nothing
// in it does, and together they hold four times the frame's pixels at most.
ZXing::Result read_qr_in_windows(const Picture& frame) {
  constexpr int kSide = camera::kCrowdedWindowSide;
  const int width = std::min(kSide, frame.width);
  const int height = std::min(kSide, frame.height);
  const auto qr = ZXing::DecodeHints().setTryHarder(true).setTryRotate(false).setFormats(ZXing::BarcodeFormat::QRCode);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(width) * height);
  for (int top = 0;; top += kSide / 2) {
    top = std::min(top, frame.height - height);
    for (int left = 0;; left += kSide / 2) {
      left = std::min(left, frame.width - width);
      const std::uint8_t* start = &frame.pixels[static_cast<std::size_t>(top) * frame.width + left];
      for (int y = 0; y < height; ++y) {
        std::copy_n(start + static_cast<std::size_t>(y) * frame.width, width, &window[static_cast<std::size_t>(y) * width]);
      }
      const SearchScope scope(count_finder_patterns(window, width, height).plain, nullptr);
      if (SearchScope::qr_allowed()) {
        ZXing::Result found = read_view(ZXing::ImageView(window.data(), width, height, ZXing::ImageFormat::Lum), qr);
        if (found.isValid()) return found;
      }
      if (left + width >= frame.width) break;
    }
    if (top + height >= frame.height) break;
  }
  return {};
}

// Every look at one frame (the negative of the one sent when `negative`), its QR looks given the
// whole frame only when it shows few enough finder-like patterns, and in windows otherwise (when
// `windows`: the frame as sent, whose patterns the windows were counted at; at another size they
// are drawn finer or coarser than the count saw them).
ZXing::Result look_at(const Picture& frame, FrameWork& work, bool negative, bool qr_only = false, bool windows = true) {
  const SearchScope scope(negative ? work.finder_patterns.negative : work.finder_patterns.plain, nullptr);
  ZXing::Result found = look_for_code(frame, work, negative, qr_only);
  if (found.isValid() || SearchScope::qr_allowed() || !windows) return found;
  return read_qr_in_windows(frame);
}

// The picture's negative, in place.
void turn_negative(Picture& picture) {
  for (std::uint8_t& level : picture.pixels) level = static_cast<std::uint8_t>(255 - level);
}

// Every look at a picture, then at its negative; with `qr_only`, the looks for a QR code only. The
// picture shows what the frame does, at another size: as many finder-like patterns.
ZXing::Result look_both_ways(Picture picture, const FinderPatternCounts& finder_patterns, bool qr_only) {
  FrameWork work;
  work.finder_patterns = finder_patterns;
  ZXing::Result found = look_at(picture, work, false, qr_only, false);
  if (found.isValid()) return found;
  turn_negative(picture);
  return look_at(picture, work, true, qr_only, false);
}

// The card's barcode turned level as the slant looks turn it (see look_for_code), its rows
// averaged along the bars, then cut by the light around each pixel and read along every row.
ZXing::Result read_barcode_cut_by_light_around(const Picture& frame, const FrameWork& work) {
  if (!work.upright) return {};
  Picture quarter;
  const Picture* turning = &frame;
  EdgeDirection across_bars = *work.upright;
  if (across_bars.degrees > 45 && across_bars.degrees < 135) {
    if (!work.quarter) return {};
    quarter = quarter_turn(frame);
    turning = &quarter;
    across_bars = *work.quarter;
  }
  if (across_bars.degrees <= 4 || across_bars.degrees >= 176) return {};
  if (turned_pixels(*turning, across_bars.degrees) > 2 * kLargestFramePixels) return {};
  Picture rows = level_barcode_pictures(turned_level(*turning, across_bars.degrees)).plain;
  rows.pixels = cut_by_light_around(rows.pixels, rows.width, rows.height);
  if (rows.pixels.empty()) return {};
  const auto level_barcode = ZXing::DecodeHints()
                                 .setTryHarder(true)
                                 .setTryRotate(false)
                                 .setMinLineCount(2)
                                 .setFormats(ZXing::BarcodeFormat::Code128);
  ZXing::Result found = read_every_row(rows, level_barcode);
  if (found.isValid()) return found;
  // Rows whose characters the library's run-by-run matching misses: the same rows read by their
  // edge-to-edge widths, as the page's reader also reads them there. A row counts here only once a
  // second row agrees, as the library's rows must above, even one whose every character matched
  // by its edges: the page's reader takes no single row of this picture either.
  return read_rows_by_edges({&rows}, true);
}

// The most corner squares the frame or its negative (the fewer of the two) may show for the
// last look at a QR code: a dense code shows a dozen or so, its data drawing some by chance,
// while a grained surface shows them by the score in both.
constexpr auto kMostCornersOfDenseCode = static_cast<std::size_t>(camera::kMostCornersOfDenseCode);

// A QR code whose corners the frame shows but which every look above missed, read from its
// corners (see read_qr_by_corners): in the frame, under evened light, at twice the size of a small
// frame and at a quarter of the pixels, when the frame shows three placed as a code's are; and
// stretched back as a tipped card is seen square on, where a large code on curved paper that is
// tipped too shows its far corners (drawn so narrow that their rings no longer match along rows
// and down columns alike, see tipped_back), read there piece by piece only, at a few samplings.
std::optional<std::string> read_qr_by_corners_looks(const Picture& frame, bool shows_corners) {
  const auto read = [](const Picture& picture) {
    return read_qr_by_corners(picture.pixels, picture.width, picture.height);
  };
  if (shows_corners) {
    if (auto text = read(frame)) return text;
    if (auto text = read(evened_light(frame))) return text;
    if (std::max(frame.width, frame.height) <= kLargestSideDoubled && frame.width >= 2 && frame.height >= 2) {
      if (auto text = read(double_size(frame))) return text;
    }
    if (frame.width >= 4 && frame.height >= 4) {
      if (auto text = read(half_size(frame))) return text;
    }
  }
  for (const double narrowing : camera::kTipNarrowings) {
    for (int narrow = 0; narrow < 4; ++narrow) {
      const Picture tipped = tipped_back(frame, narrow, narrowing);
      if (auto text = read_large_qr_by_corners(tipped.pixels, tipped.width, tipped.height)) return text;
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> read_card_code(std::span<const std::uint8_t> picture) {
  return read_card_code(picture, nullptr);
}

std::expected<std::string, std::string> read_card_code(std::span<const std::uint8_t> picture, SearchTally* tally) {
  const FrameKind kind = recognise(picture);
  if (kind == FrameKind::Unknown || !image_codec_ready()) return std::unexpected(std::string("Invalid frame."));
  if (kind == FrameKind::Png && !png_metadata_within_limits(picture)) {
    return std::unexpected(std::string("Frame exceeds decoding limits."));
  }
  auto header = open_decoder(kind, picture);
  if (!header) return std::unexpected(std::string("Invalid frame."));
  const auto width = static_cast<std::uint64_t>(header->width());
  const auto height = static_cast<std::uint64_t>(header->height());
  if (width * height > kLargestFramePixels) {
    return std::unexpected(std::string("VALIDATION: Camera frame exceeds two megapixels."));
  }
  const auto sample_bytes = static_cast<std::uint64_t>(vips_format_sizeof(header->format()));
  if (width * height * static_cast<std::uint64_t>(header->bands()) * sample_bytes > kFrameDecodeMemoryLimit) {
    return std::unexpected(std::string("Frame exceeds decoding limits."));
  }
  auto pixels = luminance(*header, Weighing::LinearLight);
  if (!pixels) return std::unexpected(std::string("Cannot decode frame."));

  Picture frame{std::move(*pixels), static_cast<int>(width), static_cast<int>(height)};
  const SearchScope tallied(0, tally);
  FrameWork work;
  work.finder_patterns = count_finder_patterns(frame.pixels, frame.width, frame.height);
  ZXing::Result found = look_at(frame, work, false);
  if (!found.isValid()) {
    // A code printed light on dark (the page's camera reader reads those too, and it sends a frame
    // only once it has read a code in it): the same looks at the frame's negative.
    turn_negative(frame);
    found = look_at(frame, work, true);
  }
  bool frame_negative = !found.isValid();
  if (!found.isValid() && work.corners >= 2 && std::max(frame.width, frame.height) <= kLargestSideDoubled &&
      frame.width >= 2 && frame.height >= 2) {
    // A small frame that shows some of a QR code's corners: the looks for a QR code again at twice
    // its size (see double_size); a frame with nothing in it is not doubled. The frame holds its negative
    // by now; the doubled one is turned back first.
    Picture doubled = double_size(frame);
    turn_negative(doubled);
    found = look_both_ways(std::move(doubled), work.finder_patterns, true);
  }
  const double edge_share = std::max(work.upright ? work.upright->share : 0.0, work.quarter ? work.quarter->share : 0.0);
  if (!found.isValid() && edge_share >= kLeadingShare && frame.width >= 4 && frame.height >= 4) {
    // A barcode the frame shows by its leading edges that every look missed: all of them again at
    // a quarter of the pixels. Blurred and compressed and held turned, it reads there once turned
    // level, its edges sharper and its noise averaged away, as the page's reader found. A frame with
    // nothing in it has no edges leading it (see kLeadingShare) and pays nothing more; corners of a
    // QR code, which a grained surface shows by chance, are not enough. The frame holds its
    // negative by now; it is turned back first.
    turn_negative(frame);
    frame_negative = false;
    found = look_both_ways(half_size(frame), work.finder_patterns, false);
  }
  if (!found.isValid() && !work.crowded() &&
      (work.corners >= 2 || (work.many_corners && work.fewest_corners <= kMostCornersOfDenseCode))) {
    // A QR code whose corners show, seen in perspective, curved or small, that the library's
    // detector places wrongly: read from its corners as a last look (see
    // read_qr_by_corners_looks). A frame with no corner in it (see qr_corners_turn) or a grained
    // surface that shows them by the score pays nothing more, and nor does one that shows more
    // finder-like patterns than the corners reader weighs (it was searched window by window).
    if (frame_negative) turn_negative(frame);
    frame_negative = false;
    const bool shows_corners = shows_qr_corners(frame.pixels, frame.width, frame.height);
    // Its luminance weighed as the page's reader weighs it: a small code in coloured ink, which
    // the page reads, stands out from its paper more there (see Weighing).
    Picture weighed = frame;
    if (auto reopened = open_decoder(kind, picture)) {
      if (auto as_stored = luminance(*reopened, Weighing::AsStored)) weighed.pixels = std::move(*as_stored);
    }
    if (auto text = read_qr_by_corners_looks(weighed, shows_corners)) return *text;
  }
  if (!found.isValid() && edge_share >= kEvenedShare) {
    // A barcode turned level whose rows each cut by one threshold miss, as under a dim corner or
    // glare along the card: the same level picture cut by the light around each pixel, as the
    // page's reader takes it last. Only for a frame whose edges lead it (see kEvenedShare).
    if (frame_negative) turn_negative(frame);
    frame_negative = false;
    found = read_barcode_cut_by_light_around(frame, work);
  }
  const std::optional<std::string> text = code_text(found);
  if (!text) return std::unexpected(std::string("SCAN_NOT_FOUND: No readable QR or barcode in the frame."));
  return *text;
}

std::optional<std::string> read_barcode_rows_by_edges(std::span<const std::uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return std::nullopt;
  }
  const Picture picture{{pixels.begin(), pixels.end()}, width, height};
  return code_text(read_rows_by_edges({&picture}));
}

std::expected<std::string, std::string> read_frame_text(std::string_view text) {
  if (text.size() > kLargestFrameText) return std::unexpected(std::string("VALIDATION: Camera frame is too large."));
  std::vector<std::uint8_t> picture(text.size() / 4 * 3 + 3);
  // Canonical base64 whole: no white space, no data-URL prefix, padding as the standard prescribes
  // and no stray bits after the last byte.
  const auto length = decode_base64_into(text, picture);
  if (!length) return std::unexpected(std::string("VALIDATION: Invalid camera frame."));
  picture.resize(*length);
  return read_card_code(picture);
}

}  // namespace quill
