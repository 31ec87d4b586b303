#pragma once
// A QR code read from its corners: the three finder patterns found in a grey picture, the code's
// fourth corner placed as a code seen in perspective puts it, and its modules sampled from there.
// The code library finds the corners itself but places the fourth where an undistorted code has
// it, and offers no way to place it otherwise; this reader does, and hands the library a clean
// drawing of the modules it sampled to decode.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quill {

// The text of a QR code whose finder patterns the picture (a byte a pixel, row after row, dark
// ink on light paper) shows, or nothing. Each picture is cut into dark and light twice: by the
// light around each pixel and by one threshold for the whole picture.
[[nodiscard]] std::optional<std::string> read_qr_by_corners(std::span<const std::uint8_t> pixels, int width,
                                                            int height);

// A grey picture seen through, a byte a pixel, row after row.
struct GreyPicture {
  std::span<const std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// The same for several pictures of one frame (its evened light, twice its size), each way of
// reading tried at all of them before the next, costlier way: the code one of them shows plainly
// is read at about the cost of a picture that shows it, whichever comes first.
[[nodiscard]] std::optional<std::string> read_qr_by_corners(std::span<const GreyPicture> pictures);

// The same for a QR code of 45 modules a side or more only, sampled piece by piece between its
// alignment patterns (as paper that curves needs): a few samplings for each set of corners, where
// the reader above makes hundreds.
[[nodiscard]] std::optional<std::string> read_large_qr_by_corners(std::span<const std::uint8_t> pixels, int width,
                                                                  int height);

// Whether a picture shows the corners of one QR code: three to mostCornersOfOneCode (the shared
// table's) places where a row crosses a dark square in a light ring in a dark ring (runs of 1, 1, 3, 1, 1) and so does the
// column through its middle, each seen along at least two rows. Read on the picture with its light
// evened out, where paper lies above the middle level and ink below it. A frame with nothing in it
// shows none, and a grained or textured surface shows them by the score by chance; in neither are
// the looks that only a QR code needs taken. The answer is how far the code is turned, from the
// line between two of its corners, in degrees in [0, 90) (0 when they are placed too far from a
// code's shape to tell), or none when no code's corners show.
[[nodiscard]] std::optional<double> qr_corners_turn(std::span<const std::uint8_t> evened, int width, int height,
                                                   std::size_t& shown);

// Whether the picture, cut by the light around each pixel, shows three finder patterns placed as
// one code's corners are: a cheap test before the looks that only a QR code needs.
[[nodiscard]] bool shows_qr_corners(std::span<const std::uint8_t> pixels, int width, int height);

// A window of a picture: its left and top edges and its size, in pixels.
struct PictureWindow {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A window around the few finder-like patterns of one size that a picture crowded with others
// shows (a code held among look-alike squares of another size, turned or not), and how many
// finder-like patterns it holds in all.
struct OddSizedCorners {
  PictureWindow window;
  std::size_t shown = 0;
};

// How many finder-like patterns (a QR code's corner squares, or places with their proportions
// along a row and down a column) the picture shows, cut by the light around each pixel, and how
// many its negative shows; each counted up to a few times kMostFinderPatterns only. A code shows
// three, a sheet of codes three each, a tiled pattern hundreds. Where they are more than one
// search may weigh, the windows around those of an odd size (see OddSizedCorners).
struct FinderPatternCounts {
  std::size_t plain = 0;
  std::size_t negative = 0;
  std::vector<OddSizedCorners> plain_odd_sized;
  std::vector<OddSizedCorners> negative_odd_sized;
  // Whether the picture's own patterns are exactly three, placed as one code's corners are: of one
  // size, two sides from one of them of one length at about a right angle.
  bool plain_one_code = false;
};
[[nodiscard]] FinderPatternCounts count_finder_patterns(std::span<const std::uint8_t> pixels, int width, int height);

// The same counts for each of some windows of the picture, all on one cut of the whole picture
// (its negative's counts are the cut's inverse): a window's count costs its own pixels once.
[[nodiscard]] std::vector<FinderPatternCounts> count_finder_patterns_in_windows(std::span<const std::uint8_t> pixels,
                                                                               int width, int height,
                                                                               std::span<const PictureWindow> windows);

// The picture cut into ink (0) and paper (255) by the light around each pixel: each 8 x 8 block
// at the mean of the 5 x 5 blocks around it, as the QR reader above cuts it. A barcode's rows read
// from it are cut where a dim corner or glare would move one threshold for the whole row.
[[nodiscard]] std::vector<std::uint8_t> cut_by_light_around(std::span<const std::uint8_t> pixels, int width,
                                                             int height);

}  // namespace quill
