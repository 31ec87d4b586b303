#pragma once
// The picture work of the camera reader: a frame in grey, a byte a pixel, and the pictures its looks
// make from it (its light evened out, a barcode's rows averaged along its bars, turned, tipped
// back, at half or twice its size, widened, in negative). Each is made row by row in one pass.
#include <cstdint>
#include <vector>

#include "academic/camera_reader_table.h"

namespace quill::camera_reader {

// A grey picture, one byte a pixel, as the reader takes it. The looks below make each new picture
// row by row, without full-size intermediate pictures: fresh memory for those cost more than the
// arithmetic.
struct Picture {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// The frame with its lighting evened out.
[[nodiscard]] Picture evened_light(const Picture& frame);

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

[[nodiscard]] LevelPictures level_barcode_pictures(const Picture& frame);

// The direction across the edges that lead a picture, in degrees from the horizontal in [0, 180),
// and how far it stands out: the share of all edge strength within a bin either side of the peak
// (6 degrees in all); and how much of the picture's edge energy lies in lines, where most of it
// does, and at right angles to that: the share in blocks of kLinedBlockSide whose edges run one
// way (a structure tensor's anisotropy of kLinedBlockAnisotropy or more) within kLinedDegrees of
// the direction that holds the most, and of the direction across it.
struct EdgeDirection {
  double degrees = 0;
  double share = 0;
  double lined = 0;
  double lined_across = 0;
};

// A barcode's many parallel edges outweigh the card's outline and its printed text. Every second
// pixel of every second row is enough for the peak. A picture's negative has the same edges, each
// pointing the other way, so it leads in the same direction.
constexpr int kEdgeBinDegrees = camera::kEdgeBinDegrees;

// A barcode's bars are lines: in the blocks across them its edges all run one way, and a fifth or
// more of a frame's edge energy lies there even for a small barcode on a busy desk. Fine grain,
// noise or a sensor's speckle drawn on the pixel grid puts its strength at the level, the upright
// and the diagonals, and can lead a frame by the share alone, but its edges run every way within
// any block: it has none lined.
constexpr int kLinedBlockSide = camera::kLinedBlockSide;
constexpr double kLinedBlockAnisotropy = camera::kLinedBlockAnisotropy;
constexpr double kLinedDegrees = camera::kLinedDegrees;
// The share of lined edge energy above which a frame may hold a barcode: the shared photographs'
// barcodes put from 0.2 to 0.9 there, noise and sensor speckle nothing, QR codes about 0.1 or less.
constexpr double kLinedShare = camera::kLinedEdgeShare;
// How many times the lines at right angles a barcode's lines outweigh: bars run one way, and the
// shared photographs' barcodes put 1.4 to 200 times as much along their bars as across them, while
// squares tiled over a frame, a grid or a sheet of QR codes draw lines both ways alike (1 to 1.05).
constexpr double kLinedOverAcross = camera::kLinedAlongOverAcross;

[[nodiscard]] EdgeDirection leading_edge_direction(const Picture& frame);

// The size of the picture that holds the frame turned by `degrees`. A long thin frame turned
// half-way needs a picture many times its own size, which no camera sends; such a frame is not
// turned, so one frame can never cost more than a few ordinary ones.
[[nodiscard]] std::uint64_t turned_pixels(const Picture& frame, double degrees);

// The frame turned so that a line at `degrees` from the horizontal lies level, in a picture large
// enough to hold all of it; the corners outside the frame are mid-grey.
[[nodiscard]] Picture turned_level(const Picture& frame, double degrees);

// The frame turned a quarter clockwise: every pixel moves, none is resampled.
[[nodiscard]] Picture quarter_turn(const Picture& frame);

// The frame at half its size, each pixel the mean of four. A code filling a small frame has modules
// and bars many pixels wide, drawn with soft edges and sensor noise; at half size the noise is
// averaged away and the edges are sharper. The page's reader read such frames (a label's barcode
// cut short by the frame's edge, a warped printed QR code) that the full-size looks missed.
[[nodiscard]] Picture half_size(const Picture& frame);

// The frame with its dark parts a pixel wider all round: each pixel the darkest of the nine around
// it. The reader takes a QR code's size from the width of its corner squares; where the ink of a
// print or scan came out thin (a thresholded scan of a dense code), those squares measure smaller
// than seven modules, and a code of the largest size then seems larger than any QR code can be and
// is passed over. Widened, they measure their true size; the modules' centres, where the code is
// sampled, keep their colours.
[[nodiscard]] Picture dark_widened(const Picture& frame);

// The frame as a card tipped towards or away from the camera would be seen square on. A QR code
// tipped so appears narrower along its far side, and the reader, which places the code's fourth
// corner where an untipped code has it, samples its modules from a shape the code does not fill.
// `narrow` is the side (0 top, 1 right, 2 bottom, 3 left) drawn narrower in the frame than its
// opposite side, by `narrowing` of the frame at each of its ends; the picture stretches it back. A
// tip of any size near that is levelled far enough for the reader, which allows for some
// perspective itself, so two sizes cover a card tipped a little and one tipped far.
[[nodiscard]] Picture tipped_back(const Picture& frame, int narrow, double narrowing);

// The frame at twice its size, each new pixel blended from the four old ones nearest it. In a
// small frame a QR code's modules are a pixel or two wide, too few for the reader to find its
// corners once the code is turned or tipped: each corner square's rings blur into one. The page's
// reader found those; at twice the size the core's does as well.
[[nodiscard]] Picture double_size(const Picture& frame);

// The picture's negative, in place.
void turn_negative(Picture& picture);

// The frame mirrored left to right: every pixel moves, none is resampled.
[[nodiscard]] Picture mirrored(const Picture& frame);

}  // namespace quill::camera_reader
