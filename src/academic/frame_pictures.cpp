#include "academic/frame_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quill::camera_reader {
namespace {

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

// A frame's pixels as the turned and tipped pictures read them, held apart from the picture they
// write: a pixel written through a byte pointer may alias anything, and the frame's own fields were
// read again from memory after every pixel written.
struct Source {
  const std::uint8_t* pixels;
  int width;
  int height;
};

// The frame's light at a point between its pixels, blended from the four around it, written to
// `into`; left as it is where the point has no four pixels around it in the frame.
inline void blend_into(Source frame, double source_x, double source_y, std::uint8_t* into) {
  // Inside the frame a cast is the floor (it rounds towards zero): the turned and tipped pictures
  // blend millions of pixels, and the floor is a call of its own on most processors.
  if (!(source_x >= 0 && source_y >= 0 && source_x + 1 < frame.width && source_y + 1 < frame.height)) return;
  const auto left = static_cast<int>(source_x);
  const auto top = static_cast<int>(source_y);
  const double across = source_x - left;
  const double down = source_y - top;
  const std::uint8_t* upper = frame.pixels + static_cast<std::size_t>(top) * static_cast<std::size_t>(frame.width) + left;
  const std::uint8_t* lower = upper + frame.width;
  const double value = (upper[0] * (1 - across) + upper[1] * across) * (1 - down) +
                       (lower[0] * (1 - across) + lower[1] * across) * down;
  *into = static_cast<std::uint8_t>(value + 0.5);
}

}  // namespace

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

EdgeDirection leading_edge_direction(const Picture& frame) {
  constexpr int kBinDegrees = kEdgeBinDegrees;
  std::array<double, 180 / kBinDegrees> bins{};
  double total = 0;
  const auto at = [&](int x, int y) {
    return static_cast<double>(frame.pixels[static_cast<std::size_t>(y) * frame.width + x]);
  };
  // Each block's edges summed as a structure tensor (the squares and the product of the two
  // differences): its direction, and how far its edges run that one way (the tensor's anisotropy,
  // which over its trace is 1 for edges all one way and 0 for edges every way).
  constexpr int kBlock = kLinedBlockSide;
  const int blocks_across = (frame.width + kBlock - 1) / kBlock;
  std::vector<std::array<double, 3>> tensors(static_cast<std::size_t>(blocks_across));
  struct Block {
    double degrees;
    double aligned;
    double energy;
  };
  std::vector<Block> blocks;
  const auto close_blocks = [&] {
    for (auto& [xx, yy, xy] : tensors) {
      if (xx + yy > 0) {
        double degrees = std::atan2(2 * xy, xx - yy) * 90 / std::numbers::pi;
        if (degrees < 0) degrees += 180;
        blocks.push_back({degrees, std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy), xx + yy});
      }
      xx = yy = xy = 0;
    }
  };
  for (int y = 1; y + 1 < frame.height; y += 2) {
    if (y % kBlock == 1 && y > 1) close_blocks();
    for (int x = 1; x + 1 < frame.width; x += 2) {
      const double across = at(x + 1, y) - at(x - 1, y);
      const double down = at(x, y + 1) - at(x, y - 1);
      const double strength = std::hypot(across, down);
      if (strength < 24) continue;  // sensor noise, not an edge
      double degrees = std::atan2(down, across) * 180 / std::numbers::pi;
      if (degrees < 0) degrees += 180;
      bins[static_cast<std::size_t>(degrees / kBinDegrees) % bins.size()] += strength;
      total += strength;
      auto& [xx, yy, xy] = tensors[static_cast<std::size_t>(x / kBlock)];
      xx += across * across;
      yy += down * down;
      xy += across * down;
    }
  }
  close_blocks();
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
  const double leading = (static_cast<double>(peak) + 0.5) * kBinDegrees;
  // The lines are measured where most of them lie, not at the leading direction: differences
  // across the pixel grid pull the direction of sharp edges towards the level and the upright (bars
  // turned 15 degrees lead at about 1), while a block's tensor, summing both differences, keeps it.
  // Lined blocks' energy is counted by whole degree, then over kLinedDegrees either side of each.
  std::array<double, 180> lined_at{};
  double energy = 0;
  for (const Block& block : blocks) {
    energy += block.energy;
    if (block.aligned < kLinedBlockAnisotropy * block.energy) continue;
    lined_at[std::min<std::size_t>(static_cast<std::size_t>(block.degrees), lined_at.size() - 1)] += block.energy;
  }
  const auto reach = static_cast<std::size_t>(std::lround(kLinedDegrees));
  std::array<double, 180> lined_around{};
  for (std::size_t at = 0; at < lined_at.size(); ++at) {
    for (std::size_t step = 0; step <= 2 * reach; ++step) {
      lined_around[at] += lined_at[(at + lined_at.size() + step - reach) % lined_at.size()];
    }
  }
  const auto most = static_cast<std::size_t>(std::max_element(lined_around.begin(), lined_around.end()) - lined_around.begin());
  const double lined = lined_around[most];
  const double lined_across = lined_around[(most + lined_at.size() / 2) % lined_at.size()];
  if (total <= 0 || energy <= 0) return {leading, 0.0, 0.0, 0.0};
  EdgeDirection found{leading, near / total, lined / energy, lined_across / energy};
  // Thin bars turned a little (a card held 10 degrees off level) lead at the level by that same
  // pull, and bars turned 20 to 30 degrees lead towards the diagonal: no look turns them level.
  // Where the lines lie more than kGridPullDegrees from the leading direction, they are turned by
  // the lines: the mean direction of the lined energy within kLinedDegrees of where most of it
  // lies. The grid pulls a direction towards the nearest of the level, the upright and the
  // diagonals, half the 45 degrees between them at most: lines farther from the leading edges
  // than kGridPullMostDegrees are other lines (a QR code's modules', across its leading edges).
  // The page's reader measures its direction by the same rule.
  constexpr double kGridPullDegrees = camera::kGridPullDegrees;
  constexpr double kGridPullMostDegrees = camera::kGridPullMostDegrees;
  const auto apart = [](double one, double other) {
    const double by = std::fmod(std::abs(one - other), 180.0);
    return std::min(by, 180 - by);
  };
  double weight = 0;
  double offset = 0;
  const auto span = static_cast<long>(reach);
  for (long step = -span; step <= span; ++step) {
    const double here = lined_at[static_cast<std::size_t>((static_cast<long>(most) + step + 180) % 180)];
    weight += here;
    offset += here * static_cast<double>(step);
  }
  const double lines_at = std::fmod(static_cast<double>(most) + 0.5 + offset / weight + 180, 180.0);
  const bool in_lines = found.lined >= kLinedShare && found.lined >= kLinedOverAcross * found.lined_across;
  const double pulled = apart(lines_at, leading);
  if (in_lines && pulled > kGridPullDegrees && pulled <= kGridPullMostDegrees) found.degrees = lines_at;
  return found;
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
  const Source source{frame.pixels.data(), frame.width, frame.height};
  // Each column's share of the sums, worked once: the same products, added in the same order.
  std::vector<double> across_cosine(static_cast<std::size_t>(width));
  std::vector<double> across_sine(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double from_x = x + 0.5 - width / 2.0;
    across_cosine[static_cast<std::size_t>(x)] = from_x * cosine;
    across_sine[static_cast<std::size_t>(x)] = from_x * sine;
  }
  for (int y = 0; y < height; ++y) {
    const double from_y = y + 0.5 - height / 2.0;
    const double down_sine = from_y * sine;
    const double down_cosine = from_y * cosine;
    std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      const auto at = static_cast<std::size_t>(x);
      const double source_x = centre_x + across_cosine[at] - down_sine - 0.5;
      const double source_y = centre_y + across_sine[at] + down_cosine - 0.5;
      blend_into(source, source_x, source_y, row + x);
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
  const Source source{frame.pixels.data(), frame.width, frame.height};
  // Each column's share of the sums, worked once: the same products, added in the same order.
  std::vector<std::array<double, 3>> across(static_cast<std::size_t>(frame.width));
  for (int x = 0; x < frame.width; ++x) {
    const double u = (x + 0.5) / w;
    across[static_cast<std::size_t>(x)] = {g * u, a * u, d * u};
  }
  for (int y = 0; y < frame.height; ++y) {
    const double v = (y + 0.5) / h;
    const double hv = hh * v;
    const double bv = b * v;
    const double ev = e * v;
    std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
    for (int x = 0; x < frame.width; ++x) {
      const auto& [gu, au, du] = across[static_cast<std::size_t>(x)];
      const double z = gu + hv + 1;
      const double source_x = (au + bv + c) / z - 0.5;
      const double source_y = (du + ev + f) / z - 0.5;
      blend_into(source, source_x, source_y, row + x);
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

// The picture's negative, in place.
void turn_negative(Picture& picture) {
  for (std::uint8_t& level : picture.pixels) level = static_cast<std::uint8_t>(255 - level);
}

Picture mirrored(const Picture& frame) {
  Picture out = frame;
  for (int y = 0; y < frame.height; ++y) {
    const auto row = out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width;
    std::reverse(row, row + frame.width);
  }
  return out;
}

}  // namespace quill::camera_reader
