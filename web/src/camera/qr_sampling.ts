// A QR code's modules sampled from its corners: the library's detector given a triple, with the
// fourth corner placed by the code's edges, by its alignment patterns or where perspective may
// put it; the modules sampled and drawn clean before decoding; and the frame's budget of
// samplings, which bounds what the looks that sample many ways may cost.
import {
  BitMatrix,
  GridSamplerInstance,
  NotFoundException,
  PerspectiveTransform,
  Result,
  ResultPoint,
} from '@zxing/library/esm/index';
import BitMatrixParser from '@zxing/library/esm/core/qrcode/decoder/BitMatrixParser';
import QRCodeDecoder from '@zxing/library/esm/core/qrcode/decoder/Decoder';
import Detector from '@zxing/library/esm/core/qrcode/detector/Detector';
import FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import FinderPatternInfo from '@zxing/library/esm/core/qrcode/detector/FinderPatternInfo';
import Version from '@zxing/library/esm/core/qrcode/decoder/Version';
import table from '../../../data/camera_reader.json';
import { qr_result } from './code_text';
import { code_or_null, is_no_code } from './no_code';
import { crossing, fitted_line, HINTS, line_through, outer_corners, ring_middle, side_points } from './qr_finder';
import { type Corner, ordered } from './qr_corners';

/**
 * Where the corner opposite the top-left one may lie, as offsets in sides of the code from where
 * it lies when the code is seen square on: a card tipped a little away from the camera moves it a
 * tenth to a quarter of a side.
 */
export const CORNER_SHIFTS: number[] = table.cornerShifts;

/**
 * Where the fourth corner may lie from where the code's edges meet, in modules: the edges are
 * drawn through the short sides of finder patterns, so a module's error in their direction moves
 * the corner a few modules further along.
 */
export const FOURTH_CORNER_SHIFTS: [number, number][] = [[0, 0]];
for (const radius of [1, 2, 3]) {
  for (let i = -radius; i <= radius; i += 1) {
    for (let j = -radius; j <= radius; j += 1) if (Math.max(Math.abs(i), Math.abs(j)) === radius) FOURTH_CORNER_SHIFTS.push([i, j]);
  }
}

export class TripleDetector extends Detector {
  detect_triple(triple: FinderPattern[]) {
    return this.processFinderPatternInfo(new FinderPatternInfo(ordered(triple)));
  }

  /**
   * The code's modules sampled between its four outer corners found from the sides of its finder
   * patterns, at the size the finder patterns' distance gives and the sizes either side. A code
   * seen in perspective keeps its edges straight: its top edge runs along the top sides of two
   * finder patterns, its right edge along the right side of the top-right one and its bottom edge
   * along the bottom side of the bottom-left one, so where those meet is the fourth corner, which
   * the library instead places by an alignment pattern searched for where an undistorted code has
   * it. Each sampling costs about as much as the library's own.
   */
  *edge_samplings(triple: FinderPattern[], shifts: [number, number][]): Generator<BitMatrix> {
    const [bottom_left, top_left, top_right] = ordered(triple);
    const module_size = this.calculateModuleSize(top_left, top_right, bottom_left);
    if (!(module_size >= 1)) return;
    const image = this.getImage();
    const corners = outer_corners(image, [bottom_left, top_left, top_right], module_size);
    if (!corners) return;
    const [a, b, c, d] = corners;
    const across = Math.hypot(top_right.getX() - top_left.getX(), top_right.getY() - top_left.getY());
    const down_length = Math.hypot(bottom_left.getX() - top_left.getX(), bottom_left.getY() - top_left.getY());
    const estimate = (across + down_length) / (2 * module_size) + 7;
    const nearest = 21 + 4 * Math.max(0, Math.round((estimate - 21) / 4));
    const placements: Placement[] = [];
    for (const dimension of [nearest, nearest - 4, nearest + 4]) {
      if (dimension < 21 || dimension > 177) continue;
      for (const [shift_x, shift_y] of shifts) {
        const transform = PerspectiveTransform.quadrilateralToQuadrilateral(
          0, 0, dimension, 0, dimension, dimension, 0, dimension,
          a[0], a[1], b[0], b[1], c[0] + shift_x * module_size, c[1] + shift_y * module_size, d[0], d[1],
        );
        placements.push({ dimension, transform });
      }
    }
    yield* likeliest_samplings(image, placements);
  }

  /**
   * A large code (version 7 and up, 45 modules a side or more) sampled piece by piece between its
   * alignment patterns, as the core's reader samples it: printed on paper that curves, or seen
   * in strong perspective, such a code's modules lie on no one perspective from its corners, and
   * the library's single one (three finder patterns and one alignment pattern) places the middle
   * of the code a module or more off. The code carries its version, read first from a sampling of
   * the whole; then each alignment pattern is searched for where those found beside it put it,
   * and each square between four of them is sampled by its own perspective. A frame without such
   * a code stops at the version, which only a large code carries.
   */
  *aligned_samplings(triple: FinderPattern[]): Generator<BitMatrix> {
    const [bottom_left, top_left, top_right] = ordered(triple);
    const module_size = this.calculateModuleSize(top_left, top_right, bottom_left);
    if (!(module_size >= 1)) return;
    const side = (a: FinderPattern, b: FinderPattern) => Math.hypot(a.getX() - b.getX(), a.getY() - b.getY()) / module_size + 7;
    const estimate = (side(top_left, top_right) + side(top_left, bottom_left)) / 2;
    let dimension = 21 + 4 * Math.max(0, Math.round((estimate - 21) / 4));
    if (dimension < 45) return;
    const image = this.getImage();
    const [width, height] = [image.getWidth(), image.getHeight()];
    const unit = (from: FinderPattern, to: FinderPattern): [number, number] => {
      const length = Math.hypot(to.getX() - from.getX(), to.getY() - from.getY());
      return [(to.getX() - from.getX()) / length, (to.getY() - from.getY()) / length];
    };
    // The bottom-right alignment pattern lies on the middle of the bottom-left finder pattern's
    // top ring and of the top-right one's left ring, both drawn on, wherever perspective puts it.
    const across = fitted_line(side_points(image, bottom_left, unit(bottom_left, top_left), unit(top_left, top_right), module_size, ring_middle), module_size);
    const down = fitted_line(side_points(image, top_right, unit(top_right, top_left), unit(top_left, bottom_left), module_size, ring_middle), module_size);
    let corner = across && down ? crossing(across, down) : null;
    if (corner) corner = this.alignment_near(module_size, corner) ?? corner;
    const whole = () => {
      const far = dimension - 3.5;
      const [x, y] = corner ?? [top_right.getX() - top_left.getX() + bottom_left.getX(), top_right.getY() - top_left.getY() + bottom_left.getY()];
      const near = corner ? far - 3 : far;
      return PerspectiveTransform.quadrilateralToQuadrilateral(
        3.5, 3.5, far, 3.5, near, near, 3.5, far,
        top_left.getX(), top_left.getY(), top_right.getX(), top_right.getY(), x, y, bottom_left.getX(), bottom_left.getY(),
      );
    };
    let transform = whole();
    let version;
    try {
      version = new BitMatrixParser(GridSamplerInstance.getInstance().sampleGridWithTransform(image, dimension, dimension, transform)).readVersion();
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
      return;
    }
    // Smaller versions carry none and are taken as the size estimated.
    if (version.getVersionNumber() < 7 || Math.abs(version.getDimensionForVersion() - dimension) > 8) return;
    if (version.getDimensionForVersion() !== dimension) {
      dimension = version.getDimensionForVersion();
      transform = whole();
    }
    const centres = Array.from(version.getAlignmentPatternCenters());
    const n = centres.length;
    const projected = (x: number, y: number): [number, number] => {
      const points = new Float32Array([centres[x] + 0.5, centres[y] + 0.5]);
      transform.transformPoints(points);
      return [points[0], points[1]];
    };
    // Where each alignment pattern lies, by its place in the grid; the three places beside the
    // finder patterns hold none and are placed by them.
    const found: ([number, number] | null)[][] = Array.from({ length: n }, () => Array<[number, number] | null>(n).fill(null));
    for (const [x, y] of [[0, 0], [n - 1, 0], [0, n - 1]]) found[y][x] = projected(x, y);
    const placed = (x: number, y: number) => found[y][x] ?? projected(x, y);
    for (let y = 0; y < n; y += 1) {
      for (let x = 0; x < n; x += 1) {
        if (found[y][x]) continue;
        // Where the three before it put it, a parallelogram's fourth corner, which follows a curve.
        const guess: [number, number] = x * y === 0
          ? projected(x, y)
          : [placed(x - 1, y)[0] + placed(x, y - 1)[0] - placed(x - 1, y - 1)[0], placed(x - 1, y)[1] + placed(x, y - 1)[1] - placed(x - 1, y - 1)[1]];
        found[y][x] = this.alignment_near(module_size, guess);
      }
    }
    // A place still missing: where the lines through the nearest two found along its row and
    // along its column cross, searched again; then where the corners' perspective puts it.
    for (let y = 0; y < n; y += 1) {
      for (let x = 0; x < n; x += 1) {
        if (found[y][x]) continue;
        const along: [number, number][] = [];
        const through: [number, number][] = [];
        for (let i = 2; i < 2 * n + 2; i += 1) {
          const k = Math.trunc(i / 2) * (i % 2 ? 1 : -1);
          if (along.length < 2 && x + k >= 0 && x + k < n && found[y][x + k]) along.push(found[y][x + k]!);
          if (through.length < 2 && y + k >= 0 && y + k < n && found[y + k][x]) through.push(found[y + k][x]!);
        }
        if (along.length < 2 || through.length < 2) continue;
        const meet = crossing(line_through(along[0], along[1]), line_through(through[0], through[1]));
        if (meet) found[y][x] = this.alignment_near(module_size, meet) ?? meet;
      }
    }
    const bits = new BitMatrix(dimension);
    const point = new Float32Array(2);
    for (let y = 0; y + 1 < n; y += 1) {
      for (let x = 0; x + 1 < n; x += 1) {
        const [x0, x1, y0, y1] = [centres[x], centres[x + 1], centres[y], centres[y + 1]];
        const [a, b, c, d] = [placed(x, y), placed(x + 1, y), placed(x + 1, y + 1), placed(x, y + 1)];
        const square = PerspectiveTransform.quadrilateralToQuadrilateral(
          x0 + 0.5, y0 + 0.5, x1 + 0.5, y0 + 0.5, x1 + 0.5, y1 + 0.5, x0 + 0.5, y1 + 0.5,
          a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1],
        );
        // The squares along the code's edges reach out to them.
        const [left, right] = [x === 0 ? 0 : x0, x + 2 === n ? dimension : x1];
        const [top, bottom] = [y === 0 ? 0 : y0, y + 2 === n ? dimension : y1];
        for (let j = top; j < bottom; j += 1) {
          for (let i = left; i < right; i += 1) {
            point[0] = i + 0.5;
            point[1] = j + 0.5;
            square.transformPoints(point);
            const [px, py] = [Math.floor(point[0]), Math.floor(point[1])];
            // Part of the code outside the picture.
            if (px < 0 || py < 0 || px >= width || py >= height) return;
            if (image.get(px, py)) bits.set(i, j);
          }
        }
      }
    }
    yield bits;
  }

  /** The centre of the alignment pattern found within three modules of AROUND, or null. */
  alignment_near(module_size: number, [x, y]: [number, number]): [number, number] | null {
    try {
      const pattern = this.findAlignmentInRegion(module_size, Math.trunc(x), Math.trunc(y), 3);
      return [pattern.getX(), pattern.getY()];
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
      return null;
    }
  }

  /**
   * The code's modules sampled with its three finder patterns where they are seen and the fourth
   * corner at each place a code seen in perspective may put it, at the size the finder patterns'
   * distance gives and the sizes either side. The library places that corner by an alignment
   * pattern searched for near where an undistorted code has it, and a code seen in perspective
   * has it elsewhere (or has none at all: the smallest codes), so its modules were sampled from
   * a parallelogram the code does not fill.
   */
  *slanted_samplings(triple: FinderPattern[]): Generator<BitMatrix> {
    const [bottom_left, top_left, top_right] = ordered(triple);
    const module_size = this.calculateModuleSize(top_left, top_right, bottom_left);
    if (!(module_size >= 1)) return;
    const across = Math.hypot(top_right.getX() - top_left.getX(), top_right.getY() - top_left.getY());
    const down = Math.hypot(bottom_left.getX() - top_left.getX(), bottom_left.getY() - top_left.getY());
    const estimate = (across + down) / (2 * module_size) + 7;
    // A code's size is 21 modules and every fourth size above.
    const nearest = 21 + 4 * Math.max(0, Math.round((estimate - 21) / 4));
    const [x0, y0] = [top_left.getX(), top_left.getY()];
    const [ax, ay] = [top_right.getX() - x0, top_right.getY() - y0];
    const [dx, dy] = [bottom_left.getX() - x0, bottom_left.getY() - y0];
    const placements: Placement[] = [];
    for (const dimension of [nearest, nearest - 4, nearest + 4]) {
      if (dimension < 21 || dimension > 177) continue;
      const far = dimension - 3.5;
      for (const shift_across of CORNER_SHIFTS) {
        for (const shift_down of CORNER_SHIFTS) {
          const corner_x = x0 + (1 + shift_across) * ax + (1 + shift_down) * dx;
          const corner_y = y0 + (1 + shift_across) * ay + (1 + shift_down) * dy;
          const transform = PerspectiveTransform.quadrilateralToQuadrilateral(
            3.5, 3.5, far, 3.5, far, far, 3.5, far,
            x0, y0, top_right.getX(), top_right.getY(), corner_x, corner_y, bottom_left.getX(), bottom_left.getY(),
          );
          placements.push({ dimension, transform });
        }
      }
    }
    yield* likeliest_samplings(this.getImage(), placements);
  }
}

/** One way to sample a code: its size, and the map from its modules (in modules from its top left corner) into the picture. */
interface Placement {
  dimension: number;
  transform: PerspectiveTransform;
}

/**
 * The samplings of PLACEMENTS in IMAGE, those that show most of the patterns every code of their
 * size carries first (see fixed_share), those that show too few of them left out. A code's
 * fourth corner is searched for some hundreds of ways, and each way that was sampled and decoded
 * cost as much as the library's whole reading of a small code: only the few that place its
 * timing lines and alignment patterns where the picture draws them are worth decoding.
 */
function* likeliest_samplings(image: BitMatrix, placements: Placement[]): Generator<BitMatrix> {
  const weighed = placements
    .map((placement) => ({ ...placement, share: fixed_share(image, placement.dimension, placement.transform) }))
    .filter(({ share }) => share >= LEAST_FIXED_SHARE);
  // Sorted stably: of placements alike, the nearer the first estimate, the sooner.
  weighed.sort((a, b) => b.share - a.share);
  for (const { dimension, transform } of weighed) {
    try {
      yield GridSamplerInstance.getInstance().sampleGridWithTransform(image, dimension, dimension, transform);
    } catch (miss) {
      // A corner that puts part of the code outside the picture.
      if (!is_no_code(miss)) throw miss;
    }
  }
}

/**
 * The modules a code SIZE modules a side draws whatever it holds, away from its finder patterns:
 * its timing row and column, its alignment patterns and the dark module beside its bottom-left
 * finder pattern, each with whether it is dark. The finder patterns lie where the corners placed
 * them whatever the fourth corner; these lie between them and it.
 */
function fixed_modules(size: number): FixedModules {
  const known = FIXED_MODULES.get(size);
  if (known) return known;
  // Those furthest from the three finder patterns first, which a fourth corner placed wrongly
  // moves furthest: a placement falls short soonest there (see fixed_share).
  const modules: { x: number; y: number; dark: boolean }[] = [];
  const version = (size - 17) / 4;
  if (version >= 2 && Number.isInteger(version) && version <= 40) {
    const centres = Array.from(Version.getVersionForNumber(version).getAlignmentPatternCenters());
    const last = centres.length - 1;
    centres.forEach((cy, row) =>
      centres.forEach((cx, column) => {
        // The three places beside the finder patterns hold none.
        if ((row === 0 && (column === 0 || column === last)) || (row === last && column === 0)) return;
        for (let j = -2; j <= 2; j += 1) {
          for (let i = -2; i <= 2; i += 1) modules.push({ x: cx + i, y: cy + j, dark: Math.max(Math.abs(i), Math.abs(j)) !== 1 });
        }
      }),
    );
    modules.reverse();
  }
  modules.push({ x: 8, y: size - 8, dark: true });
  for (let i = size - 9; i >= 8; i -= 1) {
    modules.push({ x: i, y: 6, dark: i % 2 === 0 }, { x: 6, y: i, dark: i % 2 === 0 });
  }
  const found = {
    middles: Float32Array.from(modules.flatMap(({ x, y }) => [x + 0.5, y + 0.5])),
    dark: Uint8Array.from(modules, ({ dark }) => (dark ? 1 : 0)),
  };
  FIXED_MODULES.set(size, found);
  return found;
}

/** The middles of the modules a code draws whatever it holds (x, y in turn), and whether each is dark (1). */
interface FixedModules {
  middles: Float32Array;
  dark: Uint8Array;
}

/** The fixed modules of each code size, found once: the same for every frame. */
const FIXED_MODULES = new Map<number, FixedModules>();

/**
 * The share of the modules every code of SIZE draws whatever it holds (see fixed_modules) that
 * BITS shows as drawn, the code's modules mapped into it by TRANSFORM, each module's middle
 * first moved by PLACING; a module mapped outside the picture is not shown.
 */
function fixed_share(bits: BitMatrix, size: number, transform: PerspectiveTransform, placing?: Placing): number {
  const { middles, dark } = fixed_modules(size);
  const count = dark.length;
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  // The transform's own arithmetic, its points held as 32-bit floats as it holds them, written out
  // per module: a placement is weighed by some hundred modules, some hundreds of placements a triple.
  const { a11, a12, a13, a21, a22, a23, a31, a32, a33 } = transform as unknown as TransformCoefficients;
  let missed = 0;
  for (let start = 0; start < count; start += SHARE_STEP) {
    const end = Math.min(start + SHARE_STEP, count);
    for (let i = start; i < end; i += 1) {
      let [u, v] = [middles[2 * i], middles[2 * i + 1]];
      if (placing) {
        const placed = placing(u, v);
        [u, v] = [Math.fround(placed[0]), Math.fround(placed[1])];
      }
      const denominator = a13 * u + a23 * v + a33;
      const x = Math.floor(Math.fround((a11 * u + a21 * v + a31) / denominator));
      const y = Math.floor(Math.fround((a12 * u + a22 * v + a32) / denominator));
      if (!(x >= 0 && y >= 0 && x < width && y < height && bits.get(x, y) === (dark[i] === 1))) missed += 1;
    }
    // Missed so many, the placement falls short whatever the rest show.
    if ((count - missed) / count < LEAST_FIXED_SHARE) break;
  }
  return (count - missed) / count;
}

/** A projective map's coefficients, as the library's transform holds them. */
type TransformCoefficients = Record<'a11' | 'a12' | 'a13' | 'a21' | 'a22' | 'a23' | 'a31' | 'a32' | 'a33', number>;

/** The fixed modules weighed at a time (see fixed_share). */
const SHARE_STEP = 16;

/** The code of the first of SAMPLINGS that decodes, placed at TRIPLE's corners, or null. */
export function first_sampled_code(decoder: QRCodeDecoder, samplings: Iterable<BitMatrix>, triple: FinderPattern[]): Result | null {
  for (const sampled of samplings) {
    spend_sampling();
    const found = code_or_null(() => qr_result(decoder, sampled, ordered(triple), HINTS));
    if (found) return found;
  }
  return null;
}

/**
 * The most QR samplings one frame may cost: each places a code's modules from a triple of corners
 * and decodes them. Finder-like patterns by the dozen (a tiled or textured surface, a dense
 * code's data, a screen's moiré) give triples by the dozen, each placed some hundreds of ways
 * (see slanted_samplings) in each of the looks that search for a QR code's fourth corner; past
 * this many, the looks for a QR code find no more. Only the placements that show a code's fixed
 * patterns are sampled and decoded (see LEAST_FIXED_SHARE): a photograph read late costs under a
 * hundred, one that no reader reads under two hundred, and a code whose bytes are no text, read
 * and refused at each of its placements, under a thousand. Before that choice the photographs
 * read took up to 5,906, and one of them, which the reader reads again now, 9,300.
 */
export const MOST_SAMPLINGS = 2000;
let samplings_left = MOST_SAMPLINGS;

/**
 * How much of the modules every code of its size draws whatever it holds (see fixed_share) a
 * placement must show for its sampling to be decoded. The placements that decode in the reader's
 * photographs show 94% or more of them; a fourth corner placed a little wrong bends the timing
 * lines and moves the alignment patterns, and shows far fewer. A code whose alignment pattern is
 * hidden (a box drawn over a phone screen's code, a torn corner) shows less than 85% at its true
 * placement, and at 85% the page lost such codes that the core reads.
 */
const LEAST_FIXED_SHARE = 0.8;

/** A new frame's budget of samplings (see MOST_SAMPLINGS). */
export function new_sampling_budget(): void {
  samplings_left = MOST_SAMPLINGS;
}

/** One sampling of the frame's budget (see MOST_SAMPLINGS); NotFoundException past it. */
export function spend_sampling(): void {
  if (samplings_left <= 0) throw new NotFoundException();
  samplings_left -= 1;
}

/** The samplings the frame read last has cost (see MOST_SAMPLINGS). */
export function samplings_spent(): number {
  return MOST_SAMPLINGS - samplings_left;
}

export type Point = [number, number];

/** The projective map taking the four corners FROM to TO (each top left, top right, bottom right, bottom left). */
export function corner_transform(from: Point[], to: Point[]): PerspectiveTransform {
  return PerspectiveTransform.quadrilateralToQuadrilateral(
    from[0][0], from[0][1], from[1][0], from[1][1], from[2][0], from[2][1], from[3][0], from[3][1],
    to[0][0], to[0][1], to[1][0], to[1][1], to[2][0], to[2][1], to[3][0], to[3][1],
  );
}

/** Where a place in a code (in modules from its top left corner) is sampled: there, or set right by a reader. */
export type Placing = (x: number, y: number) => Point;

/**
 * The modules (one byte each, 1 dark) of a code SIZE modules a side, four of whose points (in
 * modules from its top left corner) BITS shows at SEEN, each module's middle first moved by PLACING;
 * null when part of the code lies outside the picture.
 */
function sampled_modules(bits: BitMatrix, size: number, in_code: Point[], seen: Point[], placing?: Placing): Uint8Array | null {
  const transform = corner_transform(in_code, seen);
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  const modules = new Uint8Array(size * size);
  const points = new Float32Array(2 * size);
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      const [u, v] = placing ? placing(x + 0.5, y + 0.5) : [x + 0.5, y + 0.5];
      points[2 * x] = u;
      points[2 * x + 1] = v;
    }
    transform.transformPoints(points);
    for (let x = 0; x < size; x += 1) {
      const [px, py] = [points[2 * x], points[2 * x + 1]];
      if (!Number.isFinite(px) || !Number.isFinite(py)) return null;
      let [ix, iy] = [Math.floor(px), Math.floor(py)];
      if (ix < -1 || iy < -1 || ix > width || iy > height) return null;
      ix = Math.min(Math.max(ix, 0), width - 1);
      iy = Math.min(Math.max(iy, 0), height - 1);
      if (bits.get(ix, iy)) modules[y * size + x] = 1;
    }
  }
  return modules;
}

/** The fifteen-bit format words a code may carry (its error correction level and mask, with their check bits, masked as written). */
const FORMAT_WORDS = Array.from({ length: 32 }, (_, data) => {
  let remainder = data << 10;
  for (let bit = 14; bit >= 10; bit -= 1) if (remainder & (1 << bit)) remainder ^= 0x537 << (bit - 10);
  return ((data << 10) | remainder) ^ 0x5412;
});

function bit_count(word: number): number {
  let count = 0;
  for (let rest = word; rest; rest &= rest - 1) count += 1;
  return count;
}

/**
 * Whether either copy of the format word the sampled MODULES carry is within two bits of one a
 * code may carry: a cheap test that they were sampled from a code's true corners, before the
 * costlier decoding.
 */
function carries_format(modules: Uint8Array, n: number): boolean {
  const at = (x: number, y: number) => modules[y * n + x];
  let first = 0;
  for (let i = 0; i < 6; i += 1) first = (first << 1) | at(i, 8);
  first = (first << 1) | at(7, 8);
  first = (first << 1) | at(8, 8);
  first = (first << 1) | at(8, 7);
  for (let j = 5; j >= 0; j -= 1) first = (first << 1) | at(8, j);
  let second = 0;
  for (let j = n - 1; j >= n - 7; j -= 1) second = (second << 1) | at(8, j);
  for (let i = n - 8; i < n; i += 1) second = (second << 1) | at(i, 8);
  return FORMAT_WORDS.some((word) => bit_count(word ^ first) <= 2 || bit_count(word ^ second) <= 2);
}

/**
 * The sampled MODULES with the patterns every code of their size carries drawn where it carries
 * them: its three finder patterns with the light band around them, its timing rows and, from 45
 * modules a side, the blocks naming its size, which the decoder reads before anything else (the
 * size sampled is the size named). The decoder reads no data from those modules.
 */
function drawn_clean(modules: Uint8Array, n: number): BitMatrix {
  const set = (x: number, y: number, dark: boolean) => {
    if (x >= 0 && y >= 0 && x < n && y < n) modules[y * n + x] = dark ? 1 : 0;
  };
  for (const [left, top] of [[0, 0], [n - 7, 0], [0, n - 7]]) {
    for (let y = -1; y <= 7; y += 1) {
      for (let x = -1; x <= 7; x += 1) {
        const ring = Math.max(Math.abs(x - 3), Math.abs(y - 3));
        set(left + x, top + y, ring !== 2 && ring !== 4);
      }
    }
  }
  for (let i = 8; i < n - 8; i += 1) {
    set(i, 6, i % 2 === 0);
    set(6, i, i % 2 === 0);
  }
  const version = (n - 17) / 4;
  if (version >= 7) {
    let remainder = version << 12;
    for (let bit = 17; bit >= 12; bit -= 1) if (remainder & (1 << bit)) remainder ^= 0x1f25 << (bit - 12);
    const word = (version << 12) | remainder;
    for (let i = 0; i < 6; i += 1) {
      for (let j = 0; j < 3; j += 1) {
        const dark = ((word >> (i * 3 + j)) & 1) !== 0;
        set(i, n - 11 + j, dark);
        set(n - 11 + j, i, dark);
      }
    }
  }
  const bits = new BitMatrix(n);
  for (let y = 0; y < n; y += 1) for (let x = 0; x < n; x += 1) if (modules[y * n + x]) bits.set(x, y);
  return bits;
}

/** A way to sample a code from its own corners: its size, and four of its points (in modules from its top left corner) where the picture shows them, each module's middle first moved by PLACING. */
export interface CornerPlacement {
  size: number;
  in_code: Point[];
  seen: Point[];
  placing?: Placing;
}

/**
 * The code of the first of PLACEMENTS in BITS that decodes, its finder patterns TRIPLE, those that
 * show most of the patterns every code of their size carries tried first and those that show too
 * few of them not at all (see likeliest_samplings); null when none decodes.
 */
export function first_decoded(bits: BitMatrix, triple: Corner[], placements: CornerPlacement[]): Result | null {
  const weighed = placements
    .map((placement) => ({ placement, share: fixed_share(bits, placement.size, corner_transform(placement.in_code, placement.seen), placement.placing) }))
    .filter(({ share }) => share >= LEAST_FIXED_SHARE);
  weighed.sort((a, b) => b.share - a.share);
  for (const { placement: { size, in_code, seen, placing } } of weighed) {
    const found = decoded_modules(bits, size, in_code, seen, triple, placing);
    if (found) return found;
  }
  return null;
}

/** The code sampled from BITS (see sampled_modules), drawn clean and decoded; null when it is none. */
function decoded_modules(
  bits: BitMatrix,
  size: number,
  in_code: Point[],
  seen: Point[],
  triple: Corner[],
  placing?: Placing,
): Result | null {
  spend_sampling();
  const modules = sampled_modules(bits, size, in_code, seen, placing);
  if (!modules || !carries_format(modules, size)) return null;
  return code_or_null(() => qr_result(new QRCodeDecoder(), drawn_clean(modules, size), triple.map(({ x, y }) => new ResultPoint(x, y)), HINTS));
}
