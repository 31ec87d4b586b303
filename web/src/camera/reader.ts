// The camera code reader. It is loaded with a dynamic import the first time a camera starts,
// so the decoder stays out of the start-up bundle. Pure JavaScript: the page's policy allows
// no WebAssembly.
import {
  BarcodeFormat,
  BinaryBitmap,
  type BitMatrix,
  BrowserMultiFormatReader,
  ChecksumException,
  Code128Reader,
  DecodeHintType,
  FormatException,
  GlobalHistogramBinarizer,
  HTMLCanvasElementLuminanceSource,
  HybridBinarizer,
  type LuminanceSource,
  NotFoundException,
  Result,
  ResultPoint,
} from '@zxing/library/esm/index';
// The finder, detector and decoder of the library's QR reader. All of the library comes from its
// module build, whichever build a bare import would find: the errors they throw must be the
// classes the decoding loop and is_no_code check for.
import QRCodeDecoder from '@zxing/library/esm/core/qrcode/decoder/Decoder';
import Detector from '@zxing/library/esm/core/qrcode/detector/Detector';
import type FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import FinderPatternFinder from '@zxing/library/esm/core/qrcode/detector/FinderPatternFinder';
import FinderPatternInfo from '@zxing/library/esm/core/qrcode/detector/FinderPatternInfo';

/** Called after every decoding attempt with a result or the attempt's error. */
export type AttemptCallback = (result: Result | null, error: unknown) => void;

export interface ContinuousDecoding {
  /** Ends the decoding loop and stops the video tracks of the stream it was given. */
  stop(): void;
}

/** Whether an attempt's error only means that this picture held no readable code. */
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
function other_triples(candidates: FinderPattern[], chosen: FinderPattern[]): FinderPattern[][] {
  const ranked: { triple: FinderPattern[]; error: number }[] = [];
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
      failure ??= miss;
    }
  }
  throw failure;
}

const code128 = new Code128Reader();

/**
 * One attempt on one picture: a Code 128 barcode or a QR code, read from the picture as it is
 * with the library's two binarizers, then inverted. Throws NotFoundException when none is found.
 * As in the library's multi-format reader, any failure of one reader on one picture is a miss:
 * a camera that sees odd shapes in a frame goes on to the next frame.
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
      } catch {
        // The next reader, or the next picture.
      }
    }
  }
  throw new NotFoundException();
}

/**
 * The library's reader alternates plain and inverted pictures through one flag that every
 * picture it makes flips, and its fallback for a missed picture makes a second one; a missed
 * attempt then flips the flag twice, so once the attempts fall out of step (a slow machine's first
 * frames do it) every attempt reads the inverted picture and a plain card is never read again.
 * Each attempt here reads the frame with read_picture instead.
 */
class SteadyReader extends BrowserMultiFormatReader {
  override decode(element: HTMLVideoElement | HTMLImageElement): Result {
    this.getCaptureCanvasContext(element);
    if (element instanceof HTMLVideoElement) this.drawFrameOnCanvas(element);
    else this.drawImageOnCanvas(element);
    return read_picture(new HTMLCanvasElementLuminanceSource(this.getCaptureCanvas(element), false));
  }
}

/**
 * Decodes QR codes and Code 128 barcodes from a stream shown in a video element, one attempt
 * every `delay` milliseconds, found or not (the library would otherwise retry a miss at once
 * and keep a processor core busy).
 */
export async function decode_continuously(
  stream: MediaStream,
  video: HTMLVideoElement,
  delay: number,
  onAttempt: AttemptCallback,
): Promise<ContinuousDecoding> {
  const reader = new SteadyReader(HINTS, delay);
  reader.timeBetweenDecodingAttempts = delay;
  let stopped = false;
  const decoding = {
    stop: () => {
      stopped = true;
      // Ends the loop and lets go of the video element and its listeners.
      reader.reset();
    },
  };
  // The library reports an unexpected failure to the console and ends its loop; the callback
  // has already received it by then.
  await reader.decodeFromStream(stream, video, (result, error) => {
    if (!stopped) onAttempt(result, error);
  });
  return decoding;
}
