// The looks for a Code 128 barcode that defeats the first: made level, turned by the edges that
// lead the picture, stretched back as a tipped card is seen square on, its rows cut by the light
// around each pixel.
import {
  BinaryBitmap,
  type LuminanceSource,
  NotFoundException,
  Result,
  RGBLuminanceSource,
} from '@zxing/library/esm/index';
import table from '../../../data/camera_reader.json';
import { code_or_null, first_found } from './no_code';
import { bars_share, EDGE_BIN_DEGREES, type Gray, half_size, turned_size } from './picture';
import { read_code128 } from './code128_rows';
import { SLANTED_CANDIDATES } from './qr_corners';
import { read_qr, type Seen } from './qr_reads';
import { barcode_view, level_view, LightAroundBinarizer, TIPS, tipped_view, turned_view } from './made_pictures';

/**
 * A Code 128 barcode read from the picture made level for it, plain or inverted. An inverted
 * card's light is evened out as the inverse of the light on its picture, over dark bars on light
 * paper as a printed card's is; inverting the evened-out picture instead left the bars of a turned
 * card too faint to read.
 */
function read_level_barcode(pictures: Gray[], local_rows = false): Result {
  return first_found(
    pictures.map(({ pixels, width, height }) => () =>
      read_code128(new BinaryBitmap(new LightAroundBinarizer(new RGBLuminanceSource(pixels, width, height))), true, local_rows),
    ),
  );
}

/**
 * The largest frame the core reads. A frame turned is held in a picture at most twice that, as
 * the core holds it: a limit of twice the frame's own size refused a 640 × 480 frame turned 35°
 * to 45°, which the core reads.
 */
export const LARGEST_FRAME_PIXELS: number = table.largestFramePixels;

/**
 * How much of a picture's edge strength must lie within 6° of its leading direction for the
 * picture to be turned: a card's barcode puts a fifth or more there, even turned, blurred and
 * noisy, while edges running every way (a frame with nothing in it: a room, a face, a desk's
 * grain) put an eighth or less, and turning such a frame would more than double its cost for
 * nothing.
 */
export const LEADING_SHARE: number = table.leadingEdgeShare;

/** How many times the looks at a barcode turned level were taken, over all frames read (see read_turned). */
let turned_barcode_looks = 0;

/** How many times the looks at a barcode turned level were taken: a tally the tests weigh frames by. */
export function turned_barcode_looks_taken(): number {
  return turned_barcode_looks;
}

/**
 * A card's code under the conditions that defeat the first looks, as the core's frame reader
 * looks for it: a barcode searched level in the picture made level for it, then, for a card held
 * turned or at a slant (a barcode's rows cross its bars only where they are level), in the
 * picture turned until the edges that lead it lie upright, a quarter turn included. A QR code held
 * turned far (near 45°) is searched in that turned picture too: its finder patterns, crossed
 * diagonally by every row, match their proportions only along the few rows through their very
 * middle, which the finder's rows step over. A long thin picture turned half-way would need one
 * many times its own size, which no camera sends; such a picture is not turned.
 */
export function read_turned(picture: LuminanceSource, qr_only: boolean, seen: Seen, local_rows = false): Result {
  // The pictures below are made once a frame: the looks with rows cut by the light around each
  // pixel take them again (see read_local_rows).
  const { gray, edges, first_share, quartered } = barcode_view(picture);
  const across_bars = edges.degrees;
  seen.edge_share = first_share;
  let every_row_read = false;
  // The barcode's looks, which a search for a QR code only skips.
  const barcode = (read: () => Result) => (qr_only ? null : code_or_null(read));
  let found: Result | null;
  // Nearer upright than level: a quarter turn first (see barcode_view).
  if (quartered) {
    seen.edge_share = Math.max(seen.edge_share ?? 0, bars_share(edges));
    // The core's first looks include the frame turned a quarter, searched along every row, which
    // reads an upright card out of focus that the averaged rows below blur further. (The library
    // cuts a barcode's rows with one binarizer's threshold whichever binarizer is given: one look.)
    every_row_read = true;
    const turned = new RGBLuminanceSource(gray.pixels, gray.width, gray.height);
    found = barcode(() => read_code128(new BinaryBitmap(new LightAroundBinarizer(turned)), true, local_rows));
    if (found) return found;
  }
  found = barcode(() => read_level_barcode(level_view(picture), local_rows));
  if (found) return found;
  if (edges.share < LEADING_SHARE) throw new NotFoundException();
  // The looks at a barcode turned level only where the edges lead the picture as bars do (see
  // bars_share); a QR code turned far is still searched turned level below.
  const bars_lead = bars_share(edges) >= LEADING_SHARE;
  const turned_barcode = (read: () => Result) => (bars_lead ? barcode(read) : null);
  if (bars_lead && !qr_only) turned_barcode_looks += 1;
  // A barcode seen in perspective: its bars lean more at one end than at the other, so that the
  // nine rows averaged above blur them, while a few single rows still cross them all level
  // enough, as the core's reader finds by reading every row of the frame itself.
  if (!every_row_read) {
    found = turned_barcode(() => read_code128(new BinaryBitmap(new LightAroundBinarizer(picture)), true, local_rows));
    if (found) return found;
  }
  if (across_bars <= 4 || across_bars >= 176) {
    // A sheet of QR codes leads level too, and shows their corners by the dozen.
    if (!qr_only && bars_lead && (seen.candidates?.length ?? 0) <= SLANTED_CANDIDATES) return read_keystoned_barcode(picture, local_rows);
    throw new NotFoundException();
  }
  if (turned_size(gray, across_bars) > 2 * LARGEST_FRAME_PIXELS) throw new NotFoundException();
  const level = turned_view(picture, across_bars);
  const level_source = () => new RGBLuminanceSource(level.pixels, level.width, level.height);
  const turnable = (degrees: number) => turned_size(gray, degrees) <= 2 * LARGEST_FRAME_PIXELS;
  const barcode_looks = (): (() => Result)[] => [
    () => read_level_barcode(level_view(picture, across_bars), local_rows),
    // A barcode turned level that is also seen in perspective, or curved: its bars still lean a
    // little, differently at each end, and the nine rows averaged along them blur its thin bars,
    // while single rows of the turned picture cross them all.
    () => read_code128(new BinaryBitmap(new LightAroundBinarizer(level_source())), true, local_rows),
  ];
  const no_barcodes = qr_only || !bars_lead;
  return first_found([
    ...(no_barcodes ? [] : barcode_looks()),
    // A QR code's modules are cut by the local threshold in any case: read once, in the first pass.
    ...(local_rows ? [] : [() => read_qr(new BinaryBitmap(new LightAroundBinarizer(level_source())))]),
    // The leading direction is measured in bins of EDGE_BIN_DEGREES, and a long barcode turned
    // by a bin's width less or more than it is no longer level across the nine rows averaged
    // along its bars: the bins either side are tried too.
    ...(no_barcodes ? [] : [across_bars - EDGE_BIN_DEGREES, across_bars + EDGE_BIN_DEGREES])
      .filter(turnable)
      .map((degrees) => () => read_level_barcode(level_view(picture, degrees), local_rows)),
    // A barcode turned level, blurred, dimmed, noisy and compressed: the rows averaged along its
    // bars still miss, while at a quarter of the pixels, the noise averaged away and the bars'
    // edges sharper, its rows read, as the core's reader finds them. The bars may lie up to half
    // a bin either side of the leading direction and lean enough at that size to miss: turned by
    // either edge of the bin too.
    ...(no_barcodes ? [] : [across_bars, across_bars - EDGE_BIN_DEGREES / 2, across_bars + EDGE_BIN_DEGREES / 2])
      .filter(turnable)
      .map((degrees) => () => {
        const half = half_size(turned_view(picture, degrees));
        return read_code128(new BinaryBitmap(new LightAroundBinarizer(new RGBLuminanceSource(half.pixels, half.width, half.height))), true, local_rows);
      }),
  ]);
}

/**
 * A barcode on a card tipped towards or away from the camera about the card's long edge: its
 * bars fan out, leaning one way at one end and the other way at the other, so that its leading
 * edges lie level however far it is tipped, and the picture is not turned. Stretched back as the
 * card would be seen square on, its top or its bottom drawn narrower (see tipped_back), its bars
 * stand parallel and its rows are read one by one.
 */
function read_keystoned_barcode(picture: LuminanceSource, local_rows: boolean): Result {
  return first_found(
    TIPS.flatMap((narrowing) =>
      [0, 2].map((narrow) => () => {
        const tipped = tipped_view(picture, narrow, narrowing);
        return read_code128(new BinaryBitmap(new LightAroundBinarizer(new RGBLuminanceSource(tipped.pixels, tipped.width, tipped.height))), true, local_rows);
      }),
    ),
  );
}

/**
 * The barcode turned level by the edges that lead the frame, its rows averaged along the bars and
 * cut by the light around each pixel, as the core's reader takes it last: for a frame whose edges
 * lead it less than the other turned looks want (see LEADING_SHARE), which those looks left
 * unturned. A card held turned a little under dim light, its barcode small in the frame, leads it
 * only that far; its rows cut by one threshold each miss, cut by the light around them they read.
 */
export function read_faint_level_rows(picture: LuminanceSource): Result {
  const { gray, edges } = barcode_view(picture);
  // Led as far as that, it was turned and read so by read_turned; level, it needs no turning.
  if (edges.share >= LEADING_SHARE || edges.degrees <= 4 || edges.degrees >= 176) throw new NotFoundException();
  if (turned_size(gray, edges.degrees) > 2 * LARGEST_FRAME_PIXELS) throw new NotFoundException();
  const [plain] = level_view(picture, edges.degrees);
  return read_code128(new BinaryBitmap(new LightAroundBinarizer(new RGBLuminanceSource(plain.pixels, plain.width, plain.height))), true, true);
}
