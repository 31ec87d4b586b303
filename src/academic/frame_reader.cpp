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
#include <span>
#include <string_view>
#include <vector>

#include "academic/code128_rows.h"
#include "academic/code_search.h"
#include "academic/frame_pictures.h"
#include "academic/qr_corners.h"
#include "platform/base64.h"
#include "uploads/image_check.h"

namespace quill {
namespace {

using namespace camera_reader;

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

// How much of a frame's edge strength must lie near its leading direction for the frame to be
// turned by that direction: a card's barcode puts a fifth or more there, even turned, blurred and
// noisy, while edges running every way (a frame with nothing in it: a room, a face, a desk's grain)
// put an eighth or less, and turning such a frame adds the costliest looks for nothing. The page's
// reader turns a frame under the same rule.
constexpr double kLeadingShare = camera::kLeadingEdgeShare;

// Whether edges lead a picture in `direction` as a barcode's bars do: by `share` of the edge
// strength at least, lying in lines there (see kLinedShare), and in lines that run one way (see
// kLinedOverAcross). Fine grain or noise on the pixel grid, or squares tiled over a frame, can lead
// it by the share alone, and each look at a barcode turned level costs a few frames' work.
bool bars_lead(const EdgeDirection& direction, double share) {
  return direction.share >= share && direction.lined >= kLinedShare &&
         direction.lined >= kLinedOverAcross * direction.lined_across;
}

// The most corner squares one QR code shows (see qr_corners_turn).
constexpr auto kMostCorners = static_cast<std::size_t>(camera::kMostCornersOfOneCode);

// The most corner squares the frame or its negative (the fewer of the two) may show for the
// last look at a QR code: a dense code shows a dozen or so, its data drawing some by chance,
// while a grained surface shows them by the score in both.
constexpr auto kMostCornersOfDenseCode = static_cast<std::size_t>(camera::kMostCornersOfDenseCode);

// Whether a frame whose evened pictures showed more corner squares than one code has shows a dense
// code's corners itself: two to mostCornersOfDenseCode finder-like patterns the way round it is
// looked at (`negative`), and no more than that the other way (counted before the first look, as
// the page's reader counts them). A large code's data holds squares like its corners by the
// dozen, which evened light brings out; the frame cut by the light around each pixel shows its
// three corners and a few of those, as the page's finder sees them, and the page takes its looks
// for a code's corners there. A grained surface or noise shows them by the score one way or both.
bool shows_dense_code_corners(const FinderPatternCounts& counts, bool negative) {
  const std::size_t shown = negative ? counts.negative : counts.plain;
  return shown >= 2 && std::max(counts.plain, counts.negative) <= kMostCornersOfDenseCode;
}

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
  // The finder-like patterns the frame and its negative show (see SearchScope), and each of its
  // windows when it shows too many (see read_qr_in_windows).
  FinderPatternCounts finder_patterns;
  std::vector<FinderPatternCounts> window_patterns;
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

// The largest side of a frame looked at twice its size: at most four times its pixels, which is
// no more than an ordinary camera frame's.
constexpr int kLargestSideDoubled = camera::kLargestSideDoubled;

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
    // A level barcode whose thin bars blur into one another, which the library's run-by-run
    // matching rejects and the page's library reads: its rows read by their edge-to-edge widths,
    // as a turned one's are below.
    found = read_rows_by_edges({&turning});
    if (found.isValid()) return found;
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

// The card's symbologies, searched as thoroughly as the reader can.
const ZXing::DecodeHints& card_hints() {
  static const auto hints = ZXing::DecodeHints().setTryHarder(true).setTryRotate(true).setFormats(kCardFormats);
  return hints;
}

// The card's barcode searched level only, along rows averaged along the bars of a level barcode.
// Two rows must read the same text, each the mean of nine: the library matches each character
// loosely, and the check character lets through one row in 103 whose misread characters cancel
// in it. A label turned 45 degrees, made grey from its stored levels, read one such row alone as
// another code, two characters wrong.
const ZXing::DecodeHints& level_barcode_hints() {
  static const auto hints = ZXing::DecodeHints()
                                .setTryHarder(true)
                                .setTryRotate(false)
                                .setMinLineCount(2)
                                .setFormats(ZXing::BarcodeFormat::Code128);
  return hints;
}

// One picture as the looks below take it (the negative of the frame sent when `negative`; the
// looks for a barcode left out when `qr_only`), and what the looks before made of it.
struct Sight {
  const Picture& frame;
  FrameWork& work;
  bool negative = false;
  bool qr_only = false;
  Picture evened;
  // How far a QR code whose corners the evened picture shows is turned (see qr_corners_turn).
  std::optional<double> turn;
  // The picture the slant looks turn (the frame, or the frame turned a quarter), and the direction
  // across the bars that leads it.
  Picture quarter;
  const Picture* turning = nullptr;
  EdgeDirection across_bars;
  // Whether the evened picture showed more corner squares than one code has (see
  // shows_dense_code_corners).
  bool many_corners = false;
};

// One look at a picture: its name, its gate (asked when its turn comes) and the look itself; a look
// the page's reader takes that this reader takes elsewhere has neither, and keeps its place in the
// list so that the two lists stay one.
struct SightLook {
  std::string_view name;
  bool (*gate)(const Sight&) = nullptr;
  ZXing::Result (*take)(Sight&) = nullptr;
};

constexpr auto kAlways = [](const Sight&) { return true; };
constexpr auto kBarcodes = [](const Sight& sight) { return !sight.qr_only; };

// Every look the reader takes at one picture, in order, until one finds a code: the list of the
// readers' table (its "pictureLooks"), which the page's reader takes in each picture too.
constexpr std::array<SightLook, 13> kSightLooks{{
    {"whole picture", kAlways, [](Sight& sight) { return read_picture(sight.frame, card_hints()); }},
    // The same search with one threshold for each row, from the row's histogram, as the page's
    // reader also tries: the local threshold above breaks up modules where paper is grained, a
    // printed code is drawn with coloured corners or a card curves away from the light. For QR codes
    // only: the library reads a barcode's rows with these very thresholds whichever binarizer it is
    // given, so the first look has already searched them.
    {"one threshold a row", kAlways,
     [](Sight& sight) {
       return read_picture(sight.frame, ZXing::DecodeHints(card_hints())
                                            .setBinarizer(ZXing::Binarizer::GlobalHistogram)
                                            .setFormats(ZXing::BarcodeFormat::QRCode));
     }},
    // A quarter of the pixels: far cheaper than the looks below.
    {"quarter of the pixels", [](const Sight& sight) { return sight.frame.width >= 2 && sight.frame.height >= 2; },
     [](Sight& sight) { return read_picture(half_size(sight.frame), card_hints()); }},
    // A QR code whose ink came out thin, its dark parts widened (a barcode's bars would lose their
    // widths: QR codes only).
    {"ink widened", kAlways,
     [](Sight& sight) {
       return read_picture(dark_widened(sight.frame),
                           ZXing::DecodeHints(card_hints()).setFormats(ZXing::BarcodeFormat::QRCode));
     }},
    // A second look under evened-out light, for codes that uneven lighting hid from the first;
    // there the corners of a QR code are counted, which gate the looks after it here and at the
    // frame (see qr_corners_turn).
    {"evened light", kAlways,
     [](Sight& sight) {
       sight.evened = evened_light(sight.frame);
       ZXing::Result found = read_picture(sight.evened, card_hints());
       if (found.isValid()) return found;
       std::size_t corners = 0;
       sight.turn = qr_corners_turn(sight.evened.pixels, sight.evened.width, sight.evened.height, corners);
       FrameWork& work = sight.work;
       sight.many_corners = corners > kMostCorners;
       if (corners <= kMostCorners) work.corners = std::max(work.corners, corners);
       else work.many_corners = true;
       work.fewest_corners = std::min(work.fewest_corners, corners);
       return found;
     }},
    // Taken at every picture made from the frame by the looks at the frame, after this list: every
    // look at the picture's negative (see look_both_ways).
    {"negative searched whole"},
    // A QR code held turned: the reader finds its corners aslant but then misses its modules where
    // the page's reader, placing them otherwise, reads it. Turned upright by the line between its
    // corners, it is read as a code held straight.
    {"turned upright by its corners",
     [](const Sight& sight) {
       return sight.turn && *sight.turn > 3 && *sight.turn < 87 &&
              turned_pixels(sight.frame, *sight.turn) <= 2 * kLargestFramePixels;
     },
     [](Sight& sight) {
       return read_picture(turned_level(sight.frame, *sight.turn),
                           ZXing::DecodeHints(card_hints()).setFormats(ZXing::BarcodeFormat::QRCode));
     }},
    // The library's own detector searches for a QR code's fourth corner in every search above.
    {"fourth corner searched for"},
    // A QR code on a card tipped towards or away from the camera, when the frame shows its corners:
    // one code's under evened light, or a dense code's in the frame itself (its evened picture
    // shows its data's squares too), where the page's finder sees them and takes this look.
    {"tipped back",
     [](const Sight& sight) {
       return sight.turn.has_value() ||
              (sight.many_corners && shows_dense_code_corners(sight.work.finder_patterns, sight.negative));
     },
     [](Sight& sight) {
       const auto qr_hints = ZXing::DecodeHints(card_hints()).setFormats(ZXing::BarcodeFormat::QRCode);
       for (const double narrowing : camera::kTipNarrowings) {
         for (int narrow = 0; narrow < 4; ++narrow) {
           ZXing::Result found = read_picture(tipped_back(sight.frame, narrow, narrowing), qr_hints);
           if (found.isValid()) return found;
         }
       }
       return ZXing::Result();
     }},
    // The card's barcode under the conditions that defeat the first looks; searched level only, as
    // the rows were averaged along the bars of a level barcode (an upright one was searched above).
    {"level barcode rows", kBarcodes,
     [](Sight& sight) {
       return read_every_row(level_barcode_picture(sight.frame, sight.negative, sight.work.negative_level),
                             level_barcode_hints());
     }},
    // A card held at a slant: the barcode's rows cross the bars only where they are level, so the
    // frame is turned until the edges that lead it lie upright (when they lead it: see
    // kLeadingShare), and looked at level once more. A card held nearer upright than level is first
    // turned a quarter exactly and looked at level, as the page's reader does: turning it by the
    // measured angle instead resamples every pixel, which blurred bars under two pixels wide that the
    // page had read.
    {"level barcode rows a quarter turned", kBarcodes,
     [](Sight& sight) {
       FrameWork& work = sight.work;
       if (!work.upright) work.upright = leading_edge_direction(sight.frame);
       sight.across_bars = *work.upright;
       sight.turning = &sight.frame;
       if (sight.across_bars.degrees <= 45 || sight.across_bars.degrees >= 135) return ZXing::Result();
       sight.quarter = quarter_turn(sight.frame);
       sight.turning = &sight.quarter;
       ZXing::Result found = read_every_row(
           level_barcode_picture(sight.quarter, sight.negative, work.negative_quarter_level), level_barcode_hints());
       if (found.isValid()) return found;
       if (!work.quarter) work.quarter = leading_edge_direction(sight.quarter);
       sight.across_bars = *work.quarter;
       return found;
     }},
    {"barcode turned level",
     [](const Sight& sight) { return !sight.qr_only && bars_lead(sight.across_bars, kLeadingShare); },
     [](Sight& sight) {
       return read_turned_barcode(*sight.turning, sight.across_bars, sight.work.many_corners || sight.work.crowded());
     }},
    // The slant looks again under evened-out light, as the page's reader also takes them. Glare or a
    // shadow across part of a barcode hides some of its edges, and their share falls a little below
    // the rule's, while a frame with nothing in it puts far less there: such a frame is measured
    // again there and turned by what leads it. A barcode dimmed and washed out in places, whose edges
    // lead the frame, still misses turned level in the frame's own light and reads turned level in
    // the evened one.
    {"barcode turned level under evened light",
     [](const Sight& sight) { return !sight.qr_only && bars_lead(sight.across_bars, kEvenedShare); },
     [](Sight& sight) {
       Picture evened_turning = sight.turning == &sight.frame ? sight.evened : quarter_turn(sight.evened);
       const EdgeDirection evened_bars = leading_edge_direction(evened_turning);
       if (!bars_lead(evened_bars, kLeadingShare)) return ZXing::Result();
       return read_turned_barcode(evened_turning, evened_bars, sight.work.many_corners || sight.work.crowded());
     }},
}};

// Every look at one picture (see kSightLooks) until one finds a code.
ZXing::Result look_for_code(const Picture& frame, FrameWork& work, bool negative, bool qr_only = false) {
  Sight sight{frame, work, negative, qr_only, {}, std::nullopt, {}, nullptr, {}};
  for (const SightLook& look : kSightLooks) {
    if (look.take == nullptr || !look.gate(sight)) continue;
    ZXing::Result found = look.take(sight);
    if (found.isValid()) return found;
  }
  return {};
}

// The windows of a crowded frame (see read_qr_in_windows), overlapping by half a window.
std::vector<PictureWindow> crowded_windows(int frame_width, int frame_height) {
  constexpr int kSide = camera::kCrowdedWindowSide;
  const int width = std::min(kSide, frame_width);
  const int height = std::min(kSide, frame_height);
  std::vector<PictureWindow> windows;
  for (int top = 0;; top += kSide / 2) {
    top = std::min(top, frame_height - height);
    for (int left = 0;; left += kSide / 2) {
      left = std::min(left, frame_width - width);
      windows.push_back({left, top, width, height});
      if (left + width >= frame_width) break;
    }
    if (top + height >= frame_height) break;
  }
  return windows;
}

// A QR code among more finder-like patterns than the library's finder may weigh (a card held
// against a tiled or printed pattern, a sheet of codes): searched for in windows of the frame that
// each show few enough, overlapping by half a window, so that a code up to half a window wide lies
// whole in one of them. Each window costs the library about what a frame of its size with nothing
// in it does, and together they hold four times the frame's pixels at most.
ZXing::Result read_qr_in_windows(const Picture& frame, FrameWork& work, bool negative) {
  const std::vector<PictureWindow> windows = crowded_windows(frame.width, frame.height);
  // Counted once, for the frame and its negative alike: the negative's windows show the patterns
  // the frame's show inverted.
  if (work.window_patterns.size() != windows.size()) {
    work.window_patterns = count_finder_patterns_in_windows(frame.pixels, frame.width, frame.height, windows);
    if (negative) {
      for (FinderPatternCounts& counts : work.window_patterns) std::swap(counts.plain, counts.negative);
    }
  }
  const auto qr = ZXing::DecodeHints().setTryHarder(true).setTryRotate(false).setFormats(ZXing::BarcodeFormat::QRCode);
  const auto read_window = [&](const PictureWindow& window) {
    const std::uint8_t* start = &frame.pixels[static_cast<std::size_t>(window.top) * frame.width + window.left];
    return read_view(ZXing::ImageView(start, window.width, window.height, ZXing::ImageFormat::Lum, frame.width), qr);
  };
  // A code among look-alikes of another size first: its window is sized from its own corners, and
  // may hold a code larger than half a window, turned.
  for (const OddSizedCorners& odd : negative ? work.finder_patterns.negative_odd_sized : work.finder_patterns.plain_odd_sized) {
    const SearchScope scope(odd.shown, nullptr);
    if (!SearchScope::qr_allowed()) continue;
    ZXing::Result found = read_window(odd.window);
    if (found.isValid()) return found;
  }
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const PictureWindow& window = windows[i];
    const FinderPatternCounts& counts = work.window_patterns[i];
    const SearchScope scope(negative ? counts.negative : counts.plain, nullptr);
    if (!SearchScope::qr_allowed()) continue;
    ZXing::Result found = read_window(window);
    if (found.isValid()) return found;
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
  return read_qr_in_windows(frame, work, negative);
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


// A QR code whose corners the frame shows but which every look above missed, read from its
// corners (see read_qr_by_corners): in the frame, under evened light, at twice the size of a small
// frame and at a quarter of the pixels, when the frame shows three placed as a code's are; and
// stretched back as a tipped card is seen square on, where a large code on curved paper that is
// tipped too shows its far corners (drawn so narrow that their rings no longer match along rows
// and down columns alike, see tipped_back), read there piece by piece only, at a few samplings.
std::optional<std::string> read_qr_by_corners_looks(const Picture& frame, bool shows_corners, bool dense) {
  const auto read = [](const Picture& picture) {
    return read_qr_by_corners(picture.pixels, picture.width, picture.height);
  };
  const auto read_tipped_large = [&frame]() -> std::optional<std::string> {
    for (const double narrowing : camera::kTipNarrowings) {
      for (int narrow = 0; narrow < 4; ++narrow) {
        const Picture tipped = tipped_back(frame, narrow, narrowing);
        if (auto text = read_large_qr_by_corners(tipped.pixels, tipped.width, tipped.height)) return text;
      }
    }
    return std::nullopt;
  };
  // A dense code (its data draws corner squares of its own) tipped back is read piece by piece
  // at a few samplings before the ways that place the whole code hundreds of times at each size:
  // on such a code those cost a second and more, and miss where it is tipped.
  const bool tipped_first = shows_corners && dense;
  const bool small = std::max(frame.width, frame.height) <= kLargestSideDoubled && frame.width >= 2 && frame.height >= 2;
  // The frame, its evened picture and a small frame at twice its size first, read together (each
  // way of reading at all three before the next, costlier way): the looks at a frame that shows
  // one code's corners take this look second (see kLooks), where the mirrored search below would
  // cost as much as another look at the frame on every such code.
  if (shows_corners) {
    const Picture evened = evened_light(frame);
    std::vector<GreyPicture> pictures{{frame.pixels, frame.width, frame.height},
                                      {evened.pixels, evened.width, evened.height}};
    Picture doubled;
    if (small) {
      doubled = double_size(frame);
      pictures.push_back({doubled.pixels, doubled.width, doubled.height});
    }
    if (auto text = read_qr_by_corners(pictures, tipped_first ? CostlyLater(read_tipped_large) : CostlyLater())) {
      return text;
    }
  }
  // A code printed or seen mirrored (a sticker read through its clear backing, a camera that
  // mirrors its picture), which the page's library reads by trying each code it finds mirrored
  // too and this one never does: the library's search of the frame mirrored back.
  if (auto text = code_text(read_picture(mirrored(frame), ZXing::DecodeHints(card_hints()).setFormats(ZXing::BarcodeFormat::QRCode)))) {
    return text;
  }
  // A small code whose corner squares blur into their rings at the frame's size may show all
  // three only at twice it, as the page's look at a small frame doubled finds them (a frame that
  // shows them was read so above).
  if (small && !shows_corners) {
    const Picture doubled = double_size(frame);
    if (shows_qr_corners(doubled.pixels, doubled.width, doubled.height)) {
      if (auto text = read(doubled)) return text;
    }
  }
  if (shows_corners) {
    if (frame.width >= 4 && frame.height >= 4) {
      if (auto text = read(half_size(frame))) return text;
    }
  }
  if (tipped_first) return std::nullopt;
  return read_tipped_large();
}

// A frame as the list of looks below takes it: the frame as sent, its negative once a look needs
// it, and what the looks before have found out about it.
struct Frame {
  Picture plain;
  Picture negative;
  FrameWork work;
  FrameKind kind = FrameKind::Unknown;
  std::span<const std::uint8_t> encoded;

  // Whether edges lead the frame or the frame turned a quarter as a barcode's bars do, by `share`
  // (see bars_lead).
  [[nodiscard]] bool bars_lead_by(double share) const {
    return (work.upright && bars_lead(*work.upright, share)) || (work.quarter && bars_lead(*work.quarter, share));
  }
};

// One look at a frame: its name, whether it is taken (its gate, asked when its turn comes, after
// the looks before it), and the look itself, which answers the code's text or nothing.
struct Look {
  std::string_view name;
  bool (*gate)(const Frame&);
  std::optional<std::string> (*take)(Frame&);
};

// A look the page's reader takes at the frame that the core's takes elsewhere: in each picture's
// own looks (see kSightLooks) or inside the library's own search. It keeps its place in the list,
// so that the two lists stay one, and costs nothing here.
constexpr auto kTakenElsewhere = [](const Frame&) { return false; };
constexpr auto kNothingMore = [](Frame&) { return std::optional<std::string>(); };

// Whether the frame shows a QR code's corners (see counts_show_qr_corners), from the finder-like
// patterns counted before the first look.
bool shows_corners(const Frame& frame) {
  return counts_show_qr_corners(frame.work.finder_patterns.plain, frame.work.finder_patterns.negative);
}

// Whether the frame shows one code's three corners and nothing like more (see
// counts_show_one_code), from the finder-like patterns counted before the first look.
bool shows_one_code(const Frame& frame) {
  return counts_show_one_code(frame.work.finder_patterns.plain_one_code, frame.work.finder_patterns.negative);
}

// Whether a small frame shows a QR code's corners, for the looks at twice its size. Not a frame
// that shows one code's three corners: its code, not read from them, was not read at twice the
// size either in any photograph tried, and each of these looks costs a few frames' work.
bool doubled_for_corners(const Frame& frame) {
  return shows_corners(frame) && !shows_one_code(frame) &&
         std::max(frame.plain.width, frame.plain.height) <= kLargestSideDoubled && frame.plain.width >= 2 &&
         frame.plain.height >= 2;
}

// The code read from its corners (see read_qr_by_corners_looks).
std::optional<std::string> read_by_corners(Frame& frame) {
  const bool corners_shown = shows_qr_corners(frame.plain.pixels, frame.plain.width, frame.plain.height);
  // Its luminance weighed as the page's reader weighs it: a small code in coloured ink, which
  // the page reads, stands out from its paper more there (see Weighing).
  Picture weighed = frame.plain;
  if (auto reopened = open_decoder(frame.kind, frame.encoded)) {
    if (auto as_stored = luminance(*reopened, Weighing::AsStored)) weighed.pixels = std::move(*as_stored);
  }
  return read_qr_by_corners_looks(weighed, corners_shown, frame.work.many_corners);
}

// Every look the reader takes at a frame, in order, until one reads a code: the list of the
// readers' table (its "looks"), which the page's reader takes in the same order.
constexpr std::array<Look, 11> kLooks{{
    // Every look at the frame as sent (see look_for_code).
    {"frame", [](const Frame&) { return true; },
     [](Frame& frame) { return code_text(look_at(frame.plain, frame.work, false)); }},
    // A QR code whose three corners alone show, seen aslant, curved or tipped, which the looks
    // below at its negative, at other sizes and under evened light mostly miss as the frame's own
    // looks did, each at the cost of a frame or more: read from its corners next. Its negative
    // shows at most two, so the code is not printed light on dark.
    {"QR code by its corners, one code in view", shows_one_code, read_by_corners},
    // A code printed light on dark (the page's camera reader reads those too, and it sends a frame
    // only once it has read a code in it): the same looks at the frame's negative.
    {"negative", [](const Frame&) { return true; },
     [](Frame& frame) {
       frame.negative = frame.plain;
       turn_negative(frame.negative);
       return code_text(look_at(frame.negative, frame.work, true));
     }},
    // A QR code whose corners show, seen in perspective, curved or small, that the library's
    // detector places wrongly: read from its corners (see read_qr_by_corners_looks), before the
    // looks at twice the size, at a quarter of the pixels and under evened light, which such a
    // code mostly defeats at the cost of several frames (the corners look reads its evened
    // picture and a small frame at twice its size itself, each way of reading cheapest first).
    // A frame with no corner in it (see qr_corners_turn) or a grained surface that shows them by
    // the score pays nothing more, and nor does one that shows more finder-like patterns than the
    // corners reader weighs (it was searched window by window).
    {"QR code by its corners",
     [](const Frame& frame) {
       const FrameWork& work = frame.work;
       return !shows_one_code(frame) && !work.crowded() &&
              (work.corners >= 2 || (work.many_corners && (work.fewest_corners <= kMostCornersOfDenseCode ||
                                                           shows_dense_code_corners(work.finder_patterns, false))));
     },
     read_by_corners},
    // A small frame that shows some of a QR code's corners: the looks for a QR code again at twice
    // its size (see double_size); a frame with nothing in it is not doubled. The negative is
    // doubled and turned back, as the frame's light was first measured there.
    {"small frame at twice its size",
     [](const Frame& frame) {
       return doubled_for_corners(frame);
     },
     [](Frame& frame) {
       Picture doubled = double_size(frame.negative);
       turn_negative(doubled);
       return code_text(look_both_ways(std::move(doubled), frame.work.finder_patterns, true));
     }},
    // The looks again at a quarter of the pixels. A barcode the frame shows by its leading edges,
    // blurred and compressed and held turned, reads there once turned level, its edges sharper and
    // its noise averaged away: every look. Any other frame gets the looks for a QR code only: a
    // small code turned in a large frame, its modules two pixels wide and noisy, shows no corner
    // at full size and shows them there. A frame that shows a QR code's corners but no barcode's
    // edges gets no barcode looks either: a barcode tipped back, its edges fanned out, read a
    // single wrong character from one row there.
    {"quarter of the pixels", [](const Frame& frame) { return frame.plain.width >= 2 && frame.plain.height >= 2; },
     [](Frame& frame) {
       const bool qr_only = !frame.bars_lead_by(kLeadingShare);
       return code_text(look_both_ways(half_size(frame.plain), frame.work.finder_patterns, qr_only));
     }},
    // A code that uneven light hid. The frame's own looks searched its evened picture whole and
    // turned its barcode level there (see kSightLooks); what is left is a small frame showing a QR
    // code's corners, its evened picture at twice its size, where the corner rings part again.
    {"light evened out",
     [](const Frame& frame) {
       return doubled_for_corners(frame);
     },
     [](Frame& frame) {
       return code_text(look_both_ways(double_size(evened_light(frame.plain)), frame.work.finder_patterns, true));
     }},
    // Taken in each picture's own looks ("turned upright by its corners" in kSightLooks), by the
    // turn of the corners counted there: the library does not tell which corners its finder saw.
    {"QR code turned upright by its corners", kTakenElsewhere, kNothingMore},
    // The library's own finder searches every third row when it tries harder, as every search here
    // does: the first look took it.
    {"small QR code along every third row", kTakenElsewhere, kNothingMore},
    // Taken in each picture's own looks ("tipped back" in kSightLooks), gated there by the corners
    // the picture shows under evened light, as the page gates this look.
    {"tipped QR code by its evened corners", kTakenElsewhere, kNothingMore},
    // A barcode turned level whose rows each cut by one threshold miss, as under a dim corner or
    // glare along the card: the same level picture cut by the light around each pixel, as the
    // page's reader takes it last. Only for a frame whose edges lead it (see kEvenedShare).
    {"barcode cut by the light around it", [](const Frame& frame) { return frame.bars_lead_by(kEvenedShare); },
     [](Frame& frame) { return code_text(read_barcode_cut_by_light_around(frame.plain, frame.work)); }},
}};

// Several cards in view (a queue at the door): the looks stop at the first code they read, which
// is whichever the library happens to find first, and the page's reader, reading the same frame,
// may have read another card and handed the frame over for its student. Both readers pick the
// card by one rule (see card_in_view) from the codes the plain search of the frame reads; a frame
// searched window by window is not searched whole, and a code read only by a later look stands.
std::string card_among_codes_in_view(const Frame& frame, std::string read) {
  if (frame.work.crowded()) return read;
  const ZXing::ImageView view(frame.plain.pixels.data(), frame.plain.width, frame.plain.height, ZXing::ImageFormat::Lum);
  return card_in_view(codes_in_view(view), frame.plain.width, frame.plain.height).value_or(std::move(read));
}

}  // namespace

bool counts_show_one_code(bool plain_one_code, std::size_t negative) {
  return plain_one_code && negative <= 2;
}

bool counts_show_qr_corners(std::size_t plain, std::size_t negative) {
  const auto [fewer, more] = std::minmax(plain, negative);
  return more >= 1 && more <= kMostCorners && fewer <= 2;
}

std::vector<PictureLook> picture_looks() {
  std::vector<PictureLook> looks;
  for (const SightLook& look : kSightLooks) looks.push_back({look.name, look.take != nullptr});
  return looks;
}

std::vector<std::string_view> frame_look_names() {
  std::vector<std::string_view> names;
  for (const Look& look : kLooks) names.push_back(look.name);
  return names;
}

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

  const SearchScope tallied(0, tally);
  Frame frame{{std::move(*pixels), static_cast<int>(width), static_cast<int>(height)}, {}, {}, kind, picture};
  frame.work.finder_patterns = count_finder_patterns(frame.plain.pixels, frame.plain.width, frame.plain.height);
  for (const Look& look : kLooks) {
    if (!look.gate(frame)) continue;
    if (auto text = look.take(frame)) return card_among_codes_in_view(frame, std::move(*text));
  }
  return std::unexpected(std::string("SCAN_NOT_FOUND: No readable QR or barcode in the frame."));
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
