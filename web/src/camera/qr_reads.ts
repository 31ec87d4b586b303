// A QR code read from one black and white picture: the library's choice of corners, then the
// other triples shaped like a code's, then a code's fourth or third corner searched for.
import {
  BinaryBitmap,
  BitMatrix,
  NotFoundException,
  Result,
} from '@zxing/library/esm/index';
import QRCodeDecoder from '@zxing/library/esm/core/qrcode/decoder/Decoder';
import FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import FinderPatternInfo from '@zxing/library/esm/core/qrcode/detector/FinderPatternInfo';
import { qr_result } from './code_text';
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
 * as the library's whole reading of a small code.
 */
export function read_slanted_qr({ bits, candidates, triple }: Seen): Result {
  if (bits && candidates && !triple) return read_two_corners(bits, candidates);
  if (!bits || !candidates || !triple || !one_code_in_view(candidates, triple)) throw new NotFoundException();
  return read_fourth_corner(bits, triple);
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
