// Several cards in view (a queue at the door holds them out): which code in a frame is its card
// code, by the rule the core's reader keeps too (the readers' table says it in words,
// "cardInView"). The library reads one code a search; each code read is hidden under the light
// around it and the frame searched again, a few times at most, with the plain search only.
import {
  BarcodeFormat,
  BinaryBitmap,
  type LuminanceSource,
  type Result,
  type ResultPoint,
  RGBLuminanceSource,
} from '@zxing/library/esm/index';
import table from '../../../data/camera_reader.json';
import { read_code128 } from './code128_rows';
import { code_or_null, first_found } from './no_code';
import { cut_by_light_around, LightAroundBinarizer } from './made_pictures';
import { read_qr, read_slanted_qr, type Seen } from './qr_reads';

/** A code read in a frame, where it lies: its centre and its longer side, in the frame's pixels. */
export interface CodeInView {
  result: Result;
  x: number;
  y: number;
  side: number;
}

/** The most codes the frame's plain search reads for the rule. */
export const MOST_CARDS_IN_VIEW: number = table.mostCardsInView;

/**
 * Every code the plain search of the whole frame PICTURE reads (a Code 128 barcode along its rows,
 * then a QR code, as the first look at a picture searches it, and a QR code whose corners that
 * search saw aslant: a small card turned, which the core's library finds by its own finder), at
 * most MOST_CARDS_IN_VIEW searches, each text once: the core's library reads them all in one search.
 */
export function codes_in_view(picture: LuminanceSource): CodeInView[] {
  const [width, height] = [picture.getWidth(), picture.getHeight()];
  const pixels = Uint8ClampedArray.from(picture.getMatrix());
  const codes: CodeInView[] = [];
  for (let search = 0; search < MOST_CARDS_IN_VIEW; search += 1) {
    // The first search is of the frame as the looks cut it, whose cut was made once already.
    const image = new BinaryBitmap(
      search === 0 ? cut_by_light_around(picture) : new LightAroundBinarizer(new RGBLuminanceSource(pixels, width, height)),
    );
    const seen: Seen = {};
    const found = code_or_null(() =>
      first_found([
        () => read_code128(image, false),
        () => read_qr(image, seen),
        () => read_slanted_qr(seen),
      ]),
    );
    if (!found) break;
    const placed = found.getBarcodeFormat() === BarcodeFormat.CODE_128 ? barcode_in_view(pixels, width, height, found) : qr_in_view(found);
    if (!placed) break;
    if (!codes.some((code) => code.result.getText() === found.getText())) codes.push(placed);
    hide(pixels, width, height, placed.box);
  }
  return codes;
}

/**
 * Which of CODES read in a frame of WIDTH × HEIGHT is its card code: the nearest the middle, of
 * codes as near (see cardsAsNearShare) the larger, then the smaller text; null when none was read.
 */
export function card_in_view(codes: readonly CodeInView[], width: number, height: number): Result | null {
  if (codes.length === 0) return null;
  const distance = (code: CodeInView) => Math.hypot(code.x - width / 2, code.y - height / 2);
  const as_near = Math.min(...codes.map(distance)) + table.cardsAsNearShare * Math.min(width, height);
  const near = codes.filter((code) => distance(code) <= as_near);
  const largest = Math.max(...near.map((code) => code.side));
  const chosen = near
    .filter((code) => code.side >= (1 - table.cardsAsLargeShare) * largest)
    .reduce((best, code) => (code.result.getText() < best.result.getText() ? code : best));
  return chosen.result;
}

/** A rectangle of pixels, its ends included. */
interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

type Placed = CodeInView & { box: Box };

/**
 * A QR code's place from the library's points: its corners' centres (bottom left, top left, top
 * right), 3.5 modules in from the code's own corners. Its box reaches the code's corners however
 * it is turned, and a module beyond.
 */
function qr_in_view(found: Result): Placed | null {
  const points = found.getResultPoints();
  if (points.length < 3) return null;
  const [bottom_left, top_left, top_right] = points;
  const across = Math.hypot(top_right.getX() - top_left.getX(), top_right.getY() - top_left.getY());
  const down = Math.hypot(bottom_left.getX() - top_left.getX(), bottom_left.getY() - top_left.getY());
  const measured = (top_left as ResultPoint & { getEstimatedModuleSize?: () => number }).getEstimatedModuleSize?.();
  const module = measured && measured > 0 ? measured : Math.max(across, down) / 14;
  const bottom_right = [top_right.getX() + bottom_left.getX() - top_left.getX(), top_right.getY() + bottom_left.getY() - top_left.getY()];
  const xs = [bottom_left.getX(), top_left.getX(), top_right.getX(), bottom_right[0]];
  const ys = [bottom_left.getY(), top_left.getY(), top_right.getY(), bottom_right[1]];
  const reach = 5.5 * module;
  return {
    result: found,
    x: (bottom_left.getX() + top_right.getX()) / 2,
    y: (bottom_left.getY() + top_right.getY()) / 2,
    side: Math.max(across, down) + 7 * module,
    box: { left: Math.min(...xs) - reach, top: Math.min(...ys) - reach, right: Math.max(...xs) + reach, bottom: Math.max(...ys) + reach },
  };
}

/**
 * A level Code 128 barcode's place: the row it was read on, from its start to its end (the row may
 * have been read right to left, its points then counted from the right: the way round whose span
 * crosses more bars is the barcode's), and up and down as far as the rows across that span still
 * cross half as many bars (each row cut at the middle of the light along the row read).
 */
function barcode_in_view(pixels: Uint8ClampedArray, width: number, height: number, found: Result): Placed | null {
  const points = found.getResultPoints();
  if (points.length < 2) return null;
  const y = Math.min(height - 1, Math.max(0, Math.round(points[0].getY())));
  const [from, to] = [Math.min(points[0].getX(), points[1].getX()), Math.max(points[0].getX(), points[1].getX())].map(Math.round);
  // Cut at the middle of the light along the row read, as ink from paper.
  let [darkest, lightest] = [255, 0];
  for (let x = Math.max(0, Math.min(from, width - 1 - to)); x <= Math.min(width - 1, Math.max(to, width - 1 - from)); x += 1) {
    darkest = Math.min(darkest, pixels[y * width + x]);
    lightest = Math.max(lightest, pixels[y * width + x]);
  }
  const cut = (darkest + lightest) / 2;
  const crossings = (row: number, left: number, right: number) => {
    let count = 0;
    for (let x = Math.max(1, left); x <= Math.min(width - 1, right); x += 1) {
      if (pixels[row * width + x] < cut !== pixels[row * width + x - 1] < cut) count += 1;
    }
    return count;
  };
  const [mirrored_from, mirrored_to] = [width - 1 - to, width - 1 - from];
  const [left, right] =
    crossings(y, mirrored_from, mirrored_to) > crossings(y, from, to) ? [mirrored_from, mirrored_to] : [from, to];
  const bars = crossings(y, left, right);
  let [top, bottom] = [y, y];
  while (top > 0 && 2 * crossings(top - 1, left, right) >= bars) top -= 1;
  while (bottom < height - 1 && 2 * crossings(bottom + 1, left, right) >= bars) bottom += 1;
  // The light before and after the bars, a tenth of the barcode's length, goes too.
  const quiet = (right - left) / 10;
  return {
    result: found,
    x: (left + right) / 2,
    y: (top + bottom) / 2,
    side: Math.max(right - left, bottom - top),
    box: { left: left - quiet, top: top - quiet / 4, right: right + quiet, bottom: bottom + quiet / 4 },
  };
}

/** The pixels of BOX (clipped to the picture) filled with the light along its edge: no code there. */
function hide(pixels: Uint8ClampedArray, width: number, height: number, box: Box) {
  const left = Math.max(0, Math.floor(box.left));
  const right = Math.min(width - 1, Math.ceil(box.right));
  const top = Math.max(0, Math.floor(box.top));
  const bottom = Math.min(height - 1, Math.ceil(box.bottom));
  if (left > right || top > bottom) return;
  const counts = new Uint32Array(256);
  for (let x = left; x <= right; x += 1) {
    counts[pixels[top * width + x]] += 1;
    counts[pixels[bottom * width + x]] += 1;
  }
  for (let y = top; y <= bottom; y += 1) {
    counts[pixels[y * width + left]] += 1;
    counts[pixels[y * width + right]] += 1;
  }
  const total = 2 * (right - left + 1) + 2 * (bottom - top + 1);
  let median = 0;
  for (let seen = 0; median < 255 && seen + counts[median] <= total / 2; median += 1) seen += counts[median];
  for (let y = top; y <= bottom; y += 1) pixels.fill(median, y * width + left, y * width + right + 1);
}

/**
 * The card code of a frame PICTURE whose looks read READ: by the rule (see card_in_view) among the
 * codes its plain search reads, or READ when that search reads none (a code only a later look
 * reads: turned, tipped, light on dark, blurred).
 */
export function card_among_codes_in_view(picture: LuminanceSource, read: Result): Result {
  return card_in_view(codes_in_view(picture), picture.getWidth(), picture.getHeight()) ?? read;
}
