// The camera code reader: what one camera frame holds. It runs in the camera's worker (see
// scanner.ts), away from the page's main thread. Pure JavaScript: the page's policy allows no
// WebAssembly. This file holds the looks at a frame in their order, each beside its gate; what
// each look does lives in the files by job it imports (barcode_looks, qr_looks, qr_reads and
// what they stand on).
import {
  BinaryBitmap,
  type LuminanceSource,
  NotFoundException,
  Result,
  RGBLuminanceSource,
} from '@zxing/library/esm/index';
import table from '../../../data/camera_reader.json';
import { card_among_codes_in_view } from './cards_in_view';
import { code_or_null, first_found } from './no_code';
import { bars_share, type Gray, half_size, leading_edge_direction, turned_level, turned_size } from './picture';
import { read_code128 } from './code128_rows';
import { frame_levels } from './frame_png';
import { corners_in_view, finder_pattern_counts, MOST_CODE_CORNERS, MOST_FINDER_PATTERNS_PER_SEARCH, ordered } from './qr_corners';
import { new_sampling_budget } from './qr_sampling';
import { read_qr, read_slanted_qr, type Seen } from './qr_reads';
import { cut_by_light_around, cut_by_one_threshold, double_size, evened_light, LARGEST_SIDE_DOUBLED, LightAroundBinarizer, new_frame_pictures } from './made_pictures';
import { LARGEST_FRAME_PIXELS, LEADING_SHARE, read_faint_level_rows, read_turned } from './barcode_looks';
import { read_crowded, read_qr_by_corners_looks, read_qr_every_third_row, read_tipped_qr, read_tipped_qr_by_evened_corners } from './qr_looks';

// What the reader's tests weigh apart from whole frames, from the files that hold it.
export { LEADING_SHARE, turned_barcode_looks_taken } from './barcode_looks';
export { bars_grown, edge_codes, plain_margins, start_positions } from './code128_rows';
export { is_no_code } from './no_code';
export { bars_share, leading_edge_direction } from './picture';
export {
  MAX_CANDIDATES,
  corner_patterns,
  corners_in_view,
  likely_corner_triples,
  nearest_candidates,
  one_code_in_view,
  third_patterns,
} from './qr_corners';

/**
 * One attempt on one picture: a Code 128 barcode or a QR code, read from the picture as it is
 * with the library's two binarizers, then inverted, then a barcode in the picture turned level,
 * then a QR code tipped; and a small frame showing a QR code's corners, the looks for a QR code
 * again at twice its size (see double_size); every look again at half its size (see
 * half_size) and with its light evened out (see read_evened); and a QR code whose corners were
 * seen aslant, turned upright by them (see read_qr_turned_upright); and last, a small QR code's
 * corners searched along more of the rows (see read_qr_every_third_row), as the core's reader
 * takes them.
 * Throws NotFoundException when none is found; any other failure is the library's own fault and
 * is thrown as it is.
 */
export function read_picture(picture: LuminanceSource): Result {
  new_sampling_budget();
  new_frame_pictures();
  // The library reports every miss by an error, by the thousand in a frame of many codes, and
  // each error records the stack, which costs more than the test that failed. Nothing reads those
  // stacks: a miss is caught, and a failure of the library's own is reported by its message.
  const errors = Error as { stackTraceLimit?: number };
  const limit = errors.stackTraceLimit;
  errors.stackTraceLimit = 0;
  try {
    const counts = finder_pattern_counts(picture);
    if (Math.max(counts.plain, counts.negative) > MOST_FINDER_PATTERNS_PER_SEARCH) return read_crowded(picture, counts);
    // Several cards in view: the one the core's reader checks in too (a frame searched window by
    // window, as the core's reader searches it, is not searched whole).
    return card_among_codes_in_view(picture, read_every_look(picture, counts));
  } finally {
    errors.stackTraceLimit = limit;
  }
}

/** The finder-like patterns a frame and its negative show (see finder_pattern_counts). */
type FinderPatternCounts = ReturnType<typeof finder_pattern_counts>;

/** A frame as the list of looks takes it, and what its first look saw (SEEN). */
interface Frame {
  picture: LuminanceSource;
  seen: Seen;
  width: number;
  height: number;
  /** The finder-like patterns the frame and its negative show (see finder_pattern_counts). */
  counts: FinderPatternCounts;
  /** Whether the frame is the negative of the one sent, looked at as a frame (see LOOKS). */
  at_negative: boolean;
}

/** One look at a frame: its name, whether it is taken (asked once the looks before it missed), and the look. */
interface Look {
  name: string;
  taken: (frame: Frame) => boolean;
  read: (frame: Frame) => Result;
}

/** Whether the frame is large enough to be made smaller or turned. */
const sized = ({ width, height }: Frame) => width >= 2 && height >= 2;
/**
 * Whether a frame whose finder-like patterns and its negative's were counted (COUNTS, each seen
 * along two rows at least, see finder_pattern_counts) shows a QR code's corners, for the looks
 * that gate on it: one to MOST_CODE_CORNERS one way round, and at most two the other. One is
 * enough: a code tipped away draws its far corners too narrow to match down a column. A code draws
 * them mostly one way round, while a grained surface draws a few chance ones both ways, and pays
 * for no look that only a QR code needs. The core's reader counts them and decides the same way,
 * so that both take these looks on the same frames.
 */
export function counts_show_corners(counts: { plain: number; negative: number }): boolean {
  const [fewer, more] = [Math.min(counts.plain, counts.negative), Math.max(counts.plain, counts.negative)];
  return more >= 1 && more <= MOST_CODE_CORNERS && fewer <= 2;
}
/** Whether the frame shows a QR code's corners (see counts_show_corners). */
const shows_corners = ({ counts }: Frame) => counts_show_corners(counts);

/** How far apart a code seen aslant or curved draws its corners' sizes, and its two sides from one corner. */
const ONE_CODE_UNEVEN_SHARE: number = table.oneCodeUnevenShare;

/**
 * Whether PATTERNS are exactly three placed as one code's corners are: of about one size, two
 * sides from one of them of about one length (see ONE_CODE_UNEVEN_SHARE) and at about a right
 * angle, and no longer than a card's code.
 */
function placed_as_one_code(patterns: readonly { x: number; y: number; module_size: number }[]): boolean {
  if (patterns.length !== 3) return false;
  const sizes = patterns.map((pattern) => pattern.module_size);
  const largest = Math.max(...sizes);
  if (largest - Math.min(...sizes) > ONE_CODE_UNEVEN_SHARE * largest) return false;
  return [0, 1, 2].some((a) => {
    const [corner, b, c] = [patterns[a], patterns[(a + 1) % 3], patterns[(a + 2) % 3]];
    const [bx, by, cx, cy] = [b.x - corner.x, b.y - corner.y, c.x - corner.x, c.y - corner.y];
    const [first, second] = [Math.hypot(bx, by), Math.hypot(cx, cy)];
    const longer = Math.max(first, second);
    if (longer <= 0 || longer > table.oddCornersMostModules * largest) return false;
    if (Math.abs(first - second) > ONE_CODE_UNEVEN_SHARE * longer) return false;
    return Math.abs(bx * cx + by * cy) <= table.oddCornersMostCosine * first * second;
  });
}

/**
 * Whether a frame whose finder-like patterns were counted (COUNTS, see finder_pattern_counts)
 * shows one code's three corners and nothing like more: its own patterns are exactly three placed
 * as one code's corners are, and its negative shows at most two. Such a frame is read from its
 * corners before the costlier looks. The core's reader decides the same way.
 */
export function counts_show_one_code(counts: FinderPatternCounts): boolean {
  return placed_as_one_code(counts.plain_seen.patterns) && counts.negative <= 2;
}
/**
 * Whether the frame sent shows one code's three corners (see counts_show_one_code); a negative
 * looked at as a frame never does, as the core's reader weighs the frame as sent only.
 */
const shows_one_code = (frame: Frame) => !frame.at_negative && counts_show_one_code(frame.counts);
/**
 * Whether a small frame shows a QR code's corners, for the looks at twice its size. Not a frame
 * that shows one code's three corners: its code, not read from them, was not read at twice the
 * size either in any photograph tried, and each of these looks costs a few frames' work. The
 * core's reader gates its looks at twice the size the same way.
 */
const small_with_corners = (frame: Frame) =>
  sized(frame) && shows_corners(frame) && !shows_one_code(frame) && Math.max(frame.width, frame.height) <= LARGEST_SIDE_DOUBLED;
/** How far the edges leading the frame stand out as a barcode's bars (see bars_share). */
const edge_share = ({ seen }: Frame) => seen.edge_share ?? 0;


/**
 * Every look at a frame, in order, each beside the gate that decides whether it is taken: the
 * list of the readers' table (its "looks"), which the core's reader takes in the same order. The
 * gates read what the first look saw: a QR code's corners, a barcode's leading edges. A frame
 * with nothing in it shows neither and pays for little more than the first looks.
 */
const LOOKS: Look[] = [
  { name: 'frame', taken: () => true, read: ({ picture, seen }) => read_looks(picture, false, seen, false) },
  // A QR code whose three corners alone show, seen aslant, curved or tipped, which the looks below
  // at its negative, at twice its size and under evened light mostly miss as the frame's own looks
  // did, each at the cost of a frame or more: read from its corners next, as the core reads it.
  {
    name: 'QR code by its corners, one code in view',
    taken: (frame) => sized(frame) && shows_one_code(frame),
    read: ({ picture, seen }) => read_qr_by_corners_looks(picture, seen),
  },
  // A code printed light on dark, as the core's reader reads it: the frame's negative searched
  // whole. Its level barcode pictures were searched with the frame's own (see read_level_barcode).
  // A frame whose negative shows more than twice the corner squares it shows itself holds a QR
  // code light on dark, and every look is taken at its negative, as the core's reader takes them
  // at every frame's: turned or tipped, such a code is missed by the search of the whole.
  {
    name: 'negative',
    taken: () => true,
    read: ({ picture, counts }) => {
      if (counts.negative > 2 * counts.plain) {
        const swapped = { plain: counts.negative, negative: counts.plain, plain_seen: counts.negative_seen, negative_seen: counts.plain_seen };
        return read_every_look(picture.invert(), swapped, true);
      }
      const image = new BinaryBitmap(new LightAroundBinarizer(picture.invert()));
      return first_found([() => read_code128(image, false), () => read_qr(image)]);
    },
  },
  // A QR code whose corners show, seen in perspective, curved or small: read from its corners
  // before the looks at twice the size, at a quarter of the pixels and under evened light, which
  // such a code mostly defeats at the cost of several frames, as the core's reader takes it.
  {
    name: 'QR code by its corners',
    taken: (frame) => sized(frame) && !shows_one_code(frame),
    read: ({ picture, seen }) => read_qr_by_corners_looks(picture, seen),
  },
  {
    name: 'small frame at twice its size',
    taken: small_with_corners,
    read: ({ picture }) => read_looks(double_size(picture), true, {}),
  },
  // Every look again at a quarter of the pixels for a frame whose edges lead it: a barcode
  // blurred, compressed and turned reads there, its edges sharper and its noise averaged away.
  // Any other frame gets its looks for a QR code there: a small QR code turned in a large frame,
  // its modules two pixels wide and noisy, shows the finder no corner at full size, and at half
  // size the noise is averaged away and its corners show.
  {
    name: 'quarter of the pixels',
    taken: sized,
    read: (frame) => {
      const smaller = half_size({ pixels: frame.picture.getMatrix(), width: frame.width, height: frame.height });
      const half = new RGBLuminanceSource(smaller.pixels, smaller.width, smaller.height);
      return read_looks(half, edge_share(frame) < LEADING_SHARE, {});
    },
  },
  {
    name: 'light evened out',
    taken: (frame) => sized(frame) && (shows_corners(frame) || edge_share(frame) >= EVENED_SHARE),
    read: (frame) => read_evened(frame.picture, shows_corners(frame), small_with_corners(frame)),
  },
  { name: 'QR code turned upright by its corners', taken: sized, read: ({ picture, seen }) => read_qr_turned_upright(picture, seen) },
  { name: 'small QR code along every third row', taken: sized, read: ({ picture, seen }) => read_qr_every_third_row(picture, seen) },
  {
    name: 'tipped QR code by its evened corners',
    taken: sized,
    read: ({ picture, seen }) => read_tipped_qr_by_evened_corners(picture, seen),
  },
  { name: 'barcode cut by the light around it', taken: sized, read: ({ picture, seen }) => read_local_rows(picture, seen) },
];

/** The names of the looks at a frame, in the order they are taken (see LOOKS). */
export const FRAME_LOOKS: readonly string[] = LOOKS.map((look) => look.name);

/** How many times each look at a frame was taken, over all frames read: a tally the tests weigh frames by. */
const looks_taken = new Map<string, number>();

/** How many times the look NAME was taken (see LOOKS), over all frames read. */
export function frame_look_taken(name: string): number {
  return looks_taken.get(name) ?? 0;
}

/** The code of the first look that is taken and finds one; NotFoundException when none does. */
function read_every_look(picture: LuminanceSource, counts: FinderPatternCounts, at_negative = false): Result {
  const frame: Frame = { picture, seen: {}, width: picture.getWidth(), height: picture.getHeight(), counts, at_negative };
  for (const look of LOOKS) {
    // At a negative, its own negative is the frame, whose looks were taken.
    if (at_negative && look.name === 'negative') continue;
    if (!look.taken(frame)) continue;
    looks_taken.set(look.name, frame_look_taken(look.name) + 1);
    const found = code_or_null(() => look.read(frame));
    if (found) return found;
  }
  throw new NotFoundException();
}

/**
 * A barcode whose rows the threshold from each row's own grey levels cuts wrongly, read along rows
 * cut by the light around each pixel instead, as the core's reader cuts them: the frame along
 * every row, then its barcode looks turned level. A card on a desk of middle grey, its barcode
 * close to the card's edge, leaves little paper before the start code, and a row's threshold
 * set between the bars and the paper cuts the desk beyond as dark, so the start code has no light
 * before it; cut by the light around it, the even desk is light. Taken last, for a frame whose
 * edges lead in one direction as far as for the look with its light evened (see EVENED_SHARE),
 * so a frame read before is read as before and a frame with nothing in it pays nothing more.
 */
function read_local_rows(picture: LuminanceSource, seen: Seen): Result {
  if ((seen.edge_share ?? 0) < EVENED_SHARE) throw new NotFoundException();
  return first_found([
    () => read_code128(new BinaryBitmap(cut_by_light_around(picture)), true, true),
    () => read_turned(picture, false, {}, true),
    () => read_faint_level_rows(picture),
  ]);
}

/**
 * A QR code held turned, as the core's reader looks for it: the finder found its corners aslant
 * in the first look but its modules were missed, and the picture turned upright by the line
 * between its top corners shows a code held straight, whose finder patterns every row crosses
 * square and whose modules lie along the rows. Leading edges do not tell a QR code's turn as they
 * tell a barcode's: its modules' edges run both ways.
 */
function read_qr_turned_upright(picture: LuminanceSource, seen: Seen): Result {
  if (!seen.triple || !corners_in_view(seen.candidates)) throw new NotFoundException();
  const [, top_left, top_right] = ordered(seen.triple);
  const along = (Math.atan2(top_right.getY() - top_left.getY(), top_right.getX() - top_left.getX()) * 180) / Math.PI;
  const degrees = (along + 360) % 90;
  // A code nearly upright was read as it is, if at all.
  if (degrees <= 3 || degrees >= 87) throw new NotFoundException();
  const gray: Gray = { pixels: Uint8ClampedArray.from(picture.getMatrix()), width: picture.getWidth(), height: picture.getHeight() };
  if (turned_size(gray, degrees) > 2 * LARGEST_FRAME_PIXELS) throw new NotFoundException();
  const level = turned_level(gray, degrees);
  return read_looks(new RGBLuminanceSource(level.pixels, level.width, level.height), true, {});
}

/**
 * How much of the frame's edge strength must lie near its leading direction for the look with its
 * light evened out, when no QR code's corners were seen: glare or shadow hides part of a
 * barcode's edges, and its share falls a little below LEADING_SHARE, while a frame with nothing
 * in it, its edges running every way, puts far less there and pays for no evened picture.
 */
const EVENED_SHARE: number = table.evenedEdgeShare;

/**
 * A code that uneven light hid from the first looks (a lamp's light falling off along the card,
 * a glossy print's glare): the picture with each pixel divided by the light on it (see Light), so
 * that ink and paper keep their contrast throughout, searched as the core's reader searches it:
 * a barcode along every row, then turned level, then a QR code, and in a small frame showing a
 * QR code's corners, at twice its size. When the frame showed no QR code's corners, the evened
 * picture must show a barcode's leading edges: its light evened, a barcode under glare stands out
 * where in the frame it did not, while a frame with nothing in it still shows edges every way.
 * The evened picture at twice its size only when DOUBLED (see small_with_corners).
 */
function read_evened(picture: LuminanceSource, corners: boolean, doubled: boolean): Result {
  const { pixels: evened, width, height } = evened_light(picture);
  if (!corners && bars_share(leading_edge_direction({ pixels: evened, width, height })) < LEADING_SHARE) throw new NotFoundException();
  const source = new RGBLuminanceSource(evened, width, height);
  const image = new BinaryBitmap(new LightAroundBinarizer(source));
  const found = code_or_null(() =>
    first_found([() => read_code128(image, true), () => read_turned(source, false, {}), () => read_qr(image)]),
  );
  if (found) return found;
  if (!doubled) throw new NotFoundException();
  return read_looks(double_size(source), true, {});
}

/** One picture as its looks take it (see PICTURE_LOOKS), and what the looks before saw in it. */
interface Sight {
  picture: LuminanceSource;
  /** Whether the picture is looked at for a QR code only. */
  qr_only: boolean;
  /** What the QR finder saw in the whole picture (see read_qr). */
  seen: Seen;
  /** Whether the picture's negative is searched whole (a picture made from the frame). */
  negative: boolean;
  whole: BinaryBitmap;
  inverted: BinaryBitmap | null;
}

/**
 * One look at a picture: its name, whether it is taken, and the look. A look the core's reader
 * takes in each picture that this reader takes elsewhere has neither, and keeps its place in the
 * list, so that the two lists stay one (its "elsewhere" in the readers' table says where).
 */
interface PictureLook {
  name: string;
  taken?: (sight: Sight) => boolean;
  read?: (sight: Sight) => Result;
}

/** A barcode (unless QR_ONLY) and a QR code searched in the whole of a picture (WHOLE, as cut). */
function read_whole(whole: BinaryBitmap, qr_only: boolean, seen?: Seen): Result {
  return first_found([...(qr_only ? [] : [() => read_code128(whole, false)]), () => read_qr(whole, seen)]);
}

/** The picture with its dark parts widened: each pixel the darkest of the three by three around it. */
function dark_widened({ pixels, width, height }: Gray): Gray {
  // The darkest of three along each row, then of three such rows, as the core's reader takes them.
  const rows = new Uint8ClampedArray(width * height);
  for (let y = 0; y < height; y += 1) {
    const at = y * width;
    for (let x = 0; x < width; x += 1) {
      rows[at + x] = Math.min(pixels[at + Math.max(x - 1, 0)], pixels[at + x], pixels[at + Math.min(x + 1, width - 1)]);
    }
  }
  const out = new Uint8ClampedArray(width * height);
  for (let y = 0; y < height; y += 1) {
    const [above, here, below] = [Math.max(y - 1, 0) * width, y * width, Math.min(y + 1, height - 1) * width];
    for (let x = 0; x < width; x += 1) out[here + x] = Math.min(rows[above + x], rows[here + x], rows[below + x]);
  }
  return { pixels: out, width, height };
}

/** The picture's negative, cut once for the looks that search it. */
const negative_whole = (sight: Sight) => (sight.inverted ??= new BinaryBitmap(new LightAroundBinarizer(sight.picture.invert())));

/**
 * Every look inside one picture, in order, each beside its gate: the list of the readers' table
 * (its "pictureLooks"), which the core's reader takes in each picture in the same order.
 */
const PICTURE_LOOKS: PictureLook[] = [
  // The whole picture, as the core's first look at a picture searches it.
  {
    name: 'whole picture',
    taken: () => true,
    read: ({ whole, qr_only, seen }) => read_whole(whole, qr_only, seen),
  },
  // One threshold for each row, from the row's histogram, for a QR code only, as the core takes
  // it: the library cuts a barcode's rows with these very thresholds whichever binarizer it is
  // given (HybridBinarizer takes its rows from GlobalHistogramBinarizer), so the first look has
  // already read them.
  { name: 'one threshold a row', taken: () => true, read: ({ picture }) => read_qr(new BinaryBitmap(cut_by_one_threshold(picture))) },
  { name: 'quarter of the pixels' },
  // A QR code whose ink came out thin (a fine pen, an overexposed print), its dark parts widened
  // as the core's reader widens them in every picture: a barcode's bars would lose their widths,
  // so for a QR code only.
  {
    name: 'ink widened',
    taken: () => true,
    read: ({ picture }) => {
      const widened = dark_widened({ pixels: picture.getMatrix(), width: picture.getWidth(), height: picture.getHeight() });
      return read_qr(new BinaryBitmap(new LightAroundBinarizer(new RGBLuminanceSource(widened.pixels, widened.width, widened.height))));
    },
  },
  // A second look under evened-out light, as the core's reader takes it in every picture: a code
  // that uneven lighting (a lamp's light falling off along the card, a glossy print's glare) hid
  // from the first, whose ink and paper keep their contrast there throughout.
  {
    name: 'evened light',
    taken: () => true,
    read: ({ picture, qr_only }) => {
      const evened = evened_light(picture);
      return read_whole(new BinaryBitmap(new LightAroundBinarizer(new RGBLuminanceSource(evened.pixels, evened.width, evened.height))), qr_only);
    },
  },
  // A picture made from the frame, searched whole both ways round as the core's reader looks at
  // one; the frame's own negative is a look at the frame (see LOOKS).
  {
    name: 'negative searched whole',
    taken: ({ negative }) => negative,
    read: (sight) => read_whole(negative_whole(sight), sight.qr_only),
  },
  { name: 'turned upright by its corners' },
  // The core's library searches for a QR code's fourth corner inside its own detector; this one's
  // does not (see read_slanted_qr).
  { name: 'fourth corner searched for', taken: () => true, read: ({ seen, picture }) => read_slanted_qr(seen, picture) },
  { name: 'tipped back', taken: () => true, read: ({ picture, seen }) => read_tipped_qr(picture, seen) },
  { name: 'level barcode rows' },
  { name: 'level barcode rows a quarter turned' },
  { name: 'barcode turned level', taken: () => true, read: ({ picture, qr_only, seen }) => read_turned(picture, qr_only, seen) },
  { name: 'barcode turned level under evened light' },
];

/** The names of the looks inside each picture, in the order they are taken (see PICTURE_LOOKS). */
export const PICTURE_LOOK_NAMES: readonly string[] = PICTURE_LOOKS.map((look) => look.name);

/** The looks of PICTURE_LOOKS that this reader takes elsewhere. */
export const PICTURE_LOOKS_ELSEWHERE: readonly string[] = PICTURE_LOOKS.filter((look) => !look.read).map((look) => look.name);

/**
 * Every look at one picture (see PICTURE_LOOKS), or with QR_ONLY those for a QR code only; what
 * the QR finder saw in the first goes to SEEN. With NEGATIVE the picture's negative is searched
 * whole too, as the core's reader looks at a picture made from the frame both ways; the frame's
 * own negative is a look of its own (see LOOKS).
 */
function read_looks(picture: LuminanceSource, qr_only: boolean, seen: Seen, negative = true): Result {
  const sight: Sight = { picture, qr_only, seen, negative, whole: new BinaryBitmap(cut_by_light_around(picture)), inverted: null };
  for (const { taken, read } of PICTURE_LOOKS) {
    // Each gate is asked when its turn comes, after the looks before it missed.
    if (!read || !taken?.(sight)) continue;
    const found = code_or_null(() => read(sight));
    if (found) return found;
  }
  throw new NotFoundException();
}

/** A camera frame's pixels (RGBA, as a canvas gives them) as the luminance the reader takes. */
export function frame_luminance(rgba: Uint8ClampedArray, width: number, height: number): LuminanceSource {
  return new RGBLuminanceSource(frame_levels(rgba, width, height), width, height);
}
