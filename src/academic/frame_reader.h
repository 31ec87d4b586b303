#pragma once
// The camera frame reader: the card code in one camera picture, a QR code or a Code 128 barcode,
// found under the conditions of a front desk (uneven light, blur, a card held turned or small in
// the frame). Pure image work: it touches no database.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "academic/camera_reader_table.h"

namespace quill {

struct SearchTally;

inline constexpr auto kLargestFrameText = static_cast<std::size_t>(camera::kLargestFrameText);
inline constexpr auto kLargestFramePixels = static_cast<std::uint64_t>(camera::kLargestFramePixels);

// The names of the looks read_card_code takes at a frame, in the order it takes them: the list of
// the readers' table, which the page's reader takes too.
[[nodiscard]] std::vector<std::string_view> frame_look_names();

// One look read_card_code takes inside each picture it makes of a frame, and whether it is taken in
// that list here (the page's reader takes some that this one takes elsewhere).
struct PictureLook {
  std::string_view name;
  bool taken_here = true;
};

// The looks inside each picture, in the order they are taken: the readers' table's list, which the
// page's reader takes in each picture too.
[[nodiscard]] std::vector<PictureLook> picture_looks();

// Whether a frame whose PLAIN finder-like patterns, and NEGATIVE in its negative, were counted
// (each seen along two rows at least, see count_finder_patterns) shows a QR code's corners, for the
// looks that gate on it: one to mostCornersOfOneCode one way round, and at most two the other. One
// is enough: a code tipped away draws its far corners too narrow to match down a column. A code
// draws them mostly one way round, while a grained surface draws a few chance ones both ways, and
// pays for no look that only a QR code needs. The page's reader counts them and decides the same
// way, so that both take these looks on the same frames.
[[nodiscard]] bool counts_show_qr_corners(std::size_t plain, std::size_t negative);
// Whether a frame shows one code's three corners and nothing like more: its own finder-like
// patterns (see count_finder_patterns) are exactly three placed as one code's corners are
// (PLAIN_ONE_CODE), and its negative shows at most two (NEGATIVE). The page's reader decides the
// same way, and both then read the code from its corners before their costlier looks.
[[nodiscard]] bool counts_show_one_code(bool plain_one_code, std::size_t negative);

// The card code in a frame's base64 text (the length and the base64 checked first), or the
// refusal text.
[[nodiscard]] std::expected<std::string, std::string> read_frame_text(std::string_view text);

// The text of the first QR code or barcode found in an encoded picture, or the refusal text.
[[nodiscard]] std::expected<std::string, std::string> read_card_code(std::span<const std::uint8_t> picture);

// The same, its searches tallied in `tally` (see SearchTally) for the tests and benches that
// hold the reader to its bound: no frame within the limits costs much more than one with nothing
// in it.
[[nodiscard]] std::expected<std::string, std::string> read_card_code(std::span<const std::uint8_t> picture,
                                                                     SearchTally* tally);

// The text of a Code 128 barcode read along the rows of a grey picture (a byte a pixel, row after
// row) by its characters' edge-to-edge widths, as read_card_code reads a barcode it has turned
// level; nothing when no row reads. Open so that its tests can draw the rows it reads.
[[nodiscard]] std::optional<std::string> read_barcode_rows_by_edges(std::span<const std::uint8_t> pixels, int width,
                                                                    int height);

}  // namespace quill
