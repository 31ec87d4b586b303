// The looks for a QR code that the first looks missed: tipped back, read from its own corners,
// along every third row, and in windows of a crowded frame.
import {
  type Binarizer,
  BinaryBitmap,
  BitMatrix,
  GlobalHistogramBinarizer,
  type LuminanceSource,
  NotFoundException,
  Result,
  RGBLuminanceSource,
} from '@zxing/library/esm/index';
import table from '../../../data/camera_reader.json';
import { code_or_null, first_found } from './no_code';
import { half_size } from './picture';
import { read_code128 } from './code128_rows';
import { CandidateFinder, EVERY_THIRD_ROW_HINTS } from './qr_finder';
import { type Corner, corner_patterns, corners_in_view, evened_corner_count, finder_pattern_counts, finder_patterns_in_window, odd_sized_corners, patterns_in_window, type PictureWindow, likely_corner_triples, MOST_CODE_CORNERS, MOST_FINDER_PATTERNS_PER_SEARCH, SLANTED_CANDIDATES } from './qr_corners';
import { read_binarized_by_corners, read_cut_by_corners, read_qr_by_corners } from './qr_from_corners';
import { read_qr, read_slanted_qr, type Seen } from './qr_reads';
import { cut_by_light_around, cut_by_one_threshold, double_size, evened_light, LARGEST_SIDE_DOUBLED, LightAroundBinarizer, TIPS, tipped_picture } from './made_pictures';

/** The side of the windows a crowded frame is searched in for a QR code (see read_crowded). */
const CROWDED_WINDOW_SIDE: number = table.crowdedWindowSide;

/**
 * A frame that shows more finder-like patterns than one QR search may weigh (a card held against
 * a tiled or printed pattern, a sheet of codes), as the core's reader reads it: a barcode along
 * its rows as they are, then a QR code in windows of the frame, or of its negative, whichever
 * shows too many, windows that each
 * show few enough, overlapping by half a window so that a code up to half a window wide lies
 * whole in one of them. The other looks weigh every triple of those patterns, each sampled many
 * ways: a frame tiled with QR corner squares cost ten times the library's reading, and read
 * nothing.
 */
export function read_crowded(picture: LuminanceSource, counts: ReturnType<typeof finder_pattern_counts>): Result {
  const barcode = code_or_null(() =>
    first_found(
      [new LightAroundBinarizer(picture), new GlobalHistogramBinarizer(picture)].map((binarizer) => () => read_code128(new BinaryBitmap(binarizer), false)),
    ),
  );
  if (barcode) return barcode;
  const [frame_width, frame_height] = [picture.getWidth(), picture.getHeight()];
  const [width, height] = [Math.min(CROWDED_WINDOW_SIDE, frame_width), Math.min(CROWDED_WINDOW_SIDE, frame_height)];
  const step = CROWDED_WINDOW_SIDE / 2;
  const windows: PictureWindow[] = [];
  for (let top = 0; ; top += step) {
    top = Math.min(top, frame_height - height);
    for (let left = 0; ; left += step) {
      left = Math.min(left, frame_width - width);
      windows.push({ left, top, width, height });
      if (left + width >= frame_width) break;
    }
    if (top + height >= frame_height) break;
  }
  // The windows are counted from the patterns the frame showed, where the count saw them all; on
  // one cut of the frame otherwise, their negatives on its inverse.
  let cut: BitMatrix | null = null;
  const crowded = [
    counts.plain > MOST_FINDER_PATTERNS_PER_SEARCH ? { shown: picture, negative: false, seen: counts.plain_seen } : null,
    counts.negative > MOST_FINDER_PATTERNS_PER_SEARCH ? { shown: picture.invert(), negative: true, seen: counts.negative_seen } : null,
  ];
  const read_window = (shown: LuminanceSource, { left, top, width: across, height: down }: PictureWindow) =>
    code_or_null(() => read_qr(new BinaryBitmap(new LightAroundBinarizer(shown.crop(left, top, across, down)))));
  for (const pass of crowded) {
    if (pass === null) continue;
    const { patterns, complete } = pass.seen;
    // A code among look-alikes of another size first, as the core's reader searches it: its
    // window is sized from its own corners, and may hold a code larger than half a window, turned.
    for (const { window, shown } of odd_sized_corners(patterns, frame_width, frame_height)) {
      if (shown > MOST_FINDER_PATTERNS_PER_SEARCH) continue;
      const found = read_window(pass.shown, window);
      if (found) return found;
    }
    for (const window of windows) {
      cut ??= complete ? null : cut_by_light_around(picture).getBlackMatrix();
      const shown = cut ? finder_patterns_in_window(cut, window, pass.negative) : patterns_in_window(patterns, window);
      if (shown > MOST_FINDER_PATTERNS_PER_SEARCH) continue;
      const found = read_window(pass.shown, window);
      if (found) return found;
    }
  }
  throw new NotFoundException();
}

/**
 * A QR code whose corners the frame shows but which every look above missed, read from its
 * corners (see read_qr_by_corners) as the core's reader reads it last: in the frame, with its
 * light evened out, at twice the size of a small frame and at a quarter of the pixels, when the
 * frame cut by the light around each pixel shows three placed as a code's are: fine texture shows
 * chance ones placed so, and each of their triples costs some hundreds of samplings for nothing.
 * Then stretched back as a tipped card is seen square on (see read_tipped_qr_last), whether or not
 * the frame shows three: a tipped card's far corners may be drawn too narrow to show. Only when
 * the library's finder saw a code's corners in the first look (see corners_in_view).
 */
export function read_qr_by_corners_looks(picture: LuminanceSource, seen: Seen): Result {
  if (!corners_in_view(seen.candidates)) throw new NotFoundException();
  const cut = cut_by_light_around(picture).getBlackMatrix();
  const triples = likely_corner_triples(corner_patterns(cut));
  const found = triples.length > 0 ? code_or_null(() => read_corner_looks(picture, cut, triples)) : null;
  return found ?? read_tipped_qr_last(picture);
}

/**
 * A QR code on a card tipped towards or away from the camera, as the core's reader looks for it
 * where the tipped looks above missed it (see read_tipped_qr). A code on curved paper, tipped, its
 * far corners drawn so narrow that the frame shows no three (see read_qr_by_corners_looks): the
 * picture stretched back each way and cut by one threshold, as the core cuts it last, where the
 * tipped look cut it by the light around each pixel only. A small frame's code, its modules a
 * pixel or two wide: at twice the size, stretched back, with its fourth corner searched for (see
 * read_slanted_qr), as the core's library searches for it in every picture it reads. Taken last,
 * each search costs as much as a look.
 */
function read_tipped_qr_last(picture: LuminanceSource): Result {
  const found = code_or_null(() => read_tipped_back(picture, cut_by_one_threshold));
  if (found) return found;
  if (Math.max(picture.getWidth(), picture.getHeight()) > LARGEST_SIDE_DOUBLED) throw new NotFoundException();
  const doubled = double_size(picture);
  return first_found(
    each_tip((narrow, narrowing) => () => {
      const tipped = tipped_picture(doubled, narrow, narrowing);
      const seen: Seen = {};
      return first_found([
        () => read_qr(new BinaryBitmap(cut_by_light_around(new RGBLuminanceSource(tipped.pixels, tipped.width, tipped.height))), seen),
        () => read_slanted_qr(seen),
      ]);
    }),
  );
}

/** The looks of read_qr_by_corners_looks at a frame whose cut CUT shows TRIPLES. */
function read_corner_looks(picture: LuminanceSource, cut: BitMatrix, triples: Corner[][]): Result {
  const [width, height] = [picture.getWidth(), picture.getHeight()];
  // The frame itself is read from the cut and corners the gate above has already found, then as
  // read_qr_by_corners reads every other look.
  const found = read_cut_by_corners(cut, triples) ?? read_binarized_by_corners(cut_by_one_threshold(picture));
  if (found) return found;
  const looks = [
    () => {
      const evened = evened_light(picture, true);
      return new RGBLuminanceSource(evened.pixels, evened.width, evened.height);
    },
    () => (Math.max(width, height) <= LARGEST_SIDE_DOUBLED ? double_size(picture, true) : null),
    () => {
      const half = half_size({ pixels: picture.getMatrix(), width, height });
      return half.width >= 2 && half.height >= 2 ? new RGBLuminanceSource(half.pixels, half.width, half.height) : null;
    },
  ];
  for (const look of looks) {
    const source = look();
    const found = source && code_or_null(() => read_qr_by_corners(source));
    if (found) return found;
  }
  throw new NotFoundException();
}

/**
 * A small QR code in a large frame, as the core's reader searches for it: the library's finder
 * steps over rows in a picture more than 303 high (six rows at a time in a 640 × 480 frame,
 * nine in 1,280 × 720), and a code whose modules are two or three pixels wide has
 * corner squares whose middles are only six to nine rows high, which such steps cross only along
 * their edges, or aslant along a single row when the code is turned. The finder then sees a
 * corner or two, once each, and never the third. Searched along every third row, it sees all
 * three. Taken last, and only when the first look saw two to SLANTED_CANDIDATES finder-like
 * patterns: a frame with nothing in it shows none, or chance ones by the dozen.
 */
export function read_qr_every_third_row(picture: LuminanceSource, seen: Seen): Result {
  const count = seen.candidates?.length ?? 0;
  if (count < 2 || count > SLANTED_CANDIDATES) throw new NotFoundException();
  if (!CandidateFinder.steps_over_rows(picture.getHeight())) throw new NotFoundException();
  return read_qr(new BinaryBitmap(cut_by_light_around(picture)), undefined, EVERY_THIRD_ROW_HINTS);
}

/**
 * A QR code on a card tipped towards or away from the camera, as the core's reader looks for it:
 * the picture stretched back as the card would be seen square on (see tipped_back), each side
 * in turn drawn narrower, a little and far. The searches for its corners above sample the code
 * from the corners seen; here the finder, the library's own detector and its alignment search see
 * a code nearly square, which reads cards whose corners or fourth corner they placed wrongly.
 */
export function read_tipped_qr(picture: LuminanceSource, seen: Seen): Result {
  if (!corners_in_view(seen.candidates)) throw new NotFoundException();
  return read_tipped_back(picture);
}

/**
 * A QR code tipped far away from the camera, where the library's finder, which wants a corner
 * square's proportions alike across and down, saw its narrowed far corners along one row or not
 * at all and so no corners in view (see corners_in_view): the tipped look above was not taken. The
 * core takes its tipped looks when the frame, its light evened out, shows three to
 * MOST_CODE_CORNERS corner squares (see evened_corner_count), and so does the page here, last,
 * when the finder saw a pattern or a few. A plain frame, the camera's most common, shows it none,
 * and a textured surface chance ones by the score: neither pays for the evened picture and the
 * count, which cost a plain frame a third more.
 */
export function read_tipped_qr_by_evened_corners(picture: LuminanceSource, seen: Seen): Result {
  const patterns = seen.candidates?.length ?? 0;
  if (patterns === 0 || patterns > SLANTED_CANDIDATES || corners_in_view(seen.candidates)) throw new NotFoundException();
  const shown = evened_corner_count(evened_light(picture, true));
  if (shown < 3 || shown > MOST_CODE_CORNERS) throw new NotFoundException();
  return read_tipped_back(picture);
}

/**
 * The picture stretched back each way as a tipped card is seen square on (see tipped_back), each
 * cut by BINARIZE (by the light around each pixel unless told otherwise) and read for a QR code.
 */
function read_tipped_back(
  picture: LuminanceSource,
  binarize: (tipped: LuminanceSource) => Binarizer = cut_by_light_around,
): Result {
  return first_found(
    each_tip((narrow, narrowing) => () => {
      const tipped = tipped_picture(picture, narrow, narrowing);
      return read_qr(new BinaryBitmap(binarize(new RGBLuminanceSource(tipped.pixels, tipped.width, tipped.height))));
    }),
  );
}

/** A read for each way a tipped card is stretched back: each narrowing of TIPS, each side narrowed in turn. */
function each_tip(read: (narrow: number, narrowing: number) => () => Result): (() => Result)[] {
  return TIPS.flatMap((narrowing) => [0, 1, 2, 3].map((narrow) => read(narrow, narrowing)));
}
