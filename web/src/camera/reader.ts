// The camera code reader: what one camera frame holds. It runs in the camera's worker (see
// scanner.ts), away from the page's main thread. Pure JavaScript: the page's policy allows no
// WebAssembly.
import {
  BarcodeFormat,
  BinaryBitmap,
  type BitMatrix,
  ChecksumException,
  Code128Reader,
  DecodeHintType,
  FormatException,
  GlobalHistogramBinarizer,
  HybridBinarizer,
  type LuminanceSource,
  NotFoundException,
  Result,
  ResultPoint,
  RGBLuminanceSource,
} from '@zxing/library/esm/index';
// The finder, detector and decoder of the library's QR reader, which its public interface does
// not offer: the library's QR reader tries only its own choice of corners. They are modules of
// one exact version of the library (web/package.json pins it). All of the library comes from its
// module build, whichever build a bare import would find: the errors they throw must be the
// classes is_no_code checks for.
import QRCodeDecoder from '@zxing/library/esm/core/qrcode/decoder/Decoder';
import Detector from '@zxing/library/esm/core/qrcode/detector/Detector';
import type FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import FinderPatternFinder from '@zxing/library/esm/core/qrcode/detector/FinderPatternFinder';
import FinderPatternInfo from '@zxing/library/esm/core/qrcode/detector/FinderPatternInfo';

/**
 * Whether an attempt's error only means that this picture held no readable code: nothing like a
 * code, or something like one whose check digits or format did not hold (a code half in view, or
 * a pattern in the background).
 */
export function is_no_code(error: unknown): boolean {
  return error instanceof NotFoundException || error instanceof ChecksumException || error instanceof FormatException;
}

const FORMATS = [BarcodeFormat.QR_CODE, BarcodeFormat.CODE_128];
const HINTS = new Map<DecodeHintType, unknown>([[DecodeHintType.POSSIBLE_FORMATS, FORMATS]]);

/**
 * Every finder pattern the library's finder sees, over the whole picture. The library ends its
 * scan as soon as three patterns of one size agree; a finder-like pattern inside a code's own
 * data (a few random card codes in a hundred have one, drawn at the same scale) then stands in
 * for the bottom-left corner, which lies further down and is never seen, and the same upright
 * card is missed in every frame.
 */
class CandidateFinder extends FinderPatternFinder {
  candidates: FinderPattern[] = [];

  constructor(image: BitMatrix) {
    super(image, null as never);
    // The library's check is private; an own property takes its place for this finder only.
    Object.assign(this, { haveMultiplyConfirmedCenters: () => false });
  }

  protected override handlePossibleCenter(stateCount: Int32Array, i: number, j: number, pureBarcode: boolean): boolean {
    const found = super.handlePossibleCenter(stateCount, i, j, pureBarcode);
    // The finder trims its own list to its choice at the end; this copy keeps them all.
    if (found) this.candidates = this.getPossibleCenters().slice();
    return found;
  }
}

class TripleDetector extends Detector {
  detect_triple(triple: FinderPattern[]) {
    const ordered = triple.slice();
    ResultPoint.orderBestPatterns(ordered);
    return this.processFinderPatternInfo(new FinderPatternInfo(ordered));
  }
}

/** Other triples tried after the library's choice; each costs a sampling and a decoding. */
const MORE_TRIPLES = 3;
/** Finder patterns of one code are drawn at one scale; a tilt changes that only a little. */
const MODULE_SIZE_RATIO = 1.5;
/** How far from a right isosceles triangle the three centres of a tilted code may be. */
const SHAPE_LIMIT = 0.5;
/**
 * Candidates whose triples are tried: each triple of them is weighed, so their number is cubed. A
 * sheet of cards in view shows three for each code; those drawn at the scale of the library's
 * choice and lying nearest it are the ones that can belong to its code.
 */
export const MAX_CANDIDATES = 12;

/**
 * The candidates, at most MAX_CANDIDATES, drawn at a scale near that of CHOSEN, nearest first to
 * the closest of the chosen three.
 */
export function nearest_candidates(candidates: FinderPattern[], chosen: FinderPattern[]): FinderPattern[] {
  const scale = chosen.reduce((sum, pattern) => sum + pattern.getEstimatedModuleSize(), 0) / chosen.length;
  const similar = (pattern: FinderPattern) => {
    const size = pattern.getEstimatedModuleSize();
    return size <= MODULE_SIZE_RATIO * scale && scale <= MODULE_SIZE_RATIO * size;
  };
  const away = (pattern: FinderPattern) => Math.min(...chosen.map((corner) => distance_squared(pattern, corner)));
  return candidates
    .filter(similar)
    .map((pattern) => ({ pattern, away: away(pattern) }))
    .sort((a, b) => a.away - b.away)
    .slice(0, MAX_CANDIDATES)
    .map(({ pattern }) => pattern);
}

function distance_squared(a: ResultPoint, b: ResultPoint): number {
  return (a.getX() - b.getX()) ** 2 + (a.getY() - b.getY()) ** 2;
}

/** 0 when three centres are the corners of a right isosceles triangle, as a code's are. */
function shape_error(triple: FinderPattern[]): number {
  const [a, b, c] = [
    distance_squared(triple[0], triple[1]),
    distance_squared(triple[1], triple[2]),
    distance_squared(triple[0], triple[2]),
  ].sort((x, y) => x - y);
  return c === 0 ? Infinity : (Math.abs(c - 2 * b) + Math.abs(c - 2 * a)) / c;
}

/** The triples of candidates, other than CHOSEN, shaped most like a code's finder patterns. */
function other_triples(all: FinderPattern[], chosen: FinderPattern[]): FinderPattern[][] {
  const ranked: { triple: FinderPattern[]; error: number }[] = [];
  const candidates = nearest_candidates(all, chosen);
  const n = candidates.length;
  for (let i = 0; i < n; i += 1) {
    for (let j = i + 1; j < n; j += 1) {
      for (let k = j + 1; k < n; k += 1) {
        const triple = [candidates[i], candidates[j], candidates[k]];
        if (triple.every((pattern) => chosen.includes(pattern))) continue;
        const sizes = triple.map((pattern) => pattern.getEstimatedModuleSize());
        if (Math.max(...sizes) > MODULE_SIZE_RATIO * Math.min(...sizes)) continue;
        const error = shape_error(triple);
        if (error <= SHAPE_LIMIT) ranked.push({ triple, error });
      }
    }
  }
  return ranked
    .sort((x, y) => x.error - y.error)
    .slice(0, MORE_TRIPLES)
    .map(({ triple }) => triple);
}

/**
 * Reads a QR code as the library's reader does, but when the library's choice of three finder
 * patterns gives no code, tries the other triples shaped most like a code's corners: the
 * library chooses by module size and how often each was seen, which a finder-like pattern in the
 * data can match as well as a corner does.
 */
function read_qr(bitmap: BinaryBitmap): Result {
  const bits = bitmap.getBlackMatrix();
  const finder = new CandidateFinder(bits);
  const chosen = finder.find(HINTS);
  const first = [chosen.getTopLeft(), chosen.getTopRight(), chosen.getBottomLeft()];
  const detector = new TripleDetector(bits);
  const decoder = new QRCodeDecoder();
  let failure: unknown = null;
  for (const triple of [first, ...other_triples(finder.candidates, first)]) {
    try {
      const detected = detector.detect_triple(triple);
      const decoded = decoder.decodeBitMatrix(detected.getBits(), HINTS);
      const raw = decoded.getRawBytes();
      return new Result(decoded.getText(), raw, 8 * raw.length, detected.getPoints(), BarcodeFormat.QR_CODE);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
      failure ??= miss;
    }
  }
  throw failure;
}

const code128 = new Code128Reader();
/**
 * One attempt on one picture: a Code 128 barcode or a QR code, read from the picture as it is
 * with the library's two binarizers, then inverted. Throws NotFoundException when none is found; any other failure is the library's own fault and
 * is thrown as it is.
 */
export function read_picture(picture: LuminanceSource): Result {
  const bitmaps = [
    () => new BinaryBitmap(new HybridBinarizer(picture)),
    () => new BinaryBitmap(new GlobalHistogramBinarizer(picture)),
    () => new BinaryBitmap(new HybridBinarizer(picture.invert())),
  ];
  for (const bitmap of bitmaps) {
    const image = bitmap();
    for (const read of [(it: BinaryBitmap) => code128.decode(it, HINTS), read_qr]) {
      try {
        return read(image);
      } catch (miss) {
        // The next reader, or the next picture.
        if (!is_no_code(miss)) throw miss;
      }
    }
  }
  throw new NotFoundException();
}

/**
 * A camera frame's pixels (RGBA, as a canvas gives them) as the luminance the reader takes: the
 * weights of the library's canvas source, transparent pixels as white.
 */
export function frame_luminance(rgba: Uint8ClampedArray, width: number, height: number): LuminanceSource {
  const gray = new Uint8ClampedArray(width * height);
  for (let i = 0, j = 0; j < gray.length; i += 4, j += 1) {
    gray[j] = rgba[i + 3] === 0 ? 0xff : (306 * rgba[i] + 601 * rgba[i + 1] + 117 * rgba[i + 2] + 0x200) >> 10;
  }
  return new RGBLuminanceSource(gray, width, height);
}
