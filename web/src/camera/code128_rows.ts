// Code 128 barcodes read along rows: the start code found by its runs or its edges, bars grown or
// thinned by a module's part, characters read by their edge-to-edge widths, and the light that must
// lie beside a barcode read on one row.
import table from '../../../data/camera_reader.json';
import {
  BarcodeFormat,
  BinaryBitmap,
  BitArray,
  Code128Reader,
  DecodeHintType,
  type Binarizer,
  type LuminanceSource,
  NotFoundException,
  Result,
  ResultPoint,
} from '@zxing/library/esm/index';
import { code128_text } from './code_text';
import { is_no_code } from './no_code';

const code128 = new Code128Reader();

/** A Code 128 start code's six runs, in modules (start A, B and C); eleven modules in all. */
const START_PATTERNS = [
  [2, 1, 1, 4, 1, 2],
  [2, 1, 1, 2, 1, 4],
  [2, 1, 1, 2, 3, 2],
];

/**
 * The light a barcode needs before its start code and after its stop code, in modules. The
 * symbology asks for ten; printed labels and cards keep less, and five is what readers of real
 * labels settle on.
 */
const QUIET_MODULES: number = table.barcodeQuietModules;

/**
 * Where a Code 128 start code may begin in ROW: a bar whose six runs match a start code, after
 * light QUIET_MODULES wide (or the row's start). The library's own search finds a
 * start code only as the first bar of the row: past anything dark before it (the desk beside a
 * card, a printed line) it measures the following runs wrongly and answers with a checksum failure
 * for a card that reads at once once that is cut away.
 */
export function start_positions(row: BitArray): number[] {
  const { runs, starts } = row_runs(row);
  return start_runs(runs, row.get(0)).map((first) => starts[first]);
}

/** The runs of dark and light along ROW, from its first pixel, and where each begins. */
function row_runs(row: BitArray): { runs: number[]; starts: number[] } {
  const size = row.getSize();
  const runs: number[] = [];
  const starts: number[] = [];
  for (let at = 0; at < size; ) {
    const end = row.get(at) ? row.getNextUnset(at) : row.getNextSet(at);
    runs.push(end - at);
    starts.push(at);
    at = end;
  }
  return { runs, starts };
}

/**
 * The indexes in RUNS (a row's, the first at its first pixel, dark when DARK_FIRST) where a start
 * code may begin.
 */
function start_runs(runs: number[], dark_first: boolean): number[] {
  const found: number[] = [];
  for (let i = dark_first ? 0 : 1; i + 6 <= runs.length; i += 2) {
    const total = runs[i] + runs[i + 1] + runs[i + 2] + runs[i + 3] + runs[i + 4] + runs[i + 5];
    // The picture's edge counts as light: a code cut close at the frame's edge, whose first
    // column (half a bar, or light between two bars) is a run of its own.
    const light_before = i <= 1 ? Infinity : runs[i - 1];
    if (light_before < (QUIET_MODULES / 11) * total || total < 11) continue;
    if (start_by_runs(runs, i) || start_by_edges(runs, i, total / 11)) found.push(i);
  }
  return found;
}

/**
 * Whether the six runs at AT in RUNS are a start code run by run, each within 0.7 of a module of
 * the start code's and a quarter of a module off on average: the library's own test, which its
 * row reader asks of the start code before it reads on.
 */
function start_by_runs(runs: number[], at: number): boolean {
  const total = runs[at] + runs[at + 1] + runs[at + 2] + runs[at + 3] + runs[at + 4] + runs[at + 5];
  const unit = total / 11;
  return START_PATTERNS.some((pattern) => {
    let variance = 0;
    for (let j = 0; j < 6; j += 1) {
      const off = Math.abs(runs[at + j] - pattern[j] * unit);
      if (off > 0.7 * unit) return false;
      variance += off;
    }
    return variance / total < 0.25;
  });
}

/**
 * Whether the six runs at AT in RUNS are a start code by their edge-to-edge widths in units of
 * UNIT, which bars drawn too wide or too narrow keep (see edge_codes). All three start codes
 * begin with widths of 3 and 2 modules, which most runs in a row fail at once.
 */
function start_by_edges(runs: number[], at: number, unit: number): boolean {
  if (Math.round((runs[at] + runs[at + 1]) / unit) !== 3 || Math.round((runs[at + 1] + runs[at + 2]) / unit) !== 2) return false;
  const code = BY_EDGES.get(edge_key(runs, at, unit)) ?? -1;
  return code >= START_A && code <= START_C;
}

/** ROW with every pixel before AT made light; the row itself is left as it was. */
function light_before(row: BitArray, at: number): BitArray {
  const cut = row.clone();
  const words = cut.getBitArray();
  words.fill(0, 0, at >> 5);
  if (at & 31) words[at >> 5] &= ~((1 << (at & 31)) - 1);
  return cut;
}

/**
 * How far each bar of a row is widened for another reading, in pixels. The library weighs each
 * run against the character's width, so bars drawn a pixel too wide or too narrow throughout (the
 * threshold set by the paper's light beside a blurred, turned barcode) miss every character's
 * tolerance on bars of two or three pixels, where the row read again with each bar's edge moved
 * matches. Tried only where a start code of thin bars is seen, so a frame without one pays nothing.
 */
const BAR_GROWTHS = [0, 1, -1];

/**
 * Whether the start code at START in ROW has modules under 4 pixels wide, where a pixel's error on
 * every bar matters (see BAR_GROWTHS); a row of a QR code's modules, which shows chance start
 * codes at every size, is then not read three times over.
 */
function thin_bars(row: BitArray, start: number): boolean {
  let at = start;
  for (let run = 0; run < 6 && at < row.getSize(); run += 1) at = row.get(at) ? row.getNextUnset(at) : row.getNextSet(at);
  return at - start < 4 * 11;
}

/** ROW with each bar's right edge moved by BY pixels; a bar keeps one pixel, a gap one too. */
export function bars_grown(row: BitArray, by: number): BitArray {
  const size = row.getSize();
  const out = new BitArray(size);
  for (let at = row.getNextSet(0); at < size; ) {
    const end = row.getNextUnset(at);
    const next = end < size ? row.getNextSet(end) : size;
    const room = end < size ? next - 1 : size;
    out.setRange(at, Math.min(Math.max(end + by, at + 1), by > 0 ? room : end));
    at = next;
  }
  return out;
}

/** The library's Code 128 characters, each one's six runs in modules (the stop code's seven), by value. */
const CHARACTER_RUNS = (Code128Reader as unknown as { CODE_PATTERNS: Int32Array[] }).CODE_PATTERNS;
const START_A = 103;
const START_C = 105;
const STOP = 106;

/**
 * A character's four edge-to-edge widths, from RUNS at AT in units of UNIT, as one number (a digit
 * each), or -1 when one is outside a character's 2 to 7 modules.
 */
function edge_key(runs: ArrayLike<number>, at: number, unit: number): number {
  let key = 0;
  for (let j = 0; j < 4; j += 1) {
    const width = Math.round((runs[at + j] + runs[at + j + 1]) / unit);
    if (width < 2 || width > 7) return -1;
    key = key * 10 + width;
  }
  return key;
}

/** Each character's value by its edge-to-edge widths; no two characters share them. */
const BY_EDGES = new Map<number, number>(CHARACTER_RUNS.map((runs, code) => [edge_key(runs, 0, 1), code]));

/**
 * The value of the character whose six runs begin at AT in RUNS (WIDTH pixels in all), as the
 * library matches it, each run against the character's, or -1.
 */
function character_by_runs(runs: number[], at: number, width: number): number {
  const unit = width / 11;
  let best = -1;
  let best_variance = 0.25;
  for (const [value, pattern] of CHARACTER_RUNS.entries()) {
    let variance = 0;
    for (let j = 0; j < 6 && variance !== Infinity; j += 1) {
      const off = Math.abs(runs[at + j] - pattern[j] * unit);
      variance = off > 0.7 * unit ? Infinity : variance + off;
    }
    if (variance / width < best_variance) {
      best_variance = variance / width;
      best = value;
    }
  }
  return best;
}

/**
 * A Code 128 barcode's character values, start to stop, read from a row's RUNS from FIRST (the
 * start code's first bar), each character by the widths from one bar's leading edge to the next
 * and from one space's to the next. The library weighs every run, and a bar drawn too wide takes
 * that from the space beside it (blur, ink, the threshold beside a turned card's paper), which
 * throws a character of thin bars out of its tolerance; a bar and the space beside it measured
 * together keep their width. Null unless the stop code, the light after it and the check
 * character hold, and each character is about as wide as the one before it.
 */
export function edge_codes(runs: number[], first: number): number[] | null {
  const codes: number[] = [];
  let previous = 0;
  for (let at = first; ; at += 6) {
    if (at + 6 > runs.length) return null;
    let width = 0;
    for (let j = 0; j < 6; j += 1) width += runs[at + j];
    if (previous > 0 && (4 * width < 3 * previous || 3 * width > 4 * previous)) return null;
    const code = BY_EDGES.get(edge_key(runs, at, width / 11)) ?? character_by_runs(runs, at, width);
    const start = code >= START_A && code <= START_C;
    if (code < 0 || start !== (codes.length === 0)) return null;
    codes.push(code);
    if (code === STOP) {
      // The stop code's seventh run, a bar of two modules, then light QUIET_MODULES wide or the
      // row's end.
      const bar = runs[at + 6];
      if (bar === undefined || bar < width / 22 || bar > width / 4) return null;
      if (at + 8 < runs.length && runs[at + 7] < (QUIET_MODULES / 11) * width) return null;
      break;
    }
    previous = width;
  }
  // The start code, a character at least, the check character and the stop code.
  if (codes.length < 4) return null;
  let sum = codes[0];
  for (let i = 1; i < codes.length - 2; i += 1) sum += i * codes[i];
  return sum % 103 === codes[codes.length - 2] ? codes : null;
}

/**
 * The barcode whose character values are CODES, read on row Y from LEFT to RIGHT: its text as
 * the library makes it from the same characters drawn cleanly, two pixels a module.
 */
function code128_result(codes: number[], y: number, left: number, right: number): Result {
  const MODULE = 2;
  const QUIET = 12 * MODULE;
  const modules = codes.reduce((sum, code) => sum + CHARACTER_RUNS[code].reduce((total, run) => total + run, 0), 0);
  const clean = new BitArray(2 * QUIET + modules * MODULE);
  let x = QUIET;
  for (const code of codes) {
    CHARACTER_RUNS[code].forEach((run, j) => {
      if (j % 2 === 0) clean.setRange(x, x + run * MODULE);
      x += run * MODULE;
    });
  }
  const read = code128.decodeRow(y, clean, BARCODE_ROW_HINTS);
  return new Result(code128_text(read.getText()), read.getRawBytes(), 0, [new ResultPoint(left, y), new ResultPoint(right, y)], BarcodeFormat.CODE_128);
}

/**
 * A Code 128 barcode read along the rows of IMAGE, in the library's order (from the middle out;
 * when EVERY_ROW, rows a 256th of the height apart, which is every row up to 511 high; else 25 rows
 * a thirty-second apart) and each row also reversed, for a
 * card held upside down. Each row is read from each place a start code may begin, with all before
 * it made light (see start_positions). The library cuts each row at one threshold from the row's
 * own grey levels, whichever binarizer made IMAGE; with LOCAL_ROWS the rows are the binarizer's
 * own, cut by the light around each pixel (see read_local_rows).
 */
export function read_code128(image: BinaryBitmap, every_row: boolean, local_rows = false): Result {
  const [width, height] = [image.getWidth(), image.getHeight()];
  const step = Math.max(1, height >> (every_row ? 8 : 5));
  const lines = every_row ? height : 25;
  const middle = Math.trunc(height / 2);
  let row = new BitArray(width);
  // A row is read from every chance start code, with the light before it made wide, its bars a
  // pixel wider and narrower, and its characters matched by their edges or run by run; the check
  // character lets one wrong row in 103 through, and a card turned or slanted once read a few
  // characters wrong that way, or the end of its barcode as a short one. A text counts when a
  // second row reads it: one of the rows beside, or a later row of the search.
  const seen = new Set<string>();
  for (let line = 0; line < lines; line += 1) {
    const away = Math.trunc((line + 1) / 2);
    const y = middle + step * (line & 1 ? -away : away);
    if (y < 0 || y >= height) break;
    const found = read_code128_row(image, y, row, local_rows);
    if (!found) continue;
    const text = found.getText();
    if (seen.has(text)) return found;
    for (const beside of BESIDE_ROWS) {
      if (y + beside >= 0 && y + beside < height && read_code128_row(image, y + beside, row, local_rows)?.getText() === text) return found;
    }
    seen.add(text);
  }
  throw new NotFoundException();
}

/** The rows beside one that read a barcode, where a second reading of it is looked for first. */
const BESIDE_ROWS = [1, -1, 2, -2];

/**
 * The first Code 128 barcode read on row Y of IMAGE (ROW is reused), either way along it, from
 * each place a start code may begin, with all before it made light (see start_positions); or null.
 */
function read_code128_row(image: BinaryBitmap, y: number, row: BitArray, local_rows: boolean): Result | null {
  const width = image.getWidth();
  // A row of even light (blank paper, a smooth picture's rows averaged along bars that are not
  // there) has no threshold to cut it at: no barcode on this row, while the rows after it may hold
  // one. The library reports such a row by an error, which costs more to make than the row's test.
  if (!local_rows && !two_levels(luminance_of(image).getRow(y, new Uint8ClampedArray(width)))) return null;
  try {
    row = local_rows ? image.getBlackMatrix().getRow(y, row) : image.getBlackRow(y, row);
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
    return null;
  }
  // The row's grey levels, fetched once a reading needs its margins weighed.
  let grey = null as Uint8ClampedArray | null;
  const plain = (reversed: boolean, from: number, to: number, unit: number) => {
    if (!grey) {
      grey = Uint8ClampedArray.from(luminance_of(image).getRow(y, new Uint8ClampedArray(width)));
      if (reversed) grey.reverse();
    }
    return plain_margins(grey, row, from, to, unit);
  };
  for (const reversed of [false, true]) {
    if (reversed) {
      row.reverse();
      grey?.reverse();
    }
    const { runs, starts } = row_runs(row);
    for (const first of start_runs(runs, row.get(0))) {
      const start = starts[first];
      const unit = (starts[first + 6] - start) / 11;
      for (const grow of thin_bars(row, start) ? BAR_GROWTHS : [0]) {
        // A start code the library's test refuses it would search past to the next one, which is
        // tried in its own turn: only the bars moved can make it one the library takes.
        if (grow === 0 && !start_by_runs(runs, first)) continue;
        const read = grow === 0 ? row : bars_grown(row, grow);
        let found: Result;
        try {
          const row_read = code128.decodeRow(y, light_before(read, start), BARCODE_ROW_HINTS);
          found = new Result(code128_text(row_read.getText()), row_read.getRawBytes(), 0, row_read.getResultPoints(), BarcodeFormat.CODE_128);
        } catch (miss) {
          if (!is_no_code(miss)) throw miss;
          continue;
        }
        const end = stop_end(read, found.getResultPoints()[1].getX());
        if (end !== null && plain(reversed, start, end, unit)) return found;
      }
      const codes = edge_codes(runs, first);
      if (!codes) continue;
      const end = starts[first + 6 * codes.length] ?? width;
      if (!plain(reversed, start, starts[first + 6 * codes.length + 1] ?? width, unit)) continue;
      try {
        return code128_result(codes, y, start, end);
      } catch (miss) {
        if (!is_no_code(miss)) throw miss;
      }
    }
  }
  return null;
}

/**
 * Whether a row's grey levels LEVELS hold two levels far enough apart for the library to cut the
 * row between them: its test, in its own buckets of eight levels, of the tallest bucket and the
 * one that most outweighs it by count and distance together.
 */
function two_levels(levels: ArrayLike<number>): boolean {
  const BUCKETS = 32;
  const counts = new Int32Array(BUCKETS);
  for (let x = 0; x < levels.length; x += 1) counts[(levels[x] & 0xff) >> 3] += 1;
  let first = 0;
  for (let x = 1; x < BUCKETS; x += 1) if (counts[x] > counts[first]) first = x;
  let second = 0;
  let best = 0;
  for (let x = 0; x < BUCKETS; x += 1) {
    const score = counts[x] * (x - first) * (x - first);
    if (score > best) {
      second = x;
      best = score;
    }
  }
  return Math.abs(second - first) > BUCKETS / 16;
}

/** The picture a bitmap's rows are cut from, which the library keeps to itself. */
function luminance_of(image: BinaryBitmap): LuminanceSource {
  return (image as unknown as { binarizer: Binarizer }).binarizer.getLuminanceSource();
}

/**
 * Where the closing bar of the stop code ends in ROW, for a reading whose result point lies at
 * RIGHT: the library places that point midway along the stop code's first six runs.
 */
function stop_end(row: BitArray, right: number): number | null {
  const { starts } = row_runs(row);
  for (let k = 0; k + 6 < starts.length; k += 1) {
    if ((starts[k] + starts[k + 6]) / 2 === right) return starts[k + 7] ?? row.getSize();
  }
  return null;
}

/**
 * How deep a dip in the light beside a barcode may be, as a share of the difference between its
 * bars and its spaces: noise and a card's edge fading into the desk stay far above it.
 */
const MARGIN_DIP = 0.4;

/** The light the symbology asks for before a barcode's start code and after its stop code, in modules. */
const STANDARD_QUIET_MODULES = 10;

/**
 * Whether the light before and after a barcode read on a row from FROM to TO (its start code's
 * first bar to the end of its stop code's closing bar, UNIT pixels a module) is plain, without
 * a bar in it however faint: GREY holds the row's grey levels and ROW its dark pixels, both in
 * the direction read. A barcode dimmed or washed out in places shows stretches of its bars that
 * the row's threshold cuts as light, and the characters after such a stretch, read to the real
 * stop code, make a shorter barcode whose check character holds one time in 103; rows averaged
 * together see the same stretch alike. Paper beside a whole barcode is even in its grey levels
 * or fades evenly into the desk at a card's edge, while the bars of such a stretch still dip
 * between lighter levels either side. The light is weighed as far as it runs (the picture's edge
 * ends it), at most as wide as the symbology asks.
 */
export function plain_margins(grey: ArrayLike<number>, row: BitArray, from: number, to: number, unit: number): boolean {
  const span = Array.from({ length: Math.max(0, to - from) }, (_, i) => grey[from + i]).sort((a, b) => a - b);
  if (span.length === 0) return false;
  const contrast = span[Math.floor(0.9 * span.length)] - span[Math.floor(0.1 * span.length)];
  const size = row.getSize();
  const widest = STANDARD_QUIET_MODULES * unit;
  let before = from;
  while (before > 0 && from - before < widest && !row.get(before - 1)) before -= 1;
  const after = Math.min(to < size ? row.getNextSet(Math.min(to + 1, size)) : size, Math.ceil(to + widest), size);
  return deepest_dip(grey, before, from) <= MARGIN_DIP * contrast && deepest_dip(grey, to, after) <= MARGIN_DIP * contrast;
}

/** How far any level of GREY from FROM to TO lies below the lighter of the lightest either side of it. */
export function deepest_dip(grey: ArrayLike<number>, from: number, to: number): number {
  const lightest_before: number[] = [];
  let lightest = -Infinity;
  for (let x = from; x < to; x += 1) lightest_before.push((lightest = Math.max(lightest, grey[x])));
  let deepest = 0;
  lightest = -Infinity;
  for (let x = to - 1; x >= from; x -= 1) {
    lightest = Math.max(lightest, grey[x]);
    deepest = Math.max(deepest, Math.min(lightest, lightest_before[x - from]) - grey[x]);
  }
  return deepest;
}

/** One row is read as a Code 128 barcode only. */
const BARCODE_ROW_HINTS = new Map<DecodeHintType, unknown>([[DecodeHintType.POSSIBLE_FORMATS, [BarcodeFormat.CODE_128]]]);
