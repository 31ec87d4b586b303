// A QR code read from one black and white picture: the library's choice of corners, then the
// other triples shaped like a code's, then a code's fourth or third corner searched for.
import {
  BinaryBitmap,
  BitMatrix,
  type LuminanceSource,
  NotFoundException,
  Result,
} from '@zxing/library/esm/index';
import QRCodeDecoder from '@zxing/library/esm/core/qrcode/decoder/Decoder';
import FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import FinderPatternInfo from '@zxing/library/esm/core/qrcode/detector/FinderPatternInfo';
import { qr_result } from './code_text';
import { double_size, LightAroundBinarizer } from './made_pictures';
import { code_or_null, is_no_code } from './no_code';
import { CandidateFinder, HINTS } from './qr_finder';
import { one_code_in_view, other_triples, third_patterns } from './qr_corners';
import { first_sampled_code, FOURTH_CORNER_SHIFTS, spend_sampling, TripleDetector } from './qr_sampling';

/** What the QR finder saw in a picture: its black and white picture, every candidate and its choice. */
export interface Seen {
  bits?: BitMatrix;
  candidates?: FinderPattern[];
  triple?: FinderPattern[];
  /** How far the edges leading the picture stand out (see leading_edge_direction). */
  edge_share?: number;
}

/**
 * Reads a QR code as the library's reader does, but when the library's choice of three finder
 * patterns gives no code, tries the other triples shaped most like a code's corners: the
 * library chooses by module size and how often each was seen, which a finder-like pattern in the
 * data can match as well as a corner does.
 */
export function read_qr(bitmap: BinaryBitmap, seen?: Seen, finder_hints = HINTS): Result {
  const bits = bitmap.getBlackMatrix();
  const finder = new CandidateFinder(bits);
  let chosen: FinderPatternInfo;
  try {
    chosen = finder.find(finder_hints);
  } catch (miss) {
    // Two corners seen, for the search for the third in the last look.
    if (seen) Object.assign(seen, { bits, candidates: finder.candidates });
    throw miss;
  }
  const first = [chosen.getTopLeft(), chosen.getTopRight(), chosen.getBottomLeft()];
  if (seen) Object.assign(seen, { bits, candidates: finder.candidates, triple: first });
  const detector = new TripleDetector(bits);
  const decoder = new QRCodeDecoder();
  let failure: unknown = null;
  for (const triple of [first, ...other_triples(finder.candidates, first)]) {
    try {
      spend_sampling();
      const detected = detector.detect_triple(triple);
      return qr_result(decoder, detected.getBits(), detected.getPoints(), HINTS);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
      failure ??= miss;
    }
    // The same corners, the code's edges drawn through their sides (a code seen in perspective),
    // then a large code piece by piece between its alignment patterns (a code on curved paper).
    const sampled = first_sampled_code(decoder, detector.edge_samplings(triple, [[0, 0]]), triple)
      ?? first_sampled_code(decoder, detector.aligned_samplings(triple), triple);
    if (sampled) return sampled;
  }
  throw failure;
}

/**
 * A QR code seen in perspective: the finder patterns the library chose in the first look at the
 * picture, with the code's fourth corner searched for (see slanted_samplings). Taken last, as each of its samplings costs as much
 * as the library's whole reading of a small code. When the finder saw fewer than three, the third
 * is searched for (see read_two_corners), and a small code's corners in PICTURE at twice its size
 * (see read_small_corners_doubled).
 */
export function read_slanted_qr({ bits, candidates, triple }: Seen, picture?: LuminanceSource): Result {
  if (bits && candidates && !triple) {
    const found = code_or_null(() => read_two_corners(bits, candidates));
    if (found) return found;
    if (picture) return read_small_corners_doubled(picture, candidates);
    throw new NotFoundException();
  }
  if (!bits || !candidates || !triple || !one_code_in_view(candidates, triple)) throw new NotFoundException();
  return read_fourth_corner(bits, triple);
}

/** The largest module, in pixels, of a corner square whose rings a picture may blur into one. */
const SMALL_MODULE = 3;

/** How far around the small corner squares seen the window reaches, in their modules: a code of 57 modules beside them. */
const SMALL_CODE_REACH = 60;

/**
 * A small QR code of which the finder saw one or two corner squares (CANDIDATES), their modules
 * SMALL_MODULE pixels at most: the window of the picture around them at twice its size, where the
 * rings of all three part again, read as a picture of its own. The core's library finds such
 * squares at the frame's size; the page's finder, stepping over rows and asking the rings to
 * match down a column, parts them only at twice it. The window is at most 3 × SMALL_CODE_REACH
 * modules of SMALL_MODULE pixels a side whatever the frame's size: doubled, no more pixels than
 * an ordinary camera frame's.
 */
function read_small_corners_doubled(picture: LuminanceSource, candidates: FinderPattern[]): Result {
  let small = candidates.filter((candidate) => candidate.getEstimatedModuleSize() <= SMALL_MODULE);
  if (small.length === 0 || small.length > 2) throw new NotFoundException();
  const reach = SMALL_CODE_REACH * Math.max(...small.map((candidate) => candidate.getEstimatedModuleSize()));
  // Two squares further apart than one code reaches are not its corners: the window is the first's.
  if (small.length === 2 && Math.hypot(small[0].getX() - small[1].getX(), small[0].getY() - small[1].getY()) > reach) small = [small[0]];
  const [width, height] = [picture.getWidth(), picture.getHeight()];
  const left = Math.max(0, Math.floor(Math.min(...small.map((c) => c.getX())) - reach));
  const top = Math.max(0, Math.floor(Math.min(...small.map((c) => c.getY())) - reach));
  const right = Math.min(width, Math.ceil(Math.max(...small.map((c) => c.getX())) + reach));
  const bottom = Math.min(height, Math.ceil(Math.max(...small.map((c) => c.getY())) + reach));
  if (right - left < 2 || bottom - top < 2) throw new NotFoundException();
  const window = picture.crop(left, top, right - left, bottom - top);
  const doubled = new BinaryBitmap(new LightAroundBinarizer(double_size(window)));
  const seen: Seen = {};
  return code_or_null(() => read_qr(doubled, seen)) ?? read_slanted_qr(seen);
}

/**
 * A QR code of which the finder saw only two corners (CANDIDATES): the third searched for where
 * those two put it (see third_patterns), then the code read from the three as from any three.
 */
function read_two_corners(bits: BitMatrix, candidates: FinderPattern[]): Result {
  for (const third of third_patterns(bits, candidates)) {
    const triple = [...candidates, third];
    if (!one_code_in_view(triple, triple)) continue;
    const detector = new TripleDetector(bits);
    const found =
      code_or_null(() => {
        spend_sampling();
        const detected = detector.detect_triple(triple);
        return qr_result(new QRCodeDecoder(), detected.getBits(), detected.getPoints(), HINTS);
      }) ?? code_or_null(() => read_fourth_corner(bits, triple));
    if (found) return found;
  }
  throw new NotFoundException();
}

/** The code at TRIPLE, its fourth corner searched for as a code seen in perspective puts it. */
function read_fourth_corner(bits: BitMatrix, triple: FinderPattern[]): Result {
  const decoder = new QRCodeDecoder();
  const detector = new TripleDetector(bits);
  const samplings = function* () {
    yield* detector.edge_samplings(triple, FOURTH_CORNER_SHIFTS);
    yield* detector.slanted_samplings(triple);
  };
  const sampled = first_sampled_code(decoder, samplings(), triple);
  if (sampled) return sampled;
  throw new NotFoundException();
}
