#include "academic/code128_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "academic/camera_reader_table.h"
#include "academic/code_search.h"

namespace quill::camera_reader {
namespace {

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
  return search(ZXing::ImageView(clean.data(), width, kHeight, ZXing::ImageFormat::Lum),
                   ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128).setTryRotate(false));
}

}  // namespace

// A Code 128 barcode read along the rows of `pictures`, each character by its edge-to-edge widths
// (see edge_codes), where the library's own row reading gives up on it; rows from the middle out,
// at most 256 of each picture at first, both ways along each. With `every_row_twice`, no row counts
// until a second row of the same picture reads the same values.
ZXing::Result read_rows_by_edges(std::initializer_list<const Picture*> pictures, bool every_row_twice) {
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

}  // namespace quill::camera_reader
