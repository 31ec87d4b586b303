#include "academic/qr_corners.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "academic/code_search.h"
#include "academic/camera_reader_table.h"

namespace quill {
namespace {

// A picture cut into dark and light, one byte a pixel (1 dark).
struct Bits {
  std::vector<std::uint8_t> dark;
  int width = 0;
  int height = 0;
  [[nodiscard]] bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  [[nodiscard]] bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x] != 0; }
};

// One threshold for the whole picture, at the deepest valley between the two highest peaks of a
// histogram of four rows across its middle (ink and paper), or none when the picture has no two
// such peaks.
std::optional<Bits> cut_by_one_threshold(std::span<const std::uint8_t> pixels, int width, int height) {
  std::array<int, 32> buckets{};
  for (int part = 1; part < 5; ++part) {
    const int y = height * part / 5;
    for (int x = width / 5; x < width * 4 / 5; ++x) ++buckets[pixels[static_cast<std::size_t>(y) * width + x] >> 3];
  }
  int first_peak = 0;
  int most = 0;
  for (int i = 0; i < 32; ++i) {
    if (buckets[static_cast<std::size_t>(i)] > most) {
      most = buckets[static_cast<std::size_t>(i)];
      first_peak = i;
    }
  }
  int second_peak = 0;
  long best_score = 0;
  for (int i = 0; i < 32; ++i) {
    const long score = static_cast<long>(buckets[static_cast<std::size_t>(i)]) * (i - first_peak) * (i - first_peak);
    if (score > best_score) {
      best_score = score;
      second_peak = i;
    }
  }
  if (first_peak > second_peak) std::swap(first_peak, second_peak);
  if (second_peak - first_peak <= 2) return std::nullopt;
  int valley = second_peak - 1;
  long best_valley = -1;
  for (int i = second_peak - 1; i > first_peak; --i) {
    const long from_first = i - first_peak;
    const long score = from_first * from_first * (second_peak - i) * (most - buckets[static_cast<std::size_t>(i)]);
    if (score > best_valley) {
      best_valley = score;
      valley = i;
    }
  }
  const int threshold = valley << 3;
  Bits bits{std::vector<std::uint8_t>(pixels.size()), width, height};
  for (std::size_t i = 0; i < pixels.size(); ++i) bits.dark[i] = pixels[i] < threshold ? 1 : 0;
  return bits;
}

// Each 8 x 8 block cut at the mean of the 5 x 5 blocks around it, a block of even grey taking its
// level from its neighbours: the light around each pixel decides, as the code library's own
// local cut does, so that the corners found here are the ones its finder would see.
std::optional<Bits> cut_by_local_light(std::span<const std::uint8_t> pixels, int width, int height) {
  constexpr int kBlock = 8;
  constexpr int kEvenRange = 24;
  if (width < 5 * kBlock || height < 5 * kBlock) return cut_by_one_threshold(pixels, width, height);
  const int blocks_across = (width + kBlock - 1) / kBlock;
  const int blocks_down = (height + kBlock - 1) / kBlock;
  std::vector<int> levels(static_cast<std::size_t>(blocks_across) * blocks_down);
  const auto level = [&](int bx, int by) -> int& { return levels[static_cast<std::size_t>(by) * blocks_across + bx]; };
  for (int by = 0; by < blocks_down; ++by) {
    const int top = std::min(by * kBlock, height - kBlock);
    for (int bx = 0; bx < blocks_across; ++bx) {
      const int left = std::min(bx * kBlock, width - kBlock);
      int sum = 0;
      int lowest = 255;
      int highest = 0;
      for (int y = top; y < top + kBlock; ++y) {
        for (int x = left; x < left + kBlock; ++x) {
          const int value = pixels[static_cast<std::size_t>(y) * width + x];
          sum += value;
          lowest = std::min(lowest, value);
          highest = std::max(highest, value);
        }
      }
      int average = sum / (kBlock * kBlock);
      if (highest - lowest <= kEvenRange) {
        average = lowest / 2;
        if (by > 0 && bx > 0) {
          const int around = (level(bx, by - 1) + 2 * level(bx - 1, by) + level(bx - 1, by - 1)) / 4;
          if (lowest < around) average = around;
        }
      }
      level(bx, by) = average;
    }
  }
  Bits bits{std::vector<std::uint8_t>(pixels.size()), width, height};
  for (int by = 0; by < blocks_down; ++by) {
    const int top = std::min(by * kBlock, height - kBlock);
    const int middle_y = std::clamp(by, 2, blocks_down - 3);
    for (int bx = 0; bx < blocks_across; ++bx) {
      const int left = std::min(bx * kBlock, width - kBlock);
      const int middle_x = std::clamp(bx, 2, blocks_across - 3);
      int sum = 0;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) sum += level(middle_x + dx, middle_y + dy);
      }
      const int threshold = sum / 25;
      for (int y = top; y < top + kBlock; ++y) {
        for (int x = left; x < left + kBlock; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * width + x;
          bits.dark[at] = pixels[at] <= threshold ? 1 : 0;
        }
      }
    }
  }
  return bits;
}

// How closely five runs (dark ring, light ring, centre, light ring, dark ring) must keep a finder
// pattern's 1:1:3:1:1.
enum class FinderTolerance {
  // Each outer run within half a module and the centre within a module and a half, none empty and
  // seven pixels at least: the patterns a code is sampled from.
  Sampling,
  // Each outer run within half a module and half a pixel, the centre within twice that: corners
  // counted before the looks only a QR code needs, where those of a small blurred code still count.
  Counting,
};

// Whether five runs have a finder pattern's proportions, within `tolerance`.
bool finder_proportions(const std::array<int, 5>& runs, FinderTolerance tolerance) {
  int total = 0;
  for (const int run : runs) total += run;
  if (tolerance == FinderTolerance::Counting) {
    const float module = static_cast<float>(total) / 7.0F;
    const float slack = module / 2 + 0.5F;
    const std::array<float, 5> expected = {module, module, 3 * module, module, module};
    for (std::size_t j = 0; j < 5; ++j) {
      if (std::abs(static_cast<float>(runs[j]) - expected[j]) > (j == 2 ? 2 * slack : slack)) return false;
    }
    return true;
  }
  if (std::ranges::find(runs, 0) != runs.end() || total < 7) return false;
  const double module = total / 7.0;
  const double slack = module / 2;
  return std::abs(module - runs[0]) < slack && std::abs(module - runs[1]) < slack &&
         std::abs(3 * module - runs[2]) < 3 * slack && std::abs(module - runs[3]) < slack &&
         std::abs(module - runs[4]) < slack;
}

// The five runs through the dark pixel (x, y) along (dx, dy), each outer one at most `longest`,
// their total near `expected`; and where the centre run's middle lies along that direction from
// (x, y). Nothing when they are not a finder pattern's.
struct Crossing {
  std::array<int, 5> runs{};
  double centre = 0;
};

std::optional<Crossing> cross(const Bits& bits, int x, int y, int dx, int dy, int longest, int expected) {
  const auto inside = [&](int i) { return bits.inside(x + dx * i, y + dy * i); };
  const auto dark = [&](int i) { return bits.at(x + dx * i, y + dy * i); };
  Crossing found;
  auto& runs = found.runs;
  if (!inside(0) || !dark(0)) return std::nullopt;
  int i = 0;
  while (inside(i) && dark(i)) {
    ++runs[2];
    --i;
  }
  if (!inside(i)) return std::nullopt;
  while (inside(i) && !dark(i) && runs[1] <= longest) {
    ++runs[1];
    --i;
  }
  if (!inside(i) || runs[1] > longest) return std::nullopt;
  while (inside(i) && dark(i) && runs[0] <= longest) {
    ++runs[0];
    --i;
  }
  if (runs[0] > longest) return std::nullopt;
  int j = 1;
  while (inside(j) && dark(j)) {
    ++runs[2];
    ++j;
  }
  if (!inside(j)) return std::nullopt;
  while (inside(j) && !dark(j) && runs[3] < longest) {
    ++runs[3];
    ++j;
  }
  if (!inside(j) || runs[3] >= longest) return std::nullopt;
  while (inside(j) && dark(j) && runs[4] < longest) {
    ++runs[4];
    ++j;
  }
  if (runs[4] >= longest) return std::nullopt;
  const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  if (5 * std::abs(total - expected) >= 2 * expected || !finder_proportions(runs, FinderTolerance::Sampling)) return std::nullopt;
  found.centre = j - runs[4] - runs[3] - runs[2] / 2.0;
  return found;
}

// A finder pattern: its centre, its module's size, and along how many rows it was seen.
struct Pattern {
  double x = 0;
  double y = 0;
  double module = 0;
  int rows = 0;
};

// More finder-like places than this are a grained or textured surface, not one code's corners.
constexpr auto kMostPatterns = static_cast<std::size_t>(camera::kMostFinderPatterns);

// A row of `width` pixels split into runs of dark and light, from its first dark one on (the
// runs alternate dark and light, starting dark): each run's length and where it starts.
template <typename IsDark>
void split_into_runs(int width, IsDark is_dark, std::vector<int>& runs, std::vector<int>& starts) {
  runs.clear();
  starts.clear();
  for (int x = 0; x < width;) {
    const bool dark = is_dark(x);
    int end = x + 1;
    while (end < width && is_dark(end) == dark) ++end;
    if (dark || !runs.empty()) {
      runs.push_back(end - x);
      starts.push_back(x);
    }
    x = end;
  }
}

// Every place that has a finder pattern's proportions along its row, down its column and along its
// row again through the middle found there, gathered by place and size; the search stops past
// `most` of them.
std::vector<Pattern> finder_patterns(const Bits& bits, std::size_t most = 4 * kMostPatterns) {
  std::vector<Pattern> patterns;
  std::vector<int> runs;
  std::vector<int> starts;
  for (int y = 0; y < bits.height; ++y) {
    split_into_runs(bits.width, [&](int x) { return bits.at(x, y); }, runs, starts);
    for (std::size_t i = 0; i + 5 <= runs.size(); i += 2) {
      const std::array<int, 5> five = {runs[i], runs[i + 1], runs[i + 2], runs[i + 3], runs[i + 4]};
      if (!finder_proportions(five, FinderTolerance::Sampling)) continue;
      const int total = five[0] + five[1] + five[2] + five[3] + five[4];
      const int column = starts[i + 2] + runs[i + 2] / 2;
      const auto down = cross(bits, column, y, 0, 1, five[2], total);
      if (!down) continue;
      // Positions within a pixel: the middle of pixel x is x + 0.5.
      const double cy = y + down->centre;
      const auto along = cross(bits, column, static_cast<int>(std::floor(cy)), 1, 0, five[2], total);
      if (!along) continue;
      const double cx = column + along->centre;
      const double module = total / 7.0;
      auto same = std::find_if(patterns.begin(), patterns.end(), [&](const Pattern& p) {
        const double size_gap = std::abs(module - p.module);
        return std::abs(cy - p.y) <= module && std::abs(cx - p.x) <= module && (size_gap <= 1 || size_gap <= p.module);
      });
      if (same == patterns.end()) {
        patterns.push_back({cx, cy, module, 1});
        if (patterns.size() > most) return patterns;
      } else {
        const double n = same->rows;
        same->x = (same->x * n + cx) / (n + 1);
        same->y = (same->y * n + cy) / (n + 1);
        same->module = (same->module * n + module) / (n + 1);
        ++same->rows;
      }
    }
  }
  return patterns;
}

double squared(const Pattern& a, const Pattern& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// 0 when three centres are the corners of a right isosceles triangle, as a code's are.
double shape_error(const std::array<Pattern, 3>& triple) {
  std::array<double, 3> sides = {squared(triple[0], triple[1]), squared(triple[1], triple[2]),
                                 squared(triple[0], triple[2])};
  std::ranges::sort(sides);
  if (sides[2] == 0) return 1e9;
  return (std::abs(sides[2] - 2 * sides[1]) + std::abs(sides[2] - 2 * sides[0])) / sides[2];
}

// How far from a right isosceles triangle the three centres of a code in perspective may be: a
// card tipped so that its near edge is drawn half as long again as its far one puts them about 0.8
// from it, three chance patterns in a line 1 or more.
constexpr double kShapeLimit = camera::kFinderShapeLimit;
// Finder patterns of one code are drawn at one scale, which perspective changes by a half at most.
constexpr double kModuleRatio = camera::kFinderModuleRatio;
// The triples tried in each cut of the picture; each costs up to some hundreds of samplings.
constexpr auto kTriples = static_cast<std::size_t>(camera::kTriplesTried);
// The patterns whose triples are weighed: their number is cubed.
constexpr auto kWeighed = static_cast<std::size_t>(camera::kPatternsWeighed);

// The triples of patterns shaped most like a code's three finder patterns, as bottom left, top
// left, top right (the top left at the right angle, the code's top side running from it to the
// top right clockwise).
std::vector<std::array<Pattern, 3>> likely_triples(std::vector<Pattern> patterns) {
  // The search stops at four times as many, all of them a grain's chance patterns.
  if (patterns.size() > 4 * kMostPatterns) return {};
  std::erase_if(patterns, [](const Pattern& p) { return p.rows < 2; });
  if (patterns.size() < 3 || patterns.size() > kMostPatterns) return {};
  std::ranges::sort(patterns, [](const Pattern& a, const Pattern& b) { return a.rows > b.rows; });
  if (patterns.size() > kWeighed) patterns.resize(kWeighed);
  std::vector<std::pair<double, std::array<Pattern, 3>>> ranked;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    for (std::size_t j = i + 1; j < patterns.size(); ++j) {
      for (std::size_t k = j + 1; k < patterns.size(); ++k) {
        std::array<Pattern, 3> triple = {patterns[i], patterns[j], patterns[k]};
        const auto [smallest, largest] = std::minmax({triple[0].module, triple[1].module, triple[2].module});
        if (largest > kModuleRatio * smallest) continue;
        // A code's finder patterns lie at least 14 modules apart, centre to centre.
        const double nearest = std::min({squared(triple[0], triple[1]), squared(triple[1], triple[2]),
                                         squared(triple[0], triple[2])});
        if (nearest < 100 * smallest * smallest) continue;
        const double error = shape_error(triple);
        if (error > kShapeLimit) continue;
        // The top left is the one opposite the longest side.
        const double ab = squared(triple[0], triple[1]);
        const double bc = squared(triple[1], triple[2]);
        const double ac = squared(triple[0], triple[2]);
        if (bc >= ab && bc >= ac) std::swap(triple[0], triple[1]);
        else if (ab >= bc && ab >= ac) std::swap(triple[2], triple[1]);
        // Now triple[1] is the top left; order the other two so the turn is the code's.
        const Pattern& a = triple[0];
        const Pattern& b = triple[1];
        const Pattern& c = triple[2];
        if ((c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x) < 0) std::swap(triple[0], triple[2]);
        ranked.emplace_back(error, triple);
      }
    }
  }
  std::ranges::sort(ranked, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::array<Pattern, 3>> triples;
  for (std::size_t i = 0; i < ranked.size() && i < kTriples; ++i) triples.push_back(ranked[i].second);
  return triples;
}

using Point = std::array<double, 2>;

// A projective map of the plane, as a 3 x 3 matrix acting on (x, y, 1).
class Projective {
 public:
  // The map taking the unit square's corners (0,0), (1,0), (1,1), (0,1) to `quad`'s.
  static Projective square_to(const std::array<Point, 4>& quad) {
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
    const double g = denominator == 0 ? 0 : (dx3 * dy2 - dx2 * dy3) / denominator;
    const double h = denominator == 0 ? 0 : (dx1 * dy3 - dx3 * dy1) / denominator;
    return Projective({x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1});
  }

  // The map taking `from`'s corners to `to`'s.
  static Projective between(const std::array<Point, 4>& from, const std::array<Point, 4>& to) {
    return square_to(to).after(square_to(from).inverse());
  }

  [[nodiscard]] Point operator()(double x, double y) const {
    const double z = m_[6] * x + m_[7] * y + m_[8];
    return {(m_[0] * x + m_[1] * y + m_[2]) / z, (m_[3] * x + m_[4] * y + m_[5]) / z};
  }

 private:
  explicit Projective(const std::array<double, 9>& m) : m_(m) {}

  // The inverse up to scale, which a projective map ignores.
  [[nodiscard]] Projective inverse() const {
    const auto& m = m_;
    return Projective({m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                       m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                       m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]});
  }

  // This map applied after `first`.
  [[nodiscard]] Projective after(const Projective& first) const {
    std::array<double, 9> product{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += m_[static_cast<std::size_t>(r * 3 + k)] * first.m_[static_cast<std::size_t>(k * 3 + c)];
        product[static_cast<std::size_t>(r * 3 + c)] = sum;
      }
    }
    return Projective(product);
  }

  std::array<double, 9> m_;
};

// A code's modules, one byte each (1 dark), `size` a side.
struct Modules {
  std::vector<std::uint8_t> dark;
  int size = 0;
  [[nodiscard]] int at(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// The modules from `left` to `right` and `top` to `bottom` of `modules` sampled where `map` puts
// them in the picture; false when one lies outside the picture.
template <typename Map>
bool sample_into(const Bits& bits, const Map& map, Modules& modules, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const auto [px, py] = map(x + 0.5, y + 0.5);
      if (!std::isfinite(px) || !std::isfinite(py)) return false;
      int ix = static_cast<int>(std::floor(px));
      int iy = static_cast<int>(std::floor(py));
      if (ix < -1 || iy < -1 || ix > bits.width || iy > bits.height) return false;
      ix = std::clamp(ix, 0, bits.width - 1);
      iy = std::clamp(iy, 0, bits.height - 1);
      modules.dark[static_cast<std::size_t>(y) * modules.size + x] = bits.at(ix, iy) ? 1 : 0;
    }
  }
  return true;
}

// Whether the four corner modules of a code `size` modules a side that `map` takes into the
// picture lie inside it: the larger sizes tried put a small code's far corners outside, which
// sampling the code row by row finds only after most of it.
bool corners_inside(const Bits& bits, int size, const Projective& map) {
  Modules corner{std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size), size};
  for (const int y : {0, size - 1}) {
    for (const int x : {0, size - 1}) {
      if (!sample_into(bits, map, corner, x, y, x + 1, y + 1)) return false;
    }
  }
  return true;
}

// The modules of a code `size` modules a side that `map` takes into the picture; nothing when part
// of the code lies outside it.
std::optional<Modules> sample_by(const Bits& bits, int size, const Projective& map) {
  if (size > 0 && !corners_inside(bits, size, map)) return std::nullopt;
  Modules modules{std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size), size};
  if (!sample_into(bits, map, modules, 0, 0, size, size)) return std::nullopt;
  return modules;
}

// Whether the modules of a code `size` modules a side that `map` takes into the picture may be
// decoded, from a few of them: its corners inside the picture, and the row and the column that
// hold the format words carrying one, one way or mirrored (see decode). Most of the many placings
// the corners readers try fail one of these, and sampling each whole cost most of their time.
bool may_decode(const Bits& bits, int size, const Projective& map);

// The text of the code `size` modules a side that `map` takes into the picture, as decode reads
// its modules sampled whole; the modules sampled whole only once their format row and column
// carry a format word.
std::optional<std::string> decode_sampled(const Bits& bits, int size, const Projective& map);

// The corners of a code `size` modules a side, or of the square between the centres of its finder
// patterns (and the point as far in at the fourth corner), in modules.
std::array<Point, 4> code_square(double from, double to) {
  return {Point{from, from}, Point{to, from}, Point{to, to}, Point{from, to}};
}

// The fifteen-bit format words a code may carry (its error correction level and mask, with their
// check bits, masked as written).
const std::array<int, 32>& format_words() {
  static const std::array<int, 32> words = [] {
    std::array<int, 32> all{};
    for (int data = 0; data < 32; ++data) {
      int remainder = data << 10;
      for (int bit = 14; bit >= 10; --bit) {
        if ((remainder & (1 << bit)) != 0) remainder ^= 0x537 << (bit - 10);
      }
      all[static_cast<std::size_t>(data)] = ((data << 10) | remainder) ^ 0x5412;
    }
    return all;
  }();
  return words;
}

// Whether either copy of the format word the sampled modules carry is within two bits of one a
// code may carry: a cheap test that the modules were sampled from a code's true corners, before
// the costlier decoding.
bool carries_format(const Modules& modules) {
  const int n = modules.size;
  int first = 0;
  for (int i = 0; i < 6; ++i) first = (first << 1) | modules.at(i, 8);
  first = (first << 1) | modules.at(7, 8);
  first = (first << 1) | modules.at(8, 8);
  first = (first << 1) | modules.at(8, 7);
  for (int j = 5; j >= 0; --j) first = (first << 1) | modules.at(8, j);
  int second = 0;
  for (int j = n - 1; j >= n - 7; --j) second = (second << 1) | modules.at(8, j);
  for (int i = n - 8; i < n; ++i) second = (second << 1) | modules.at(i, 8);
  for (const int word : format_words()) {
    if (std::popcount(static_cast<unsigned>(word ^ first)) <= 2 ||
        std::popcount(static_cast<unsigned>(word ^ second)) <= 2) {
      return true;
    }
  }
  return false;
}

// The eighteen-bit word with which a code of version 7 or above (45 modules a side or more) names
// its version, with its check bits; the bit i * 3 + j of it lies i modules along the code's edge
// and j modules across, in each of its two version blocks.
int version_word(int version) {
  int remainder = version << 12;
  for (int bit = 17; bit >= 12; --bit) {
    if ((remainder & (1 << bit)) != 0) remainder ^= 0x1F25 << (bit - 12);
  }
  return (version << 12) | remainder;
}

// The patterns every code of `modules`' size carries where it carries them: its three finder
// patterns with the light band around them, and its timing rows. The decoder never reads data
// from those modules, while the library's search for a drawn code's corners relies on them (and
// stops the program on an assertion when a corner it has placed is not dark).
void draw_fixed_patterns(Modules& modules) {
  const int n = modules.size;
  const auto set = [&](int x, int y, bool dark) {
    if (x >= 0 && y >= 0 && x < n && y < n) modules.dark[static_cast<std::size_t>(y) * n + x] = dark ? 1 : 0;
  };
  for (const auto& [left, top] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
    for (int y = -1; y <= 7; ++y) {
      for (int x = -1; x <= 7; ++x) {
        const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
        set(left + x, top + y, ring != 2 && ring != 4);
      }
    }
  }
  for (int i = 8; i < n - 8; ++i) {
    set(i, 6, i % 2 == 0);
    set(6, i, i % 2 == 0);
  }
  // A code of 45 modules or more names its size in two blocks beside its finder patterns, which
  // the decoder reads before anything else; the size sampled is the size named.
  const int version = (n - 17) / 4;
  if (version < 7) return;
  const int word = version_word(version);
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 3; ++j) {
      const bool dark = ((word >> (i * 3 + j)) & 1) != 0;
      set(i, n - 11 + j, dark);
      set(n - 11 + j, i, dark);
    }
  }
}

// The modules mirrored about the code's diagonal from its top left corner.
Modules transposed(const Modules& modules) {
  Modules turned{std::vector<std::uint8_t>(modules.dark.size()), modules.size};
  for (int y = 0; y < modules.size; ++y) {
    for (int x = 0; x < modules.size; ++x) turned.dark[static_cast<std::size_t>(x) * modules.size + y] = modules.dark[static_cast<std::size_t>(y) * modules.size + x];
  }
  return turned;
}

std::optional<std::string> decode_drawn(Modules modules);

// The sampled modules drawn clean and decoded; or, when they carry no format word, the same
// modules mirrored. A code printed or seen mirrored (a sticker read through its clear backing, a
// camera that mirrors its picture) has its corners where an upright code's are, but taken
// clockwise from the top left they run down its side first, so it is sampled mirrored about its
// diagonal: the page's reader, whose library tries a code mirrored too, reads such codes.
std::optional<std::string> decode(Modules modules) {
  if (carries_format(modules)) return decode_drawn(std::move(modules));
  Modules mirrored = transposed(modules);
  if (carries_format(mirrored)) return decode_drawn(std::move(mirrored));
  return std::nullopt;
}

bool may_decode(const Bits& bits, int size, const Projective& map) {
  if (!corners_inside(bits, size, map)) return false;
  Modules lines{std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size), size};
  if (!sample_into(bits, map, lines, 0, 8, size, 9) || !sample_into(bits, map, lines, 8, 0, 9, size)) return false;
  return carries_format(lines) || carries_format(transposed(lines));
}

std::optional<std::string> decode_sampled(const Bits& bits, int size, const Projective& map) {
  if (size >= 9 && !may_decode(bits, size, map)) return std::nullopt;
  const auto modules = sample_by(bits, size, map);
  if (!modules) return std::nullopt;
  return decode(*modules);
}

// The sampled modules, which carry a format word, drawn clean, each 3 x 3 pixels inside a quiet
// zone of four, and decoded.
std::optional<std::string> decode_drawn(Modules modules) {
  draw_fixed_patterns(modules);
  constexpr int kScale = 3;
  constexpr int kQuiet = 4;
  const int side = (modules.size + 2 * kQuiet) * kScale;
  std::vector<std::uint8_t> drawing(static_cast<std::size_t>(side) * side, 255);
  for (int y = 0; y < modules.size; ++y) {
    for (int x = 0; x < modules.size; ++x) {
      if (modules.at(x, y) == 0) continue;
      for (int dy = 0; dy < kScale; ++dy) {
        std::uint8_t* row = &drawing[static_cast<std::size_t>((y + kQuiet) * kScale + dy) * side];
        std::fill_n(row + (x + kQuiet) * kScale, kScale, std::uint8_t{0});
      }
    }
  }
  const auto hints = ZXing::DecodeHints()
                         .setFormats(ZXing::BarcodeFormat::QRCode)
                         .setIsPure(true)
                         .setTryHarder(false)
                         .setTryRotate(false)
                         .setBinarizer(ZXing::Binarizer::FixedThreshold);
  return code_text(search(ZXing::ImageView(drawing.data(), side, side, ZXing::ImageFormat::Lum), hints));
}

// How far along a ray from a finder pattern's centre along (dx, dy) its dark ring begins and ends
// (past its dark centre and its light ring), within `limit` pixels; nothing when the pixels there
// are not a finder pattern's.
std::optional<std::array<double, 2>> ring_along(const Bits& bits, double x, double y, double dx, double dy,
                                                double limit) {
  bool dark = true;
  int changes = 0;
  double inner = 0;
  for (double step = 0; step <= limit; step += 0.5) {
    const int px = static_cast<int>(std::floor(x + dx * step));
    const int py = static_cast<int>(std::floor(y + dy * step));
    if (!bits.inside(px, py)) return std::nullopt;
    const bool now = bits.at(px, py);
    if (step == 0 && !now) return std::nullopt;
    if (now == dark) continue;
    dark = now;
    // The centre's edge, the ring's inner edge, then its outer edge.
    if (++changes == 2) inner = step - 0.25;
    if (changes == 3) return std::array<double, 2>{inner, step - 0.25};
  }
  return std::nullopt;
}

// Where a ray from a finder pattern's centre along (dx, dy) leaves the pattern (see ring_along).
std::optional<Point> outer_edge(const Bits& bits, double x, double y, double dx, double dy, double limit) {
  const auto ring = ring_along(bits, x, y, dx, dy, limit);
  if (!ring) return std::nullopt;
  return Point{x + dx * (*ring)[1], y + dy * (*ring)[1]};
}

// Where a ray from a finder pattern's centre along (dx, dy) crosses the middle of its dark ring.
std::optional<Point> ring_middle(const Bits& bits, double x, double y, double dx, double dy, double limit) {
  const auto ring = ring_along(bits, x, y, dx, dy, limit);
  if (!ring) return std::nullopt;
  const double middle = ((*ring)[0] + (*ring)[1]) / 2;
  return Point{x + dx * middle, y + dy * middle};
}

// A straight line: a point on it and its direction, of unit length.
struct Line {
  double x = 0;
  double y = 0;
  double dx = 0;
  double dy = 0;
};

// The line nearest the points (least squares across it), fitted again without those a module or
// more off it.
std::optional<Line> fitted_line(std::vector<Point> points, double module) {
  std::optional<Line> line;
  for (int round = 0; round < 2 && points.size() >= 4; ++round) {
    double mx = 0;
    double my = 0;
    for (const auto& [x, y] : points) {
      mx += x;
      my += y;
    }
    mx /= static_cast<double>(points.size());
    my /= static_cast<double>(points.size());
    double sxx = 0;
    double sxy = 0;
    double syy = 0;
    for (const auto& [x, y] : points) {
      sxx += (x - mx) * (x - mx);
      sxy += (x - mx) * (y - my);
      syy += (y - my) * (y - my);
    }
    const double angle = std::atan2(2 * sxy, sxx - syy) / 2;
    line = Line{mx, my, std::cos(angle), std::sin(angle)};
    std::erase_if(points, [&](const Point& p) { return std::abs((p[0] - mx) * line->dy - (p[1] - my) * line->dx) >= module; });
  }
  return line;
}

std::optional<Point> crossing(const Line& a, const Line& b) {
  const double det = a.dx * b.dy - a.dy * b.dx;
  if (std::abs(det) < 0.2) return std::nullopt;
  const double t = ((b.x - a.x) * b.dy - (b.y - a.y) * b.dx) / det;
  return Point{a.x + t * a.dx, a.y + t * a.dy};
}

// How far from where the fitted edges put it the fourth corner is tried, in half modules.
constexpr int kFourthCornerReach = camera::kFourthCornerReach;

// Rays aimed at each side of a finder pattern.
constexpr int kSideRays = camera::kSideRays;

// Where rays from a finder pattern's centre leave it through the side that lies along `along`
// from the centre (or cross that side's ring, by `edge`): its middle part (rays leaning towards
// `across` by up to 0.6 of it), where no corner disturbs them.
using RingPoint = std::optional<Point> (*)(const Bits&, double, double, double, double, double);
std::vector<Point> side_points(const Bits& bits, const Pattern& pattern, Point along, Point across, double module,
                               RingPoint edge = outer_edge) {
  std::vector<Point> points;
  for (int ray = 0; ray < kSideRays; ++ray) {
    const double lean = -0.6 + 1.2 * ray / (kSideRays - 1);
    const double dx = along[0] + lean * across[0];
    const double dy = along[1] + lean * across[1];
    const double length = std::hypot(dx, dy);
    if (const auto point = edge(bits, pattern.x, pattern.y, dx / length, dy / length, 7 * module)) {
      points.push_back(*point);
    }
  }
  return points;
}

// A finder pattern's module along a direction: its width across the outer sides there is seven.
double module_along(const Bits& bits, const Pattern& pattern, const Point& direction) {
  const double limit = 10 * pattern.module;
  const auto ahead = outer_edge(bits, pattern.x, pattern.y, direction[0], direction[1], limit);
  const auto behind = outer_edge(bits, pattern.x, pattern.y, -direction[0], -direction[1], limit);
  if (!ahead || !behind) return pattern.module;
  return std::hypot((*ahead)[0] - (*behind)[0], (*ahead)[1] - (*behind)[1]) / 7;
}

// The code's sizes to try: the one nearest the finder patterns' distance in modules, each side
// measured in the modules along it (a code seen in perspective has modules longer one way than the
// other), and the sizes either side (a code is 21 modules a side and every fourth size above, up
// to 177).
std::vector<int> likely_sizes(const Bits& bits, const std::array<Pattern, 3>& triple) {
  const auto& [bottom_left, top_left, top_right] = triple;
  const double across_length = std::sqrt(squared(top_left, top_right));
  const double down_length = std::sqrt(squared(top_left, bottom_left));
  const Point right = {(top_right.x - top_left.x) / across_length, (top_right.y - top_left.y) / across_length};
  const Point down = {(bottom_left.x - top_left.x) / down_length, (bottom_left.y - top_left.y) / down_length};
  const double across_module = (module_along(bits, top_left, right) + module_along(bits, top_right, right)) / 2;
  const double down_module = (module_along(bits, top_left, down) + module_along(bits, bottom_left, down)) / 2;
  const double estimate = (across_length / across_module + down_length / down_module) / 2 + 7;
  const int nearest = 21 + 4 * std::max(0, static_cast<int>(std::lround((estimate - 21) / 4)));
  std::vector<int> sizes;
  for (const int size : {nearest, nearest - 4, nearest + 4}) {
    if (size >= 21 && size <= 177) sizes.push_back(size);
  }
  return sizes;
}

// The code whose finder patterns are `triple`, its outer corners found where lines fitted to the
// patterns' outer sides cross: a code seen in perspective keeps its edges straight, so its top edge
// runs along the top sides of two finder patterns, its right edge along the right side of the top
// right one and its bottom edge along the bottom side of the bottom left one, and where those meet
// is its fourth corner. That corner is tried where the lines put it and up to three modules from
// there, as a module's error in a short side's direction moves it a few modules along.
std::optional<std::string> read_by_edges(const Bits& bits, const std::array<Pattern, 3>& triple) {
  const auto& [bottom_left, top_left, top_right] = triple;
  const double module = (bottom_left.module + top_left.module + top_right.module) / 3;
  const auto unit = [](const Pattern& from, const Pattern& to) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    return Point{(to.x - from.x) / length, (to.y - from.y) / length};
  };
  const Point right = unit(top_left, top_right);
  const Point down = unit(top_left, bottom_left);
  const Point left = {-right[0], -right[1]};
  const Point up = {-down[0], -down[1]};
  const std::array<std::vector<Point>, 6> sides = {
      side_points(bits, top_left, up, right, module),     side_points(bits, top_right, up, right, module),
      side_points(bits, top_left, left, down, module),    side_points(bits, bottom_left, left, down, module),
      side_points(bits, top_right, right, down, module),  side_points(bits, bottom_left, down, right, module),
  };
  // A finder pattern's side is left by most of the rays aimed at it; at a chance pattern, by few.
  for (const auto& points : sides) {
    if (points.size() < kSideRays - 3) return std::nullopt;
  }
  const auto joined = [](const std::vector<Point>& a, const std::vector<Point>& b) {
    std::vector<Point> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
  };
  const auto top = fitted_line(joined(sides[0], sides[1]), module);
  const auto left_edge = fitted_line(joined(sides[2], sides[3]), module);
  const auto right_edge = fitted_line(sides[4], module);
  const auto bottom = fitted_line(sides[5], module);
  if (!top || !left_edge || !right_edge || !bottom) return std::nullopt;
  const auto a = crossing(*top, *left_edge);
  const auto b = crossing(*top, *right_edge);
  const auto c = crossing(*bottom, *right_edge);
  const auto d = crossing(*bottom, *left_edge);
  if (!a || !b || !c || !d) return std::nullopt;
  for (const int size : likely_sizes(bits, triple)) {
    for (int radius = 0; radius <= kFourthCornerReach; ++radius) {
      for (int i = -radius; i <= radius; ++i) {
        for (int j = -radius; j <= radius; ++j) {
          if (std::max(std::abs(i), std::abs(j)) != radius) continue;
          const Point corner = {(*c)[0] + i * module / 2, (*c)[1] + j * module / 2};
          const auto map = Projective::between(code_square(0, size), {*a, *b, corner, *d});
          if (auto text = decode_sampled(bits, size, map)) return text;
        }
      }
    }
  }
  return std::nullopt;
}

// How far from where an undistorted code has it the alignment pattern nearest the fourth corner
// is searched for, in modules: a code seen in perspective or curved moves it a few.
constexpr int kAlignmentReach = camera::kAlignmentReach;
// A spot and the places half a module from it, nearest first.
constexpr std::array<Point, 9> kAroundSpot = {Point{0, 0},  Point{-1, 0}, Point{1, 0},  Point{0, -1}, Point{0, 1},
                                              Point{-1, -1}, Point{1, -1}, Point{-1, 1}, Point{1, 1}};
// How many of an alignment pattern's 25 modules must be seen as drawn at a place worth sampling.
constexpr int kAlignmentLikeness = camera::kAlignmentLikeness;

// How many of the 25 modules of an alignment pattern centred `cx` modules across and `cy` down in
// the code that `place` maps into the picture are seen as such a pattern draws them (dark ring of
// 5, light ring of 3, dark middle); nothing when part of it lies outside the picture.
template <typename Place>
std::optional<int> alignment_likeness(const Bits& bits, const Place& place, double cx, double cy) {
  int likeness = 0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const auto [px, py] = place(cx + i, cy + j);
      const int x = static_cast<int>(std::floor(px));
      const int y = static_cast<int>(std::floor(py));
      if (!bits.inside(x, y)) return std::nullopt;
      const bool dark = std::max(std::abs(i), std::abs(j)) != 1;
      if (bits.at(x, y) == dark) ++likeness;
    }
  }
  return likeness;
}

// The code whose finder patterns are `triple`, sampled with its three finder patterns' centres
// where they are seen and the centre of the alignment pattern nearest its fourth corner where the
// picture shows one near where an undistorted code has it. Every code but the smallest carries
// that pattern, three modules in from the corner diagonally: a code curved or seen in perspective
// is mapped most truly by the points nearest it, as it bends between them.
std::optional<std::string> read_by_alignment(const Bits& bits, const std::array<Pattern, 3>& triple) {
  const auto& [bottom_left, top_left, top_right] = triple;
  for (const int size : likely_sizes(bits, triple)) {
    if (size < 25) continue;
    const double between = size - 7;
    const Point right = {(top_right.x - top_left.x) / between, (top_right.y - top_left.y) / between};
    const Point down = {(bottom_left.x - top_left.x) / between, (bottom_left.y - top_left.y) / between};
    const auto place = [&](double across, double along) {
      return Point{top_left.x + across * right[0] + along * down[0], top_left.y + across * right[1] + along * down[1]};
    };
    const double expected = size - 10;
    std::vector<std::pair<int, Point>> spots;
    for (int oy = -2 * kAlignmentReach; oy <= 2 * kAlignmentReach; ++oy) {
      for (int ox = -2 * kAlignmentReach; ox <= 2 * kAlignmentReach; ++ox) {
        const double cx = expected + ox / 2.0;
        const double cy = expected + oy / 2.0;
        const auto likeness = alignment_likeness(bits, place, cx, cy);
        if (likeness && *likeness >= kAlignmentLikeness) spots.emplace_back(*likeness, place(cx, cy));
      }
    }
    std::ranges::stable_sort(spots, [](const auto& a, const auto& b) { return a.first > b.first; });
    const double module = std::hypot(right[0], right[1]);
    std::vector<Point> tried;
    for (const auto& [likeness, spot] : spots) {
      if (tried.size() == 3) break;
      const bool near_tried = std::ranges::any_of(
          tried, [&](const Point& p) { return std::hypot(p[0] - spot[0], p[1] - spot[1]) < module; });
      if (near_tried) continue;
      tried.push_back(spot);
      // The spot is placed to half a module; its centre may lie a little to any side.
      const double far = size - 3.5;
      for (const auto& [ox, oy] : kAroundSpot) {
        const Point centre = {spot[0] + (ox * right[0] + oy * down[0]) / 2, spot[1] + (ox * right[1] + oy * down[1]) / 2};
        const auto map = Projective::between(
            {Point{3.5, 3.5}, Point{far, 3.5}, Point{size - 6.5, size - 6.5}, Point{3.5, far}},
            {Point{top_left.x, top_left.y}, Point{top_right.x, top_right.y}, centre, Point{bottom_left.x, bottom_left.y}});
        if (auto text = decode_sampled(bits, size, map)) return text;
      }
    }
  }
  return std::nullopt;
}

// How far from where its neighbours put it an alignment pattern is searched for, in modules: as far
// as the library's own search reaches.
constexpr int kPieceAlignmentReach = camera::kPieceAlignmentReach;

// The middle of the dark module that holds `spot`: the centre of the dark pixels joined to it, when
// all of them lie within a module and a half of it (the light ring of an alignment pattern parts its
// middle module from the rest); `spot` itself when they reach further, blurred into the ring.
Point dark_middle(const Bits& bits, const Point& spot, double module) {
  const int sx = static_cast<int>(std::floor(spot[0]));
  const int sy = static_cast<int>(std::floor(spot[1]));
  if (!bits.inside(sx, sy) || !bits.at(sx, sy)) return spot;
  const double reach = 1.5 * module;
  std::vector<std::array<int, 2>> pixels = {{sx, sy}};
  std::vector<std::uint8_t> seen;
  const int side = static_cast<int>(std::ceil(reach)) * 2 + 3;
  seen.assign(static_cast<std::size_t>(side) * side, 0);
  const int left = sx - side / 2;
  const int top = sy - side / 2;
  const auto mark = [&](int x, int y) -> bool {
    const int i = x - left;
    const int j = y - top;
    if (i < 0 || j < 0 || i >= side || j >= side) return false;
    auto& cell = seen[static_cast<std::size_t>(j) * side + i];
    if (cell != 0) return false;
    cell = 1;
    return true;
  };
  mark(sx, sy);
  double sum_x = 0;
  double sum_y = 0;
  for (std::size_t next = 0; next < pixels.size(); ++next) {
    const auto [x, y] = pixels[next];
    if (std::hypot(x + 0.5 - spot[0], y + 0.5 - spot[1]) > reach) return spot;
    sum_x += x + 0.5;
    sum_y += y + 0.5;
    for (const auto& [dx, dy] : {std::array<int, 2>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      if (bits.inside(x + dx, y + dy) && bits.at(x + dx, y + dy) && mark(x + dx, y + dy)) {
        pixels.push_back({x + dx, y + dy});
      }
    }
  }
  const auto count = static_cast<double>(pixels.size());
  return {sum_x / count, sum_y / count};
}

// The centre of the alignment pattern drawn nearest `guess` and within kPieceAlignmentReach
// modules of it, `right` and `down` one module along the code's rows and down its columns there;
// nothing when none is drawn there as clearly as kAlignmentLikeness asks.
std::optional<Point> alignment_near(const Bits& bits, const Point& guess, const Point& right, const Point& down) {
  const auto place = [&](double across, double along) {
    return Point{guess[0] + across * right[0] + along * down[0], guess[1] + across * right[1] + along * down[1]};
  };
  int best = kAlignmentLikeness - 1;
  int best_distance = 0;
  std::optional<Point> spot;
  constexpr int kReach = 2 * kPieceAlignmentReach;
  for (int oy = -kReach; oy <= kReach; ++oy) {
    for (int ox = -kReach; ox <= kReach; ++ox) {
      const auto likeness = alignment_likeness(bits, place, ox / 2.0, oy / 2.0);
      const int distance = ox * ox + oy * oy;
      if (likeness && (*likeness > best || (*likeness == best && spot && distance < best_distance))) {
        best = *likeness;
        best_distance = distance;
        spot = place(ox / 2.0, oy / 2.0);
      }
    }
  }
  if (!spot) return std::nullopt;
  return dark_middle(bits, *spot, std::hypot(right[0], right[1]));
}

// Where the alignment patterns of a code of `version` lie along each of its sides, in modules from
// its top left corner to their middle modules: the first six in, the last seven from the far side,
// the ones between evenly spaced by an even step.
std::vector<int> alignment_places(int version) {
  const int size = 17 + 4 * version;
  const int count = version / 7 + 2;
  const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  std::vector<int> places(static_cast<std::size_t>(count));
  places[0] = 6;
  int at = size - 7;
  for (int i = count - 1; i >= 1; --i, at -= step) places[static_cast<std::size_t>(i)] = at;
  return places;
}

// The version a code's modules name in either of its two version blocks, the one whose word is
// within three bits of the block read; 0 when neither block is near one.
int named_version(const Modules& modules) {
  const int n = modules.size;
  int version = 0;
  int fewest = 4;
  for (int block = 0; block < 2; ++block) {
    int word = 0;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 3; ++j) {
        const int dark = block == 0 ? modules.at(i, n - 11 + j) : modules.at(n - 11 + j, i);
        word |= dark << (i * 3 + j);
      }
    }
    for (int candidate = 7; candidate <= 40; ++candidate) {
      const int wrong = std::popcount(static_cast<unsigned>(word ^ version_word(candidate)));
      if (wrong < fewest) {
        fewest = wrong;
        version = candidate;
      }
    }
  }
  return version;
}

// The line through two points.
Line line_through(const Point& a, const Point& b) {
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  return {a[0], a[1], (b[0] - a[0]) / length, (b[1] - a[1]) / length};
}

// A large code (45 modules a side or more) whose finder patterns are `triple`, sampled piece by
// piece between its alignment patterns. Printed on paper that curves, or seen in strong
// perspective, such a code's modules lie on no one perspective from its corners, and a single one
// places its middle a module or more off. The code names its size, read first from a sampling of
// the whole; then each alignment pattern is searched for where those found beside it put it, and
// each square between four of them is sampled by its own perspective. A picture without such a
// code stops at the size, which only a large code names.
std::optional<std::string> read_piece_by_piece(const Bits& bits, const std::array<Pattern, 3>& triple) {
  const auto& [bottom_left, top_left, top_right] = triple;
  const auto sizes = likely_sizes(bits, triple);
  if (sizes.empty() || sizes.front() < 45) return std::nullopt;
  int size = sizes.front();
  const double module = (bottom_left.module + top_left.module + top_right.module) / 3;
  const auto unit = [](const Pattern& from, const Pattern& to) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    return Point{(to.x - from.x) / length, (to.y - from.y) / length};
  };
  // The bottom-right alignment pattern lies on the middle of the bottom-left finder pattern's top
  // ring and of the top-right one's left ring, both drawn on, wherever perspective puts it.
  const auto across = fitted_line(
      side_points(bits, bottom_left, unit(bottom_left, top_left), unit(top_left, top_right), module, ring_middle), module);
  const auto along = fitted_line(
      side_points(bits, top_right, unit(top_right, top_left), unit(top_left, bottom_left), module, ring_middle), module);
  std::optional<Point> corner = across && along ? crossing(*across, *along) : std::nullopt;
  {
    // Paper that curves bends those rings, and the lines drawn on along them miss the pattern:
    // it is sought where an undistorted code has it too.
    const double between = size - 7;
    const Point right = {(top_right.x - top_left.x) / between, (top_right.y - top_left.y) / between};
    const Point down = {(bottom_left.x - top_left.x) / between, (bottom_left.y - top_left.y) / between};
    const Point undistorted = {top_right.x + bottom_left.x - top_left.x - 3 * (right[0] + down[0]),
                               top_right.y + bottom_left.y - top_left.y - 3 * (right[1] + down[1])};
    std::optional<Point> found;
    if (corner) found = alignment_near(bits, *corner, right, down);
    if (!found) found = alignment_near(bits, undistorted, right, down);
    if (found) corner = found;
  }
  const auto whole = [&] {
    const double far = size - 3.5;
    const double near = corner ? far - 3 : far;
    const Point fourth = corner.value_or(
        Point{top_right.x - top_left.x + bottom_left.x, top_right.y - top_left.y + bottom_left.y});
    return Projective::between({Point{3.5, 3.5}, Point{far, 3.5}, Point{near, near}, Point{3.5, far}},
                               {Point{top_left.x, top_left.y}, Point{top_right.x, top_right.y}, fourth,
                                Point{bottom_left.x, bottom_left.y}});
  };
  Projective map = whole();
  const auto first = sample_by(bits, size, map);
  if (!first) return std::nullopt;
  const int version = named_version(*first);
  if (version == 0 || std::abs(17 + 4 * version - size) > 8) return std::nullopt;
  if (17 + 4 * version != size) {
    size = 17 + 4 * version;
    map = whole();
  }
  const std::vector<int> places = alignment_places(version);
  const int n = static_cast<int>(places.size());
  const auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * n + x; };
  const auto projected = [&](int x, int y) {
    return map(places[static_cast<std::size_t>(x)] + 0.5, places[static_cast<std::size_t>(y)] + 0.5);
  };
  // Where each alignment pattern lies, by its place in the grid; the three places beside the
  // finder patterns hold none and are placed by them.
  std::vector<std::optional<Point>> found(static_cast<std::size_t>(n) * n);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{n - 1, 0}, std::pair{0, n - 1}}) found[at(x, y)] = projected(x, y);
  const auto placed = [&](int x, int y) { return found[at(x, y)].value_or(projected(x, y)); };
  // One module along the code's rows and down its columns at a place, as the whole code's
  // perspective has them.
  const auto search = [&](const Point& guess, int x, int y) {
    const double cx = places[static_cast<std::size_t>(x)] + 0.5;
    const double cy = places[static_cast<std::size_t>(y)] + 0.5;
    const Point a = map(cx - 0.5, cy);
    const Point b = map(cx + 0.5, cy);
    const Point c = map(cx, cy - 0.5);
    const Point d = map(cx, cy + 0.5);
    return alignment_near(bits, guess, {b[0] - a[0], b[1] - a[1]}, {d[0] - c[0], d[1] - c[1]});
  };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (found[at(x, y)]) continue;
      // Where the three before it put it, a parallelogram's fourth corner, which follows a curve.
      Point guess = projected(x, y);
      if (x > 0 && y > 0) {
        const Point a = placed(x - 1, y);
        const Point b = placed(x, y - 1);
        const Point c = placed(x - 1, y - 1);
        guess = {a[0] + b[0] - c[0], a[1] + b[1] - c[1]};
      }
      found[at(x, y)] = search(guess, x, y);
    }
  }
  // A place still missing: where the lines through the nearest two found along its row and down
  // its column cross, searched again; then where the whole code's perspective puts it.
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (found[at(x, y)]) continue;
      std::vector<Point> in_row;
      std::vector<Point> in_column;
      for (int i = 2; i < 2 * n + 2; ++i) {
        const int k = i / 2 * (i % 2 != 0 ? 1 : -1);
        if (in_row.size() < 2 && x + k >= 0 && x + k < n && found[at(x + k, y)]) in_row.push_back(*found[at(x + k, y)]);
        if (in_column.size() < 2 && y + k >= 0 && y + k < n && found[at(x, y + k)]) {
          in_column.push_back(*found[at(x, y + k)]);
        }
      }
      if (in_row.size() < 2 || in_column.size() < 2) continue;
      const auto meet = crossing(line_through(in_row[0], in_row[1]), line_through(in_column[0], in_column[1]));
      if (!meet) continue;
      const auto near = search(*meet, x, y);
      found[at(x, y)] = near ? *near : *meet;
    }
  }
  Modules modules{std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size), size};
  for (int y = 0; y + 1 < n; ++y) {
    for (int x = 0; x + 1 < n; ++x) {
      const double x0 = places[static_cast<std::size_t>(x)];
      const double x1 = places[static_cast<std::size_t>(x + 1)];
      const double y0 = places[static_cast<std::size_t>(y)];
      const double y1 = places[static_cast<std::size_t>(y + 1)];
      const Projective square = Projective::between(
          {Point{x0 + 0.5, y0 + 0.5}, Point{x1 + 0.5, y0 + 0.5}, Point{x1 + 0.5, y1 + 0.5}, Point{x0 + 0.5, y1 + 0.5}},
          {placed(x, y), placed(x + 1, y), placed(x + 1, y + 1), placed(x, y + 1)});
      // The squares along the code's edges reach out to them.
      const int left = x == 0 ? 0 : static_cast<int>(x0);
      const int right = x + 2 == n ? size : static_cast<int>(x1);
      const int top = y == 0 ? 0 : static_cast<int>(y0);
      const int bottom = y + 2 == n ? size : static_cast<int>(y1);
      if (!sample_into(bits, square, modules, left, top, right, bottom)) return std::nullopt;
    }
  }
  return decode(modules);
}

// Where the corner opposite the top left one may lie, as offsets in sides of the code from where
// it lies when the code is seen square on: a card tipped away from the camera moves it a tenth to
// a third of a side.
constexpr auto kCornerShifts = camera::kCornerShifts;

// The code whose finder patterns are `triple`, sampled with its three finder patterns' centres
// where they are seen and the fourth corner at each place a code seen in perspective may put it.
std::optional<std::string> read_by_centres(const Bits& bits, const std::array<Pattern, 3>& triple) {
  const auto& [bottom_left, top_left, top_right] = triple;
  const double ax = top_right.x - top_left.x;
  const double ay = top_right.y - top_left.y;
  const double dx = bottom_left.x - top_left.x;
  const double dy = bottom_left.y - top_left.y;
  for (const int size : likely_sizes(bits, triple)) {
    const double far = size - 3.5;
    for (const double shift_across : kCornerShifts) {
      for (const double shift_down : kCornerShifts) {
        const Point corner = {top_left.x + (1 + shift_across) * ax + (1 + shift_down) * dx,
                              top_left.y + (1 + shift_across) * ay + (1 + shift_down) * dy};
        const auto map = Projective::between(code_square(3.5, far),
                                             {Point{top_left.x, top_left.y}, Point{top_right.x, top_right.y}, corner,
                                              Point{bottom_left.x, bottom_left.y}});
        if (auto text = decode_sampled(bits, size, map)) return text;
      }
    }
  }
  return std::nullopt;
}

// How far a timing module's middle is searched for from where the corners' map puts it, in
// eighths of a module either way along the code's rows and down its columns.
constexpr int kTimingReach = camera::kTimingReach;
// The timing modules weighed either side of each one: seven in a row alternate only along the
// timing row (or column), where chance data rarely does.
constexpr int kTimingWindow = camera::kTimingWindow;

// How far along the timing row (or column) the picture shows the middle of its module at `place`
// from where `map` puts it (at (u, v) of the code), in modules; `along` and `across` are one module
// along the line and across it, and the line alternates (dark on even places) from `first` to
// `last`. Searched over shifts of up to a module each way, along and across, for those at which
// all seven modules around it are drawn alternating as a timing line is: the middle of those
// shifts; nothing when there are none, or when they reach the end of the search (the line lies
// further off than the search can tell).
template <typename Map>
std::optional<double> timing_shift(const Bits& bits, const Map& map, double u, double v, const Point& along,
                                   const Point& across, int place, int first, int last) {
  double sum = 0;
  int matching = 0;
  for (int c = -kTimingReach; c <= kTimingReach; ++c) {
    for (int a = -kTimingReach; a <= kTimingReach; ++a) {
      bool all = true;
      for (int i = -kTimingWindow; i <= kTimingWindow && all; ++i) {
        if (place + i < first || place + i > last) continue;
        const double step = i + a / 8.0;
        const double shift = c / 8.0;
        const auto [px, py] = map(u + step * along[0] + shift * across[0], v + step * along[1] + shift * across[1]);
        const int x = static_cast<int>(std::floor(px));
        const int y = static_cast<int>(std::floor(py));
        if (!bits.inside(x, y)) return std::nullopt;
        all = bits.at(x, y) == ((place + i) % 2 == 0);
      }
      if (!all) continue;
      if (std::abs(a) == kTimingReach || std::abs(c) == kTimingReach) return std::nullopt;
      sum += a / 8.0;
      ++matching;
    }
  }
  if (matching == 0) return std::nullopt;
  return sum / matching;
}

// How far from where a map puts them the picture shows a code's columns (or rows): known at the
// finder patterns' middles (not at all) and at the timing modules found, drawn straight between.
class Shifts {
 public:
  void add(double at, double shift) { known_.emplace_back(at, shift); }
  [[nodiscard]] std::size_t size() const { return known_.size(); }
  void sort() { std::ranges::sort(known_); }
  [[nodiscard]] double operator()(double at) const {
    if (at <= known_.front().first) return known_.front().second;
    for (std::size_t i = 1; i < known_.size(); ++i) {
      const auto& [x1, s1] = known_[i];
      if (at > x1) continue;
      const auto& [x0, s0] = known_[i - 1];
      return s0 + (at - x0) / (x1 - x0) * (s1 - s0);
    }
    return known_.back().second;
  }

 private:
  std::vector<std::pair<double, double>> known_;
};

// A small code (under 45 modules a side) whose finder patterns are `triple`, sampled by the map
// from its corners (its finder patterns' centres and, when it has one, its alignment pattern's)
// set right by its timing row and column. On paper that curves, its columns and rows lie spaced
// unevenly between the corners, which no one perspective follows, and a finder pattern's centre
// found a fraction of a pixel off moves the far modules further; the timing row, alternating dark
// and light between the finder patterns, shows where each column lies, and the timing column
// where each row lies. Where the row itself lies across (its bow) is left alone: the modules beside
// it hold data, which extends its alternation now and then and draws that measure off.
std::optional<std::string> read_by_timing(const Bits& bits, const std::array<Pattern, 3>& triple) {
  const auto& [bottom_left, top_left, top_right] = triple;
  for (const int size : likely_sizes(bits, triple)) {
    if (size >= 45) continue;
    const double far = size - 3.5;
    const double between = size - 7;
    const Point right = {(top_right.x - top_left.x) / between, (top_right.y - top_left.y) / between};
    const Point down = {(bottom_left.x - top_left.x) / between, (bottom_left.y - top_left.y) / between};
    Point fourth = {top_right.x + bottom_left.x - top_left.x, top_right.y + bottom_left.y - top_left.y};
    Point fourth_in_code = {far, far};
    if (size >= 25) {
      const Point undistorted = {top_left.x + (size - 10) * (right[0] + down[0]),
                                 top_left.y + (size - 10) * (right[1] + down[1])};
      if (const auto found = alignment_near(bits, undistorted, right, down)) {
        fourth = *found;
        fourth_in_code = {size - 6.5, size - 6.5};
      }
    }
    const Projective map = Projective::between(
        {Point{3.5, 3.5}, Point{far, 3.5}, fourth_in_code, Point{3.5, far}},
        {Point{top_left.x, top_left.y}, Point{top_right.x, top_right.y}, fourth, Point{bottom_left.x, bottom_left.y}});
    // The columns by the timing row (row 6), the rows by the timing column (column 6).
    std::array<Shifts, 2> shifts;
    bool enough = true;
    for (int way = 0; way < 2 && enough; ++way) {
      auto& line = shifts[static_cast<std::size_t>(way)];
      line.add(3.5, 0);
      line.add(far, 0);
      const Point along = way == 0 ? Point{1, 0} : Point{0, 1};
      const Point across = way == 0 ? Point{0, 1} : Point{1, 0};
      for (int place = 8; place <= size - 9; ++place) {
        const double u = way == 0 ? place + 0.5 : 6.5;
        const double v = way == 0 ? 6.5 : place + 0.5;
        if (const auto shift = timing_shift(bits, map, u, v, along, across, place, 6, size - 7)) line.add(place + 0.5, *shift);
      }
      // Half the line or more is found, or it is not a code of this size there.
      enough = line.size() >= 2 + static_cast<std::size_t>(size - 16) / 2;
      line.sort();
    }
    if (!enough) continue;
    const auto set_right = [&](double u, double v) { return map(u + shifts[0](u), v + shifts[1](v)); };
    Modules modules{std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size), size};
    if (!sample_into(bits, set_right, modules, 0, 0, size, size)) continue;
    if (auto text = decode(modules)) return text;
  }
  return std::nullopt;
}

// A grey picture seen through, a byte a pixel.
struct GreyView {
  std::span<const std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

constexpr auto kMostCorners = static_cast<std::size_t>(camera::kMostCornersOfOneCode);

// Whether the column at `x` crosses a QR code's corner square through row `y` as that row does
// (`across` pixels from ring to ring): a real corner is square, while the chance patterns of a
// grained or textured surface seldom line up both ways.
bool column_crosses_corner(const GreyView& evened, int x, int y, int across) {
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
  return std::ranges::find(runs, 0) == runs.end() && finder_proportions(runs, FinderTolerance::Counting);
}

// How far a QR code's corners may lie from a right isosceles triangle: a code seen in perspective
// changes their shape a little.
constexpr double kCornerShapeLimit = camera::kCornerShapeLimit;

std::optional<double> corners_turn(const GreyView& evened, std::size_t& shown) {
  struct Corner {
    float x = 0;
    int last_row = 0;
    float size = 0;
    int rows = 0;
    double sum_x = 0;
    double sum_y = 0;
  };
  std::vector<Corner> corners;
  // The corners seen within the last four rows, in the order found: only they can be seen again, and
  // a frame tiled with look-alikes holds thousands of others.
  std::vector<std::size_t> recent;
  std::vector<int> runs;
  std::vector<int> starts;
  for (int y = 0; y < evened.height; y += 2) {
    const std::uint8_t* row = &evened.pixels[static_cast<std::size_t>(y) * evened.width];
    std::erase_if(recent, [&](std::size_t k) { return y - corners[k].last_row > 4; });
    split_into_runs(evened.width, [&](int x) { return row[x] < 128; }, runs, starts);
    // The runs alternate dark and light, starting dark.
    for (std::size_t i = 0; i + 5 <= runs.size(); i += 2) {
      const std::array<int, 5> five = {runs[i], runs[i + 1], runs[i + 2], runs[i + 3], runs[i + 4]};
      const int total = five[0] + five[1] + five[2] + five[3] + five[4];
      if (total < 7 || !finder_proportions(five, FinderTolerance::Counting)) continue;
      const float module = static_cast<float>(total) / 7.0F;
      const float centre = static_cast<float>(starts[i + 2]) + static_cast<float>(runs[i + 2]) / 2.0F;
      if (!column_crosses_corner(evened, static_cast<int>(centre), y, total)) continue;
      const auto found = std::ranges::find_if(recent, [&](std::size_t k) {
        const Corner& corner = corners[k];
        return y - corner.last_row <= 4 && std::abs(corner.x - centre) <= 2 * module &&
               std::abs(corner.size - module) <= module / 2;
      });
      if (found == recent.end()) {
        corners.push_back({centre, y, module, 1, centre, static_cast<double>(y)});
        recent.push_back(corners.size() - 1);
      } else if (Corner& same = corners[*found]; same.last_row != y) {
        same.x = centre;
        same.last_row = y;
        ++same.rows;
        same.sum_x += centre;
        same.sum_y += y;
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

// Which of the ways above a picture is read by.
enum class Ways { All, PieceByPiece };

// One cut of a picture given to the corners readers, and the finder patterns likeliest to be one
// code's corners there.
struct Cut {
  Bits bits;
  std::vector<std::array<Pattern, 3>> triples;
};

// The code whose corners one of the cuts shows, each way tried at every cut before the next way.
// The cheap ways first: piece by piece stops at the size a small code does not name, and the
// timing and alignment ways try a few placings each, while the ways by the edges and by the
// centres try hundreds of fourth corners and sizes each, most of a look's time. A code that one
// cut (the picture cut by one threshold, its evened light, twice its size) shows plainly is read
// there at once, not after every costly way has failed at the cuts before it. Each way reads the
// code whose corners it was given or nothing, so the order changes what is read only where two
// codes' corners show, and there the card is chosen among the codes in view anyway.
std::optional<std::string> read_cuts(const std::vector<Cut>& cuts, Ways ways) {
  using Way = std::optional<std::string> (*)(const Bits&, const std::array<Pattern, 3>&);
  static constexpr std::array<Way, 5> kAll{read_piece_by_piece, read_by_timing, read_by_alignment, read_by_edges,
                                           read_by_centres};
  const std::span<const Way> way_list = ways == Ways::PieceByPiece ? std::span<const Way>(kAll).first(1)
                                                                   : std::span<const Way>(kAll);
  for (const Way way : way_list) {
    for (const Cut& cut : cuts) {
      for (const auto& triple : cut.triples) {
        if (auto text = way(cut.bits, triple)) return text;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> cut_by_light_around(std::span<const std::uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return {};
  }
  const auto bits = cut_by_local_light(pixels, width, height);
  if (!bits) return {};
  std::vector<std::uint8_t> cut(bits->dark.size());
  for (std::size_t i = 0; i < cut.size(); ++i) cut[i] = bits->dark[i] != 0 ? 0 : 255;
  return cut;
}

namespace {

// Patterns whose modules differ by no more than this share of the larger are of one size: a
// code's three corners, even one seen in perspective, and tiles of one size turned are; a card's
// code among tiles of half its modules or less is not.
constexpr double kOneSizeShare = camera::kOddCornersSizeShare;

// A code of this many modules a side at most: one of a card's (version 10, 57 modules, and its
// quiet zone, leaves room).
constexpr double kMostCodeModules = camera::kOddCornersMostModules;

// Where the crowd of patterns (more than one search may weigh) holds three to a dense code's
// number of one size that few others share: a window around them, large enough to hold the code
// however it is turned (see OddSizedCorners). Few windows, each costing a search of its size, and
// together no more than the picture's pixels.
std::vector<OddSizedCorners> odd_sized_corners(const std::vector<Pattern>& patterns, int width, int height) {
  std::vector<OddSizedCorners> windows;
  if (patterns.size() <= static_cast<std::size_t>(camera::kMostFinderPatternsPerSearch)) return windows;
  constexpr auto kMostOfOneSize = static_cast<std::size_t>(camera::kMostCornersOfDenseCode);
  std::vector<bool> placed(patterns.size());
  std::vector<std::size_t> group;
  auto budget = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (placed[i]) continue;
    group.clear();
    for (std::size_t j = 0; j < patterns.size() && group.size() <= kMostOfOneSize; ++j) {
      const double larger = std::max(patterns[i].module, patterns[j].module);
      if (std::abs(patterns[i].module - patterns[j].module) <= kOneSizeShare * larger) group.push_back(j);
    }
    if (group.size() < 3 || group.size() > kMostOfOneSize) continue;
    for (const std::size_t k : group) placed[k] = true;
    // The three placed as a code's corners are, the farthest apart: two sides from one corner at a
    // right angle and of one length (within a quarter, as a code seen in perspective shows them).
    std::optional<std::array<Pattern, 4>> corners;
    double longest = 0;
    for (const std::size_t a : group) {
      for (const std::size_t b : group) {
        for (const std::size_t c : group) {
          if (a == b || a == c || b <= c) continue;
          const Pattern& corner = patterns[a];
          const double bx = patterns[b].x - corner.x;
          const double by = patterns[b].y - corner.y;
          const double cx = patterns[c].x - corner.x;
          const double cy = patterns[c].y - corner.y;
          const double first = std::hypot(bx, by);
          const double second = std::hypot(cx, cy);
          const double longer = std::max(first, second);
          if (longer <= longest || std::abs(first - second) > camera::kOddCornersSideShare * longer) continue;
          // About 15 degrees off square at most.
          if (std::abs(bx * cx + by * cy) > camera::kOddCornersMostCosine * first * second) continue;
          Pattern fourth = corner;
          fourth.x = corner.x + bx + cx;
          fourth.y = corner.y + by + cy;
          corners = std::array<Pattern, 4>{corner, patterns[b], patterns[c], fourth};
          longest = longer;
        }
      }
    }
    if (!corners) continue;
    double left = width;
    double right = 0;
    double top = height;
    double bottom = 0;
    double module = 0;
    for (const Pattern& corner : *corners) {
      left = std::min(left, corner.x);
      right = std::max(right, corner.x);
      top = std::min(top, corner.y);
      bottom = std::max(bottom, corner.y);
      module = std::max(module, corner.module);
    }
    if (longest > kMostCodeModules * module) continue;
    // The corners' centres lie 3.5 modules inside the code; four modules of quiet zone around it.
    const double half = std::max(right - left, bottom - top) / 2 + camera::kOddCornersMarginModules * module;
    const double cx = (left + right) / 2;
    const double cy = (top + bottom) / 2;
    PictureWindow window;
    window.left = std::max(0, static_cast<int>(std::floor(cx - half)));
    window.top = std::max(0, static_cast<int>(std::floor(cy - half)));
    window.width = std::min(width, static_cast<int>(std::ceil(cx + half))) - window.left;
    window.height = std::min(height, static_cast<int>(std::ceil(cy + half))) - window.top;
    if (window.width <= 0 || window.height <= 0) continue;
    // Together no more than the picture's own pixels: a crowd of many sizes shows many such groups.
    const auto area = static_cast<std::uint64_t>(window.width) * static_cast<std::uint64_t>(window.height);
    if (area > budget) break;
    budget -= area;
    const auto shown = static_cast<std::size_t>(std::ranges::count_if(patterns, [&](const Pattern& p) {
      return p.x >= window.left && p.x < window.left + window.width && p.y >= window.top &&
             p.y < window.top + window.height;
    }));
    windows.push_back({window, shown});
  }
  return windows;
}

// How far apart a code seen aslant or curved draws its corners' sizes, and its two sides from one
// corner: its near corner squares a third larger than its far ones, a side a third longer.
constexpr double kUnevenShare = camera::kOneCodeUnevenShare;

// Whether the patterns are exactly three placed as one code's corners are: of about one size, two
// sides from one of them of about one length (see kUnevenShare) and at about a right angle (as
// odd_sized_corners places them), and no longer than a card's code. Evidence enough to read the
// code from its corners before the costlier looks, which such a code, curved or seen aslant,
// mostly defeats.
bool placed_as_one_code(const std::vector<Pattern>& patterns) {
  if (patterns.size() != 3) return false;
  double smallest = patterns[0].module;
  double largest = patterns[0].module;
  for (const Pattern& p : patterns) {
    smallest = std::min(smallest, p.module);
    largest = std::max(largest, p.module);
  }
  if (largest - smallest > kUnevenShare * largest) return false;
  for (std::size_t a = 0; a < 3; ++a) {
    const Pattern& corner = patterns[a];
    const Pattern& b = patterns[(a + 1) % 3];
    const Pattern& c = patterns[(a + 2) % 3];
    const double bx = b.x - corner.x;
    const double by = b.y - corner.y;
    const double cx = c.x - corner.x;
    const double cy = c.y - corner.y;
    const double first = std::hypot(bx, by);
    const double second = std::hypot(cx, cy);
    const double longer = std::max(first, second);
    if (longer <= 0 || longer > kMostCodeModules * largest) continue;
    if (std::abs(first - second) > kUnevenShare * longer) continue;
    if (std::abs(bx * cx + by * cy) > camera::kOddCornersMostCosine * first * second) continue;
    return true;
  }
  return false;
}

// The finder-like patterns the cut shows and its inverse shows, each seen along two rows at least:
// a corner square of a code or a tile is crossed by rows through the whole of its middle, while
// noise draws its chance ones along one row, by the hundred in a noisy frame. Counted to a bound,
// past which the picture is crowded whatever more it shows; the page's reader counts them alike.
FinderPatternCounts count_confirmed(Bits& bits) {
  constexpr auto kCounted = 16 * static_cast<std::size_t>(camera::kMostFinderPatternsPerSearch);
  FinderPatternCounts counts;
  std::vector<Pattern> last_confirmed;
  const auto confirmed = [&](std::vector<OddSizedCorners>& odd_sized) {
    std::vector<Pattern> patterns = finder_patterns(bits, kCounted);
    std::erase_if(patterns, [](const Pattern& p) { return p.rows < 2; });
    odd_sized = odd_sized_corners(patterns, bits.width, bits.height);
    last_confirmed = std::move(patterns);
    return last_confirmed.size();
  };
  counts.plain = confirmed(counts.plain_odd_sized);
  counts.plain_one_code = placed_as_one_code(last_confirmed);
  for (std::uint8_t& dark : bits.dark) dark = dark != 0 ? 0 : 1;
  counts.negative = confirmed(counts.negative_odd_sized);
  return counts;
}

}  // namespace

FinderPatternCounts count_finder_patterns(std::span<const std::uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return {};
  }
  auto bits = cut_by_local_light(pixels, width, height);
  if (!bits) return {};
  return count_confirmed(*bits);
}

std::vector<FinderPatternCounts> count_finder_patterns_in_windows(std::span<const std::uint8_t> pixels, int width,
                                                                 int height, std::span<const PictureWindow> windows) {
  std::vector<FinderPatternCounts> counts(windows.size());
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return counts;
  }
  const auto bits = cut_by_local_light(pixels, width, height);
  if (!bits) return counts;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const PictureWindow& w = windows[i];
    if (w.left < 0 || w.top < 0 || w.width <= 0 || w.height <= 0 || w.left + w.width > width ||
        w.top + w.height > height) {
      continue;
    }
    Bits window{std::vector<std::uint8_t>(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height)),
                w.width, w.height};
    for (int y = 0; y < w.height; ++y) {
      std::copy_n(&bits->dark[static_cast<std::size_t>(w.top + y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(w.left)],
                  w.width, &window.dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(w.width)]);
    }
    counts[i] = count_confirmed(window);
  }
  return counts;
}

std::optional<double> qr_corners_turn(std::span<const std::uint8_t> evened, int width, int height, std::size_t& shown) {
  shown = 0;
  if (width <= 0 || height <= 0 || evened.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return std::nullopt;
  }
  return corners_turn(GreyView{evened, width, height}, shown);
}

bool shows_qr_corners(std::span<const std::uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return false;
  }
  const auto bits = cut_by_local_light(pixels, width, height);
  return bits && !likely_triples(finder_patterns(*bits)).empty();
}

namespace {

std::optional<std::string> read_by_corners(std::span<const GreyPicture> pictures, Ways ways) {
  std::vector<Cut> cuts;
  for (const GreyPicture& picture : pictures) {
    const auto [pixels, width, height] = picture;
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
      continue;
    }
    for (auto bits : {cut_by_local_light(pixels, width, height), cut_by_one_threshold(pixels, width, height)}) {
      if (!bits) continue;
      auto triples = likely_triples(finder_patterns(*bits));
      cuts.push_back({std::move(*bits), std::move(triples)});
    }
  }
  return read_cuts(cuts, ways);
}

std::optional<std::string> read_by_corners(std::span<const std::uint8_t> pixels, int width, int height, Ways ways) {
  const std::array<GreyPicture, 1> picture{{{pixels, width, height}}};
  return read_by_corners(picture, ways);
}

}  // namespace

std::optional<std::string> read_qr_by_corners(std::span<const std::uint8_t> pixels, int width, int height) {
  return read_by_corners(pixels, width, height, Ways::All);
}

std::optional<std::string> read_qr_by_corners(std::span<const GreyPicture> pictures) {
  return read_by_corners(pictures, Ways::All);
}

std::optional<std::string> read_large_qr_by_corners(std::span<const std::uint8_t> pixels, int width, int height) {
  return read_by_corners(pixels, width, height, Ways::PieceByPiece);
}

}  // namespace quill
