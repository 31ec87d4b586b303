// The camera code reader: what one camera frame holds. It runs in the camera's worker (see
// scanner.ts), away from the page's main thread. Pure JavaScript: the page's policy allows no
// WebAssembly.
import {
  BarcodeFormat,
  type Binarizer,
  BinaryBitmap,
  BitArray,
  BitMatrix,
  DecodeHintType,
  GlobalHistogramBinarizer,
  GridSamplerInstance,
  HybridBinarizer,
  type LuminanceSource,
  NotFoundException,
  PerspectiveTransform,
  Result,
  ResultPoint,
  RGBLuminanceSource,
} from '@zxing/library/esm/index';
// The finder, detector and decoder of the library's QR reader, which its public interface does
// not offer: the library's QR reader tries only its own choice of corners. They are modules of
// one exact version of the library (web/package.json pins it). All of the library comes from its
// module build, whichever build a bare import would find: the errors they throw must be the
// classes is_no_code checks for.
import BitMatrixParser from '@zxing/library/esm/core/qrcode/decoder/BitMatrixParser';
import QRCodeDecoder from '@zxing/library/esm/core/qrcode/decoder/Decoder';
import Detector from '@zxing/library/esm/core/qrcode/detector/Detector';
import FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import FinderPatternFinder from '@zxing/library/esm/core/qrcode/detector/FinderPatternFinder';
import FinderPatternInfo from '@zxing/library/esm/core/qrcode/detector/FinderPatternInfo';
import table from '../../../data/camera_reader.json';
import { qr_result } from './code_text';
import { AS_CORE, HALF_MODULE, LOOSE, finder_proportions } from './finder_runs';
import { code_or_null, first_found, is_no_code } from './no_code';
import {
  EDGE_BIN_DEGREES,
  type EdgeDirection,
  type Gray,
  Light,
  half_size,
  leading_edge_direction,
  level_barcode_pictures,
  quarter_turn,
  tipped_back,
  turned_level,
  turned_size,
} from './picture';
import { bars_grown, deepest_dip, edge_codes, plain_margins, read_code128, start_positions } from './code128_rows';

export { leading_edge_direction, level_barcode_pictures, turned_level, type EdgeDirection };
export { bars_grown, code_or_null, deepest_dip, edge_codes, is_no_code, plain_margins, start_positions };
import { frame_levels } from './frame_png';


const FORMATS = [BarcodeFormat.QR_CODE, BarcodeFormat.CODE_128];
const HINTS = new Map<DecodeHintType, unknown>([[DecodeHintType.POSSIBLE_FORMATS, FORMATS]]);
/** The QR finder searching every third row of the picture, however tall (see read_qr_every_third_row). */
const EVERY_THIRD_ROW_HINTS = new Map<DecodeHintType, unknown>([...HINTS, [DecodeHintType.TRY_HARDER, true]]);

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

  /**
   * Whether the library's finder steps over more rows than every third in a picture HEIGHT high:
   * it takes the largest code it is meant for to fill a quarter of the height, so that a taller
   * picture is searched along fewer of its rows (every third at the least, as with
   * EVERY_THIRD_ROW_HINTS).
   */
  static steps_over_rows(height: number): boolean {
    return Math.floor((3 * height) / (4 * FinderPatternFinder.MAX_MODULES)) > FinderPatternFinder.MIN_SKIP;
  }

  protected override handlePossibleCenter(stateCount: Int32Array, i: number, j: number, pureBarcode: boolean): boolean {
    const found = super.handlePossibleCenter(stateCount, i, j, pureBarcode);
    // The finder trims its own list to its choice at the end; this copy keeps them all.
    if (found) this.candidates = this.getPossibleCenters().slice();
    return found;
  }
}

/**
 * Where the corner opposite the top-left one may lie, as offsets in sides of the code from where
 * it lies when the code is seen square on: a card tipped a little away from the camera moves it a
 * tenth to a quarter of a side.
 */
const CORNER_SHIFTS: number[] = table.cornerShifts;

/**
 * Where the fourth corner may lie from where the code's edges meet, in modules: the edges are
 * drawn through the short sides of finder patterns, so a module's error in their direction moves
 * the corner a few modules further along.
 */
const FOURTH_CORNER_SHIFTS: [number, number][] = [[0, 0]];
for (const radius of [1, 2, 3]) {
  for (let i = -radius; i <= radius; i += 1) {
    for (let j = -radius; j <= radius; j += 1) if (Math.max(Math.abs(i), Math.abs(j)) === radius) FOURTH_CORNER_SHIFTS.push([i, j]);
  }
}

/** A straight line in the picture: a point on it and its direction (of unit length). */
interface Line {
  x: number;
  y: number;
  dx: number;
  dy: number;
}

/**
 * How far along a ray from a finder pattern's centre along (DX, DY) its dark ring begins and ends
 * (in steps of the ray, past its dark centre and its light ring), or null when the pixels there
 * are not a finder pattern's, within LIMIT pixels.
 */
function ring_along(image: BitMatrix, x: number, y: number, dx: number, dy: number, limit: number): [number, number] | null {
  const [width, height] = [image.getWidth(), image.getHeight()];
  let dark = true;
  let changes = 0;
  let inner = 0;
  for (let step = 0; step <= limit; step += 0.5) {
    const [px, py] = [Math.floor(x + dx * step), Math.floor(y + dy * step)];
    if (px < 0 || py < 0 || px >= width || py >= height) return null;
    const now = image.get(px, py);
    if (step === 0 && !now) return null;
    if (now === dark) continue;
    dark = now;
    changes += 1;
    // The centre's edge, the ring's inner edge, then its outer edge.
    if (changes === 2) inner = step - 0.25;
    if (changes === 3) return [inner, step - 0.25];
  }
  return null;
}

/** Where a ray from a finder pattern's centre along (DX, DY) leaves the pattern (see ring_along). */
function outer_edge(image: BitMatrix, x: number, y: number, dx: number, dy: number, limit: number): [number, number] | null {
  const ring = ring_along(image, x, y, dx, dy, limit);
  return ring === null ? null : [x + dx * ring[1], y + dy * ring[1]];
}

/** Where a ray from a finder pattern's centre along (DX, DY) crosses the middle of its dark ring. */
function ring_middle(image: BitMatrix, x: number, y: number, dx: number, dy: number, limit: number): [number, number] | null {
  const ring = ring_along(image, x, y, dx, dy, limit);
  if (ring === null) return null;
  const middle = (ring[0] + ring[1]) / 2;
  return [x + dx * middle, y + dy * middle];
}

/** The line nearest POINTS (least squares across it), refitted without those a module or more off it. */
function fitted_line(points: [number, number][], module_size: number): Line | null {
  let kept = points;
  let line: Line | null = null;
  for (let round = 0; round < 2 && kept.length >= 4; round += 1) {
    const n = kept.length;
    const mx = kept.reduce((sum, [x]) => sum + x, 0) / n;
    const my = kept.reduce((sum, [, y]) => sum + y, 0) / n;
    let [sxx, sxy, syy] = [0, 0, 0];
    for (const [x, y] of kept) {
      sxx += (x - mx) ** 2;
      sxy += (x - mx) * (y - my);
      syy += (y - my) ** 2;
    }
    const angle = Math.atan2(2 * sxy, sxx - syy) / 2;
    line = { x: mx, y: my, dx: Math.cos(angle), dy: Math.sin(angle) };
    const off = ([x, y]: [number, number]) => Math.abs((x - mx) * line!.dy - (y - my) * line!.dx);
    kept = kept.filter((point) => off(point) < module_size);
  }
  return line;
}

/** The line through A and B. */
function line_through(a: [number, number], b: [number, number]): Line {
  const length = Math.hypot(b[0] - a[0], b[1] - a[1]);
  return { x: a[0], y: a[1], dx: (b[0] - a[0]) / length, dy: (b[1] - a[1]) / length };
}

function crossing(a: Line, b: Line): [number, number] | null {
  const det = a.dx * b.dy - a.dy * b.dx;
  if (Math.abs(det) < 0.2) return null;
  const t = ((b.x - a.x) * b.dy - (b.y - a.y) * b.dx) / det;
  return [a.x + t * a.dx, a.y + t * a.dy];
}

/** Rays aimed at each side of a finder pattern. */
const SIDE_RAYS: number = table.sideRays;

/**
 * The points where rays from a finder pattern's centre leave it through one of its sides: the
 * side that lies along ALONG from the centre, its middle part (rays leaning towards the code's
 * other axis ACROSS by up to 0.6 of it), where no corner disturbs them.
 */
function side_points(
  image: BitMatrix,
  pattern: FinderPattern,
  along: [number, number],
  across: [number, number],
  module_size: number,
  edge = outer_edge,
): [number, number][] {
  const points: [number, number][] = [];
  for (let ray = 0; ray < SIDE_RAYS; ray += 1) {
    const lean = -0.6 + (1.2 * ray) / (SIDE_RAYS - 1);
    const [dx, dy] = [along[0] + lean * across[0], along[1] + lean * across[1]];
    const length = Math.hypot(dx, dy);
    const point = edge(image, pattern.getX(), pattern.getY(), dx / length, dy / length, 7 * module_size);
    if (point) points.push(point);
  }
  return points;
}

class TripleDetector extends Detector {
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
    const unit = (from: FinderPattern, to: FinderPattern): [number, number] => {
      const length = Math.hypot(to.getX() - from.getX(), to.getY() - from.getY());
      return [(to.getX() - from.getX()) / length, (to.getY() - from.getY()) / length];
    };
    const right = unit(top_left, top_right);
    const down = unit(top_left, bottom_left);
    const [left, up]: [number, number][] = [[-right[0], -right[1]], [-down[0], -down[1]]];
    const image = this.getImage();
    const side = (pattern: FinderPattern, along: [number, number], across: [number, number]) =>
      side_points(image, pattern, along, across, module_size);
    const sides = [
      side(top_left, up, right),
      side(top_right, up, right),
      side(top_left, left, down),
      side(bottom_left, left, down),
      side(top_right, right, down),
      side(bottom_left, down, right),
    ];
    // A finder pattern's side is left by most of the rays aimed at it; in a frame of fine texture
    // or at a chance pattern, by few.
    if (sides.some((points) => points.length < SIDE_RAYS - 3)) return;
    const top = fitted_line([...sides[0], ...sides[1]], module_size);
    const left_edge = fitted_line([...sides[2], ...sides[3]], module_size);
    const right_edge = fitted_line(sides[4], module_size);
    const bottom = fitted_line(sides[5], module_size);
    if (!top || !left_edge || !right_edge || !bottom) return;
    const corners = [crossing(top, left_edge), crossing(top, right_edge), crossing(bottom, right_edge), crossing(bottom, left_edge)];
    if (corners.some((corner) => corner === null)) return;
    const [a, b, c, d] = corners as [number, number][];
    const across = Math.hypot(top_right.getX() - top_left.getX(), top_right.getY() - top_left.getY());
    const down_length = Math.hypot(bottom_left.getX() - top_left.getX(), bottom_left.getY() - top_left.getY());
    const estimate = (across + down_length) / (2 * module_size) + 7;
    const nearest = 21 + 4 * Math.max(0, Math.round((estimate - 21) / 4));
    for (const dimension of [nearest, nearest - 4, nearest + 4]) {
      if (dimension < 21 || dimension > 177) continue;
      for (const [shift_x, shift_y] of shifts) {
        const transform = PerspectiveTransform.quadrilateralToQuadrilateral(
          0, 0, dimension, 0, dimension, dimension, 0, dimension,
          a[0], a[1], b[0], b[1], c[0] + shift_x * module_size, c[1] + shift_y * module_size, d[0], d[1],
        );
        try {
          yield GridSamplerInstance.getInstance().sampleGridWithTransform(image, dimension, dimension, transform);
        } catch (miss) {
          // A corner outside the picture.
          if (!is_no_code(miss)) throw miss;
        }
      }
    }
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
          try {
            yield GridSamplerInstance.getInstance().sampleGridWithTransform(this.getImage(), dimension, dimension, transform);
          } catch (miss) {
            // A corner that puts part of the code outside the picture.
            if (!is_no_code(miss)) throw miss;
          }
        }
      }
    }
  }
}

/** TRIPLE as the library orders a code's finder patterns: bottom left, top left, top right. */
function ordered(triple: FinderPattern[]): FinderPattern[] {
  const copy = triple.slice();
  ResultPoint.orderBestPatterns(copy);
  return copy;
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

/** What the QR finder saw in a picture: its black and white picture, every candidate and its choice. */
interface Seen {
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
function read_qr(bitmap: BinaryBitmap, seen?: Seen, finder_hints = HINTS): Result {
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

/** The code of the first of SAMPLINGS that decodes, placed at TRIPLE's corners, or null. */
function first_sampled_code(decoder: QRCodeDecoder, samplings: Iterable<BitMatrix>, triple: FinderPattern[]): Result | null {
  for (const sampled of samplings) {
    spend_sampling();
    try {
      return qr_result(decoder, sampled, ordered(triple), HINTS);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
  }
  return null;
}

/**
 * A Code 128 barcode read from the picture made level for it, plain or inverted. An inverted
 * card's light is evened out as the inverse of the light on its picture, over dark bars on light
 * paper as a printed card's is; inverting the evened-out picture instead left the bars of a turned
 * card too faint to read.
 */
function read_level_barcode(picture: Gray, local_rows = false): Result {
  for (const { pixels, width, height } of level_barcode_pictures(picture)) {
    const source = new RGBLuminanceSource(pixels, width, height);
    try {
      return read_code128(new BinaryBitmap(new HybridBinarizer(source)), true, local_rows);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
  }
  throw new NotFoundException();
}

/**
 * The largest frame the core reads. A frame turned is held in a picture at most twice that, as
 * the core holds it: a limit of twice the frame's own size refused a 640 × 480 frame turned 35°
 * to 45°, which the core reads.
 */
const LARGEST_FRAME_PIXELS: number = table.largestFramePixels;

/**
 * How much of a picture's edge strength must lie within 6° of its leading direction for the
 * picture to be turned: a card's barcode puts a fifth or more there, even turned, blurred and
 * noisy, while edges running every way (a frame with nothing in it: a room, a face, a desk's
 * grain) put an eighth or less, and turning such a frame would more than double its cost for
 * nothing.
 */
export const LEADING_SHARE: number = table.leadingEdgeShare;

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
function read_turned(picture: LuminanceSource, qr_only: boolean, seen: Seen, local_rows = false): Result {
  let gray: Gray = { pixels: Uint8ClampedArray.from(picture.getMatrix()), width: picture.getWidth(), height: picture.getHeight() };
  let edges = leading_edge_direction(gray);
  let across_bars = edges.degrees;
  seen.edge_share = edges.share;
  let every_row_read = false;
  // Nearer upright than level: a quarter turn first, which moves every pixel without resampling.
  if (across_bars > 45 && across_bars < 135) {
    gray = quarter_turn(gray);
    edges = leading_edge_direction(gray);
    across_bars = edges.degrees;
    seen.edge_share = Math.max(seen.edge_share ?? 0, edges.share);
    // The core's first looks include the frame turned a quarter, searched along every row, which
    // reads an upright card out of focus that the averaged rows below blur further. (The library
    // cuts a barcode's rows with one binarizer's threshold whichever binarizer is given: one look.)
    every_row_read = true;
    const turned = new RGBLuminanceSource(gray.pixels, gray.width, gray.height);
    try {
      if (!qr_only) return read_code128(new BinaryBitmap(new HybridBinarizer(turned)), true, local_rows);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
  }
  try {
    if (!qr_only) return read_level_barcode(gray, local_rows);
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  if (edges.share < LEADING_SHARE) throw new NotFoundException();
  // A barcode seen in perspective: its bars lean more at one end than at the other, so that the
  // nine rows averaged above blur them, while a few single rows still cross them all level
  // enough, as the core's reader finds by reading every row of the frame itself.
  if (!every_row_read && !qr_only) {
    try {
      return read_code128(new BinaryBitmap(new HybridBinarizer(picture)), true, local_rows);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
  }
  if (across_bars <= 4 || across_bars >= 176) {
    // A sheet of QR codes leads level too, and shows their corners by the dozen.
    if (!qr_only && (seen.candidates?.length ?? 0) <= SLANTED_CANDIDATES) return read_keystoned_barcode(gray, local_rows);
    throw new NotFoundException();
  }
  if (turned_size(gray, across_bars) > 2 * LARGEST_FRAME_PIXELS) throw new NotFoundException();
  const level = turned_level(gray, across_bars);
  try {
    if (!qr_only) return read_level_barcode(level, local_rows);
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  // A barcode turned level that is also seen in perspective, or curved: its bars still lean a
  // little, differently at each end, and the nine rows averaged along them blur its thin bars,
  // while single rows of the turned picture cross them all.
  try {
    if (!qr_only) return read_code128(new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(level.pixels, level.width, level.height))), true, local_rows);
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  try {
    // A QR code's modules are cut by the local threshold in any case: read once, in the first pass.
    if (!local_rows) return read_qr(new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(level.pixels, level.width, level.height))));
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  // The leading direction is measured in bins of EDGE_BIN_DEGREES, and a long barcode turned
  // by a bin's width less or more than it is no longer level across the nine rows averaged
  // along its bars: the bins either side are tried too.
  for (const degrees of qr_only ? [] : [across_bars - EDGE_BIN_DEGREES, across_bars + EDGE_BIN_DEGREES]) {
    if (turned_size(gray, degrees) > 2 * LARGEST_FRAME_PIXELS) continue;
    try {
      return read_level_barcode(turned_level(gray, degrees), local_rows);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
  }
  // A barcode turned level, blurred, dimmed, noisy and compressed: the rows averaged along its bars
  // still miss, while at a quarter of the pixels, the noise averaged away and the bars' edges
  // sharper, its rows read, as the core's reader finds them. The bars may lie up to half a bin
  // either side of the leading direction and lean enough at that size to miss: turned by either
  // edge of the bin too.
  for (const degrees of qr_only ? [] : [across_bars, across_bars - EDGE_BIN_DEGREES / 2, across_bars + EDGE_BIN_DEGREES / 2]) {
    if (turned_size(gray, degrees) > 2 * LARGEST_FRAME_PIXELS) continue;
    const half = half_size(degrees === across_bars ? level : turned_level(gray, degrees));
    try {
      return read_code128(new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(half.pixels, half.width, half.height))), true, local_rows);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
  }
  throw new NotFoundException();
}

/**
 * A barcode on a card tipped towards or away from the camera about the card's long edge: its
 * bars fan out, leaning one way at one end and the other way at the other, so that its leading
 * edges lie level however far it is tipped, and the picture is not turned. Stretched back as the
 * card would be seen square on, its top or its bottom drawn narrower (see tipped_back), its bars
 * stand parallel and its rows are read one by one.
 */
function read_keystoned_barcode(picture: Gray, local_rows: boolean): Result {
  for (const narrowing of TIPS) {
    for (const narrow of [0, 2]) {
      const tipped = tipped_back(picture, narrow, narrowing);
      try {
        return read_code128(new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(tipped.pixels, tipped.width, tipped.height))), true, local_rows);
      } catch (miss) {
        if (!is_no_code(miss)) throw miss;
      }
    }
  }
  throw new NotFoundException();
}

/** At most this many finder-like patterns in view for the search for a code's fourth corner. */
export const SLANTED_CANDIDATES = 6;
/**
 * How far from a right isosceles triangle the three centres of a code in perspective may be: a
 * card tipped so that its near edge is drawn half as long again as its far one puts them about
 * 0.8 from it, and three chance patterns in a line 1 or more.
 */
const SLANTED_SHAPE_LIMIT: number = table.finderShapeLimit;

/**
 * Whether TRIPLE can be the corners of the one code in view, worth the search for its fourth
 * corner: few finder-like patterns in the picture (a sheet of cards shows three for each, and an
 * upright code there is read by the first looks), all but one at most seen along more than one
 * row as a real one is (a frame of fine texture shows single chance ones), and placed about as a
 * code's corners are, which perspective changes only a little.
 */
export function one_code_in_view(candidates: FinderPattern[], triple: FinderPattern[]): boolean {
  return (
    candidates.length <= SLANTED_CANDIDATES &&
    triple.filter((pattern) => pattern.getCount() < 2).length <= 1 &&
    shape_error(triple) <= SLANTED_SHAPE_LIMIT
  );
}

/**
 * A QR code seen in perspective: the finder patterns the library chose in the first look at the
 * picture, with the code's fourth corner searched for (see slanted_samplings). Taken last, as each of its samplings costs as much
 * as the library's whole reading of a small code.
 */
function read_slanted_qr({ bits, candidates, triple }: Seen): Result {
  if (bits && candidates && !triple) return read_two_corners(bits, candidates);
  if (!bits || !candidates || !triple || !one_code_in_view(candidates, triple)) throw new NotFoundException();
  return read_fourth_corner(bits, triple);
}

/**
 * The five runs through the dark pixel (X, Y) along (DX, DY), each at most LIMIT long, and where
 * the middle one's centre lies along that direction from (X, Y); null when they are not there.
 */
function runs_through(bits: BitMatrix, x: number, y: number, dx: number, dy: number, limit: number): { runs: number[]; centre: number } | null {
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  const walk = (sign: number) => {
    const lengths: number[] = [];
    let step = 1;
    for (const dark of [true, false, true]) {
      let length = 0;
      for (;;) {
        const [px, py] = [x + sign * dx * step, y + sign * dy * step];
        if (px < 0 || py < 0 || px >= width || py >= height || bits.get(px, py) !== dark) break;
        length += 1;
        step += 1;
        if (length > limit) return null;
      }
      if (length === 0 && lengths.length > 0) return null;
      lengths.push(length);
    }
    return lengths;
  };
  const ahead = walk(1);
  const behind = walk(-1);
  if (!ahead || !behind) return null;
  const runs = [behind[2], behind[1], behind[0] + 1 + ahead[0], ahead[1], ahead[2]];
  return finder_proportions(runs, LOOSE) ? { runs, centre: (ahead[0] - behind[0]) / 2 } : null;
}

/**
 * Where a QR code's third finder pattern lies, when the finder saw only two (CANDIDATES): the
 * library's finder wants the same proportions across and down a pattern and skips rows, and a
 * corner of a code tipped away from the camera, drawn wider than high, or one crossed by a
 * stain, passes neither. Each place the two seen put the third (beside either, square on; or
 * across from the two, when they are the diagonal's) is searched, every row, with looser
 * proportions and each direction measured on its own. A code in perspective, or one printed
 * taller than wide, moves it up to nearly half a side, where a finder-like pattern in the code's
 * data may lie nearer: the two patterns seen along most rows at each place are tried.
 */
export function third_patterns(bits: BitMatrix, candidates: FinderPattern[]): FinderPattern[] {
  if (candidates.length !== 2 || candidates.filter((pattern) => pattern.getCount() < 2).length > 1) return [];
  const [a, b] = candidates;
  const sizes = candidates.map((pattern) => pattern.getEstimatedModuleSize());
  const module_size = (sizes[0] + sizes[1]) / 2;
  if (Math.max(...sizes) > 2 * Math.min(...sizes)) return [];
  const [vx, vy] = [b.getX() - a.getX(), b.getY() - a.getY()];
  const length = Math.hypot(vx, vy);
  if (length < 12 * module_size) return [];
  const [mx, my] = [(a.getX() + b.getX()) / 2, (a.getY() + b.getY()) / 2];
  const places: [number, number][] = [
    [a.getX() - vy, a.getY() + vx],
    [a.getX() + vy, a.getY() - vx],
    [b.getX() - vy, b.getY() + vx],
    [b.getX() + vy, b.getY() - vx],
    [mx - vy / 2, my + vx / 2],
    [mx + vy / 2, my - vx / 2],
  ];
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  const reach = 0.45 * length;
  const limit = Math.ceil(8 * module_size);
  const found: { pattern: FinderPattern; away: number }[] = [];
  for (const [px, py] of places) {
    if (px < 0 || py < 0 || px >= width || py >= height) continue;
    const hits: [number, number, number][] = [];
    const [top, bottom] = [Math.max(0, Math.floor(py - reach)), Math.min(height - 1, Math.ceil(py + reach))];
    const [left, right] = [Math.max(0, Math.floor(px - reach)), Math.min(width - 1, Math.ceil(px + reach))];
    for (let y = top; y <= bottom; y += 1) {
      for (let x = left; x <= right; x += 1) {
        // Only the first dark pixel of each dark run, whose runs are then measured.
        if (!bits.get(x, y) || (x > 0 && bits.get(x - 1, y))) continue;
        const across = runs_through(bits, x, y, 1, 0, limit);
        if (!across) continue;
        const cx = Math.round(x + across.centre);
        const down = runs_through(bits, cx, y, 0, 1, limit);
        if (!down) continue;
        const cy = Math.round(y + down.centre);
        const again = runs_through(bits, cx, cy, 1, 0, limit);
        if (!again) continue;
        const size = (again.runs.reduce((sum, run) => sum + run, 0) + down.runs.reduce((sum, run) => sum + run, 0)) / 14;
        if (size > 2.5 * module_size || 2.5 * size < module_size) continue;
        hits.push([cx + again.centre + 0.5, cy + 0.5, size]);
      }
    }
    if (hits.length === 0) continue;
    // The patterns seen along most rows first; chance matches in a code's data are seen along few.
    let left_over = hits;
    for (let cluster = 0; cluster < 2 && left_over.length > 0; cluster += 1) {
      let best: [number, number, number][] = [];
      for (const [hx, hy, hs] of left_over) {
        const near = left_over.filter(([ox, oy]) => Math.hypot(ox - hx, oy - hy) < hs);
        if (near.length > best.length) best = near;
      }
      left_over = left_over.filter((hit) => !best.includes(hit));
      const mean = (i: number) => best.reduce((sum, hit) => sum + hit[i], 0) / best.length;
      const [x, y, size] = [mean(0), mean(1), mean(2)];
      if (candidates.some((pattern) => Math.hypot(pattern.getX() - x, pattern.getY() - y) < 7 * module_size)) continue;
      if (found.some(({ pattern }) => Math.hypot(pattern.getX() - x, pattern.getY() - y) < 7 * module_size)) continue;
      found.push({ pattern: new FinderPattern(x, y, size, Math.min(best.length, 2)), away: Math.hypot(x - px, y - py) });
    }
  }
  return found.sort((p, q) => p.away - q.away).map(({ pattern }) => pattern);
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
    try {
      spend_sampling();
      const detected = detector.detect_triple(triple);
      return qr_result(new QRCodeDecoder(), detected.getBits(), detected.getPoints(), HINTS);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
    try {
      return read_fourth_corner(bits, triple);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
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
/**
 * The most QR samplings one frame may cost: each places a code's modules from a triple of corners
 * and decodes them. Finder-like patterns by the dozen (a tiled or textured surface, a dense
 * code's data, a screen's moiré) give triples by the dozen, each sampled some hundreds of ways
 * (see slanted_samplings) in each of the looks that search for a QR code's fourth corner; a small
 * frame of such a surface cost 17,500 samplings, 700 times the library's whole reading. Past this
 * many, the looks for a QR code find no more. The photographs the reader reads need at most 5,906.
 */
const MOST_SAMPLINGS = 8000;
let samplings_left = MOST_SAMPLINGS;

/** One sampling of the frame's budget (see MOST_SAMPLINGS); NotFoundException past it. */
function spend_sampling(): void {
  if (samplings_left <= 0) throw new NotFoundException();
  samplings_left -= 1;
}

/** The most finder-like patterns one QR search may weigh, as the core's reader allows it. */
const MOST_FINDER_PATTERNS_PER_SEARCH: number = table.mostFinderPatternsPerSearch;
/** The side of the windows a crowded frame is searched in for a QR code (see read_crowded). */
const CROWDED_WINDOW_SIDE: number = table.crowdedWindowSide;

/**
 * How many finder-like patterns the picture and its negative show (see corner_patterns), each
 * seen along two rows at least: a corner square of a code or a tile is crossed by rows through
 * the whole of its middle, while a camera's noise draws its chance ones along one row, by the
 * hundred in a noisy frame that holds one card. Counted to a bound, past which the frame is
 * crowded whatever more it shows.
 */
function finder_pattern_counts(picture: LuminanceSource): { plain: number; negative: number } {
  const bits = new HybridBinarizer(picture).getBlackMatrix();
  const confirmed = () =>
    corner_patterns(bits, COUNTED_FINDER_PATTERNS).filter((pattern) => pattern.rows >= 2).length;
  const plain = confirmed();
  const all = new BitMatrix(bits.getWidth(), bits.getHeight());
  all.setRegion(0, 0, bits.getWidth(), bits.getHeight());
  bits.xor(all);
  return { plain, negative: confirmed() };
}

/** The most finder-like patterns counted in one picture (see finder_pattern_counts). */
const COUNTED_FINDER_PATTERNS = 16 * MOST_FINDER_PATTERNS_PER_SEARCH;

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
function read_crowded(picture: LuminanceSource, counts: { plain: number; negative: number }): Result {
  for (const image of [new BinaryBitmap(new HybridBinarizer(picture)), new BinaryBitmap(new GlobalHistogramBinarizer(picture))]) {
    try {
      return read_code128(image, false);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
  }
  const [frame_width, frame_height] = [picture.getWidth(), picture.getHeight()];
  const [width, height] = [Math.min(CROWDED_WINDOW_SIDE, frame_width), Math.min(CROWDED_WINDOW_SIDE, frame_height)];
  const step = CROWDED_WINDOW_SIDE / 2;
  const crowded = [counts.plain > MOST_FINDER_PATTERNS_PER_SEARCH ? picture : null, counts.negative > MOST_FINDER_PATTERNS_PER_SEARCH ? picture.invert() : null];
  for (const shown of crowded) {
    if (shown === null) continue;
    for (let top = 0; ; top += step) {
      top = Math.min(top, frame_height - height);
      for (let left = 0; ; left += step) {
        left = Math.min(left, frame_width - width);
        const window = shown.crop(left, top, width, height);
        if (finder_pattern_counts(window).plain <= MOST_FINDER_PATTERNS_PER_SEARCH) {
          try {
            return read_qr(new BinaryBitmap(new HybridBinarizer(window)));
          } catch (miss) {
            if (!is_no_code(miss)) throw miss;
          }
        }
        if (left + width >= frame_width) break;
      }
      if (top + height >= frame_height) break;
    }
  }
  throw new NotFoundException();
}

export function read_picture(picture: LuminanceSource): Result {
  samplings_left = MOST_SAMPLINGS;
  // The library reports every miss by an error, by the thousand in a frame of many codes, and
  // each error records the stack, which costs more than the test that failed. Nothing reads those
  // stacks: a miss is caught, and a failure of the library's own is reported by its message.
  const errors = Error as { stackTraceLimit?: number };
  const limit = errors.stackTraceLimit;
  errors.stackTraceLimit = 0;
  try {
    const counts = finder_pattern_counts(picture);
    if (Math.max(counts.plain, counts.negative) > MOST_FINDER_PATTERNS_PER_SEARCH) return read_crowded(picture, counts);
    return read_every_look(picture);
  } finally {
    errors.stackTraceLimit = limit;
  }
}


/** One look at a frame: its name, whether it is taken (asked once the looks before it missed), and the look. */
interface Look {
  name: string;
  taken: () => boolean;
  read: () => Result;
}

/** The code of the first look in LOOKS that is taken and finds one; NotFoundException when none does. */
function first_code(looks: Look[]): Result {
  for (const look of looks) {
    if (!look.taken()) continue;
    const found = code_or_null(look.read);
    if (found) return found;
  }
  throw new NotFoundException();
}

/**
 * Every look at one frame, in order, each beside the gate that decides whether it is taken; the
 * gates read what the first look saw (SEEN): a QR code's corners, a barcode's leading edges. A
 * frame with nothing in it shows neither and pays for little more than the first look.
 */
function read_every_look(picture: LuminanceSource): Result {
  const seen: Seen = {};
  const [width, height] = [picture.getWidth(), picture.getHeight()];
  const sized = width >= 2 && height >= 2;
  const corners = () => seen.candidates?.some((pattern) => pattern.getCount() >= 2) ?? false;
  const edge_share = () => seen.edge_share ?? 0;
  // The looks again at a quarter of the pixels, when the frame showed a code's corners or a
  // barcode's leading edges.
  const half_looked = () => corners() || edge_share() >= LEADING_SHARE;
  const half = () => {
    const smaller = half_size({ pixels: picture.getMatrix(), width, height });
    return new RGBLuminanceSource(smaller.pixels, smaller.width, smaller.height);
  };
  return first_code([
    { name: 'every look at the frame', taken: () => true, read: () => read_looks(picture, false, seen) },
    {
      name: 'a small frame\'s QR code at twice its size',
      taken: () => sized && corners() && Math.max(width, height) <= LARGEST_SIDE_DOUBLED,
      read: () => read_looks(double_size(picture), true, {}),
    },
    { name: 'every look at half the size', taken: () => sized && half_looked(), read: () => read_looks(half(), false, {}) },
    {
      name: 'light evened out',
      taken: () => sized && (corners() || edge_share() >= EVENED_SHARE),
      read: () => read_evened(picture, corners()),
    },
    { name: 'a QR code turned upright by its corners', taken: () => sized, read: () => read_qr_turned_upright(picture, seen) },
    { name: 'a barcode along rows cut by the light around', taken: () => sized, read: () => read_local_rows(picture, seen) },
    { name: 'a small QR code along every third row', taken: () => sized, read: () => read_qr_every_third_row(picture, seen) },
    // The core's reader looks at every frame at a quarter of its pixels. A small QR code turned in
    // a large frame, its modules two pixels wide and noisy, shows the finder no corner at full
    // size; at half size the noise is averaged away and its corners show. Its looks for a QR code
    // only, and late: a frame with nothing in it pays only for these.
    { name: 'a QR code at half the size', taken: () => sized && !half_looked(), read: () => read_looks(half(), true, {}) },
    { name: 'a QR code read from its corners', taken: () => sized, read: () => read_qr_by_corners_looks(picture, seen) },
    { name: 'a tipped QR code by its evened corners', taken: () => sized, read: () => read_tipped_qr_by_evened_corners(picture, seen) },
  ]);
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
function read_qr_by_corners_looks(picture: LuminanceSource, seen: Seen): Result {
  if (!corners_in_view(seen.candidates)) throw new NotFoundException();
  const cut = new HybridBinarizer(picture).getBlackMatrix();
  const triples = likely_corner_triples(corner_patterns(cut));
  try {
    if (triples.length > 0) return read_corner_looks(picture, cut, triples);
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  return read_tipped_qr_last(picture);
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
  try {
    return read_tipped_back(picture, (tipped) => new GlobalHistogramBinarizer(tipped));
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  if (Math.max(picture.getWidth(), picture.getHeight()) > LARGEST_SIDE_DOUBLED) throw new NotFoundException();
  const doubled = double_size(picture);
  const large: Gray = { pixels: Uint8ClampedArray.from(doubled.getMatrix()), width: doubled.getWidth(), height: doubled.getHeight() };
  for (const narrowing of TIPS) {
    for (let narrow = 0; narrow < 4; narrow += 1) {
      const tipped = tipped_back(large, narrow, narrowing);
      const seen: Seen = {};
      try {
        return read_qr(new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(tipped.pixels, tipped.width, tipped.height))), seen);
      } catch (miss) {
        if (!is_no_code(miss)) throw miss;
      }
      try {
        return read_slanted_qr(seen);
      } catch (miss) {
        if (!is_no_code(miss)) throw miss;
      }
    }
  }
  throw new NotFoundException();
}

/** The looks of read_qr_by_corners_looks at a frame whose cut CUT shows TRIPLES. */
function read_corner_looks(picture: LuminanceSource, cut: BitMatrix, triples: Corner[][]): Result {
  const [width, height] = [picture.getWidth(), picture.getHeight()];
  // The frame itself is read from the cut and corners the gate above has already found, then as
  // read_qr_by_corners reads every other look.
  const found = read_cut_by_corners(cut, triples) ?? read_binarized_by_corners(new GlobalHistogramBinarizer(picture));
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
    if (!source) continue;
    try {
      return read_qr_by_corners(source);
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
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
function read_qr_every_third_row(picture: LuminanceSource, seen: Seen): Result {
  const count = seen.candidates?.length ?? 0;
  if (count < 2 || count > SLANTED_CANDIDATES) throw new NotFoundException();
  if (!CandidateFinder.steps_over_rows(picture.getHeight())) throw new NotFoundException();
  return read_qr(new BinaryBitmap(new HybridBinarizer(picture)), undefined, EVERY_THIRD_ROW_HINTS);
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
    () => read_code128(new BinaryBitmap(new HybridBinarizer(picture)), true, true),
    () => read_turned(picture, false, {}, true),
    () => read_faint_level_rows(picture),
  ]);
}

/**
 * The barcode turned level by the edges that lead the frame, its rows averaged along the bars and
 * cut by the light around each pixel, as the core's reader takes it last: for a frame whose edges
 * lead it less than the other turned looks want (see LEADING_SHARE), which those looks left
 * unturned. A card held turned a little under dim light, its barcode small in the frame, leads it
 * only that far; its rows cut by one threshold each miss, cut by the light around them they read.
 */
function read_faint_level_rows(picture: LuminanceSource): Result {
  let gray: Gray = { pixels: Uint8ClampedArray.from(picture.getMatrix()), width: picture.getWidth(), height: picture.getHeight() };
  let edges = leading_edge_direction(gray);
  if (edges.degrees > 45 && edges.degrees < 135) {
    gray = quarter_turn(gray);
    edges = leading_edge_direction(gray);
  }
  // Led as far as that, it was turned and read so by read_turned; level, it needs no turning.
  if (edges.share >= LEADING_SHARE || edges.degrees <= 4 || edges.degrees >= 176) throw new NotFoundException();
  if (turned_size(gray, edges.degrees) > 2 * LARGEST_FRAME_PIXELS) throw new NotFoundException();
  const [plain] = level_barcode_pictures(turned_level(gray, edges.degrees));
  return read_code128(new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(plain.pixels, plain.width, plain.height))), true, true);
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
 * The picture with each pixel divided by the light on it (see Light); with AS_CORE each level
 * rounded as the core's reader rounds it (see double_size).
 */
function evened_light(picture: LuminanceSource, as_core = false): Gray {
  const [width, height] = [picture.getWidth(), picture.getHeight()];
  const pixels = picture.getMatrix();
  const light = new Light({ pixels, width, height });
  const evened = new Uint8ClampedArray(width * height);
  // Light.at for every pixel, its blend along the columns found once for all rows.
  const place = (pixel: number, cells: number) => Math.min(Math.max((pixel + 0.5) / Light.CELL - 0.5, 0), cells - 1);
  const lefts = new Int32Array(width);
  const rights = new Int32Array(width);
  const beyonds = new Float32Array(width);
  for (let x = 0; x < width; x += 1) {
    const across = place(x, light.width);
    lefts[x] = Math.floor(across);
    rights[x] = Math.min(lefts[x] + 1, light.width - 1);
    beyonds[x] = across - lefts[x];
  }
  const row_light = new Float32Array(light.width);
  for (let y = 0; y < height; y += 1) {
    const down = place(y, light.height);
    const top = Math.floor(down) * light.width;
    const bottom = Math.min(Math.floor(down) + 1, light.height - 1) * light.width;
    const below = down - Math.floor(down);
    for (let cx = 0; cx < light.width; cx += 1) row_light[cx] = light.cells[top + cx] * (1 - below) + light.cells[bottom + cx] * below;
    for (let x = 0, at = y * width; x < width; x += 1, at += 1) {
      const level = row_light[lefts[x]] * (1 - beyonds[x]) + row_light[rights[x]] * beyonds[x];
      const even = (pixels[at] / (level + 1)) * 128 + 0.5;
      evened[at] = as_core ? Math.floor(Math.min(even, 255)) : even;
    }
  }
  return { pixels: evened, width, height };
}

/**
 * A code that uneven light hid from the first looks (a lamp's light falling off along the card,
 * a glossy print's glare): the picture with each pixel divided by the light on it (see Light), so
 * that ink and paper keep their contrast throughout, searched as the core's reader searches it:
 * a barcode along every row, then turned level, then a QR code, and in a small frame showing a
 * QR code's corners, at twice its size. When the frame showed no QR code's corners, the evened
 * picture must show a barcode's leading edges: its light evened, a barcode under glare stands out
 * where in the frame it did not, while a frame with nothing in it still shows edges every way.
 */
function read_evened(picture: LuminanceSource, corners: boolean): Result {
  const { pixels: evened, width, height } = evened_light(picture);
  if (!corners && leading_edge_direction({ pixels: evened, width, height }).share < LEADING_SHARE) throw new NotFoundException();
  const source = new RGBLuminanceSource(evened, width, height);
  const image = new BinaryBitmap(new HybridBinarizer(source));
  try {
    return read_code128(image, true);
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  try {
    return read_turned(source, false, {});
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  try {
    return read_qr(image);
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
  }
  if (!corners || Math.max(width, height) > LARGEST_SIDE_DOUBLED) throw new NotFoundException();
  return read_looks(double_size(source), true, {});
}

/**
 * The largest side of a frame looked at twice its size: at most four times its pixels, which is
 * no more than an ordinary camera frame's.
 */
const LARGEST_SIDE_DOUBLED: number = table.largestSideDoubled;

/**
 * The picture at twice its size, each new pixel blended from the four old ones nearest it. In a
 * small frame a QR code's modules are a pixel or two wide, too few for the finder once the code is
 * turned or tipped: each corner square's rings blur into one. At twice the size they part again.
 * With AS_CORE each level is rounded as the core's reader rounds it, half up: the look that reads
 * a code from its own corners finds the core's modules only in the core's pixels.
 */
function double_size(picture: LuminanceSource, as_core = false): LuminanceSource {
  const source = picture.getMatrix();
  const [width, height] = [picture.getWidth(), picture.getHeight()];
  const pixels = new Uint8ClampedArray(4 * width * height);
  const place = (at: number, size: number) => Math.min(Math.max((at + 0.5) / 2 - 0.5, 0), size - 1);
  for (let y = 0; y < 2 * height; y += 1) {
    const from_y = place(y, height);
    const top = Math.floor(from_y);
    const bottom = Math.min(top + 1, height - 1);
    const down = from_y - top;
    for (let x = 0; x < 2 * width; x += 1) {
      const from_x = place(x, width);
      const left = Math.floor(from_x);
      const right = Math.min(left + 1, width - 1);
      const across = from_x - left;
      const level =
        (source[top * width + left] * (1 - across) + source[top * width + right] * across) * (1 - down) +
        (source[bottom * width + left] * (1 - across) + source[bottom * width + right] * across) * down +
        0.5;
      pixels[y * 2 * width + x] = as_core ? Math.floor(level) : level;
    }
  }
  return new RGBLuminanceSource(pixels, 2 * width, 2 * height);
}

/**
 * Every look at one picture (see read_picture), or with QR_ONLY those for a QR code only; what the
 * QR finder saw in the first goes to SEEN.
 */
function read_looks(picture: LuminanceSource, qr_only: boolean, seen: Seen): Result {
  const bitmaps = [
    () => new BinaryBitmap(new HybridBinarizer(picture)),
    () => new BinaryBitmap(new GlobalHistogramBinarizer(picture)),
    () => new BinaryBitmap(new HybridBinarizer(picture.invert())),
  ];
  const readers = [
    (it: BinaryBitmap) => read_code128(it, false),
    (it: BinaryBitmap, index: number) => read_qr(it, index === 0 ? seen : undefined),
  ].slice(qr_only ? 1 : 0);
  for (const [index, bitmap] of bitmaps.entries()) {
    const image = bitmap();
    for (const read of readers) {
      try {
        return read(image, index);
      } catch (miss) {
        // The next reader, or the next picture.
        if (!is_no_code(miss)) throw miss;
      }
    }
  }
  return first_found([
    () => read_turned(picture, qr_only, seen),
    () => read_slanted_qr(seen),
    () => read_tipped_qr(picture, seen),
  ]);
}

/** How far a card's near side is drawn longer than its far one, at each end, in the looks below. */
const TIPS: number[] = table.tipNarrowings;

/**
 * Whether the first look's finder saw a QR code's corners (SEEN): two to SLANTED_CANDIDATES
 * finder-like patterns, one of them at least seen along more than one row, as a real corner is
 * (a code turned or tipped shows its other corners aslant, along a single row). A frame with
 * nothing in it shows none or chance ones seen along a single row, and a sheet of cards many;
 * neither gets the costly looks that only a QR code needs.
 */
export function corners_in_view(candidates: FinderPattern[] | undefined): boolean {
  if (!candidates || candidates.length < 2 || candidates.length > SLANTED_CANDIDATES) return false;
  return candidates.some((pattern) => pattern.getCount() >= 2);
}

/**
 * A QR code on a card tipped towards or away from the camera, as the core's reader looks for it:
 * the picture stretched back as the card would be seen square on (see tipped_back), each side
 * in turn drawn narrower, a little and far. The searches for its corners above sample the code
 * from the corners seen; here the finder, the library's own detector and its alignment search see
 * a code nearly square, which reads cards whose corners or fourth corner they placed wrongly.
 */
function read_tipped_qr(picture: LuminanceSource, seen: Seen): Result {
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
function read_tipped_qr_by_evened_corners(picture: LuminanceSource, seen: Seen): Result {
  const patterns = seen.candidates?.length ?? 0;
  if (patterns === 0 || patterns > SLANTED_CANDIDATES || corners_in_view(seen.candidates)) throw new NotFoundException();
  const shown = evened_corner_count(evened_light(picture, true));
  if (shown < 3 || shown > MOST_CODE_CORNERS) throw new NotFoundException();
  return read_tipped_back(picture);
}

/** At most this many corners for one QR code in view: a grained or textured surface shows them by the score. */
const MOST_CODE_CORNERS: number = table.mostCornersOfOneCode;

/**
 * Whether the column at X crosses a corner square through row Y of the evened picture as that row
 * does (ACROSS pixels from ring to ring): a real corner is square, a chance pattern seldom both ways.
 */
function column_crosses_corner({ pixels, width, height }: Gray, x: number, y: number, across: number): boolean {
  const dark = (row: number) => pixels[row * width + x] < 128;
  if (!dark(y)) return false;
  // Dark ring above, light above, centre, light below, dark ring below.
  const runs = [0, 0, 0, 0, 0];
  let top = y;
  while (top > 0 && dark(top - 1)) top -= 1;
  let bottom = y;
  while (bottom + 1 < height && dark(bottom + 1)) bottom += 1;
  runs[2] = bottom - top + 1;
  let at = top - 1;
  for (const [index, want_dark] of [[1, false], [0, true]] as const) {
    while (at >= 0 && dark(at) === want_dark && runs[index] <= across) {
      runs[index] += 1;
      at -= 1;
    }
  }
  at = bottom + 1;
  for (const [index, want_dark] of [[3, false], [4, true]] as const) {
    while (at < height && dark(at) === want_dark && runs[index] <= across) {
      runs[index] += 1;
      at += 1;
    }
  }
  const total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  if (2 * total < across || total > 2 * across) return false;
  return !runs.includes(0) && finder_proportions(runs, AS_CORE, false);
}

/**
 * How many QR code corner squares the picture with its light evened out shows as the core's
 * reader counts them: every other row crossed 1:1:3:1:1, paper above the middle level and ink
 * below it, the column through the centre crossed so too, the same place seen along two rows at
 * least; the most of them drawn at one scale (see CORNER_MODULE_RATIO). The page's corner search
 * (see corner_patterns) cuts the picture by the light around each pixel and weighs places
 * otherwise.
 */
function evened_corner_count(evened: Gray): number {
  const { pixels, width, height } = evened;
  const corners: { x: number; last_row: number; module_size: number; rows: number }[] = [];
  const runs: number[] = [];
  const starts: number[] = [];
  const five = [0, 0, 0, 0, 0];
  for (let y = 0; y < height; y += 2) {
    const row = y * width;
    runs.length = 0;
    starts.length = 0;
    for (let x = 0; x < width; ) {
      const dark = pixels[row + x] < 128;
      let end = x + 1;
      while (end < width && pixels[row + end] < 128 === dark) end += 1;
      if (dark || runs.length > 0) {
        runs.push(end - x);
        starts.push(x);
      }
      x = end;
    }
    // The runs alternate dark and light, starting dark.
    for (let i = 0; i + 5 <= runs.length; i += 2) {
      for (let j = 0; j < 5; j += 1) five[j] = runs[i + j];
      const total = five[0] + five[1] + five[2] + five[3] + five[4];
      if (total < 7 || !finder_proportions(five, AS_CORE, false)) continue;
      const module_size = total / 7;
      const centre = starts[i + 2] + runs[i + 2] / 2;
      if (!column_crosses_corner(evened, Math.trunc(centre), y, total)) continue;
      const same = corners.find(
        (corner) => y - corner.last_row <= 4 && Math.abs(corner.x - centre) <= 2 * module_size && Math.abs(corner.module_size - module_size) <= module_size / 2,
      );
      if (!same) corners.push({ x: centre, last_row: y, module_size, rows: 1 });
      else if (same.last_row !== y) Object.assign(same, { x: centre, last_row: y, rows: same.rows + 1 });
    }
  }
  // A code's corners are drawn at one scale. The core counts every one, but reads a large code
  // tipped in its first look, where the page's finder misses it; a frame's edge beside it shows
  // chance ones a pixel or two across, which would count it out.
  const sizes = corners.filter((corner) => corner.rows >= 2).map((corner) => corner.module_size).sort((a, b) => a - b);
  let most = 0;
  for (let low = 0, high = 0; high < sizes.length; high += 1) {
    while (sizes[high] > CORNER_MODULE_RATIO * sizes[low]) low += 1;
    most = Math.max(most, high - low + 1);
  }
  return most;
}

/**
 * The picture stretched back each way as a tipped card is seen square on (see tipped_back), each
 * cut by BINARIZE (by the light around each pixel unless told otherwise) and read for a QR code.
 */
function read_tipped_back(
  picture: LuminanceSource,
  binarize: (tipped: LuminanceSource) => Binarizer = (tipped) => new HybridBinarizer(tipped),
): Result {
  const gray: Gray = { pixels: Uint8ClampedArray.from(picture.getMatrix()), width: picture.getWidth(), height: picture.getHeight() };
  for (const narrowing of TIPS) {
    for (let narrow = 0; narrow < 4; narrow += 1) {
      const tipped = tipped_back(gray, narrow, narrowing);
      try {
        return read_qr(new BinaryBitmap(binarize(new RGBLuminanceSource(tipped.pixels, tipped.width, tipped.height))));
      } catch (miss) {
        if (!is_no_code(miss)) throw miss;
      }
    }
  }
  throw new NotFoundException();
}

/**
 * Where the centre run's middle lies along (DX, DY) from the dark pixel (X, Y), when the five runs
 * through it there are a finder pattern's, each outer one at most LONGEST and their total near
 * EXPECTED; null otherwise.
 */
function corner_crossing(bits: BitMatrix, x: number, y: number, dx: number, dy: number, longest: number, expected: number): number | null {
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  const inside = (i: number) => {
    const [px, py] = [x + dx * i, y + dy * i];
    return px >= 0 && py >= 0 && px < width && py < height;
  };
  const dark = (i: number) => bits.get(x + dx * i, y + dy * i);
  const runs = [0, 0, 0, 0, 0];
  if (!inside(0) || !dark(0)) return null;
  let i = 0;
  while (inside(i) && dark(i)) {
    runs[2] += 1;
    i -= 1;
  }
  if (!inside(i)) return null;
  while (inside(i) && !dark(i) && runs[1] <= longest) {
    runs[1] += 1;
    i -= 1;
  }
  if (!inside(i) || runs[1] > longest) return null;
  while (inside(i) && dark(i) && runs[0] <= longest) {
    runs[0] += 1;
    i -= 1;
  }
  if (runs[0] > longest) return null;
  let j = 1;
  while (inside(j) && dark(j)) {
    runs[2] += 1;
    j += 1;
  }
  if (!inside(j)) return null;
  while (inside(j) && !dark(j) && runs[3] < longest) {
    runs[3] += 1;
    j += 1;
  }
  if (!inside(j) || runs[3] >= longest) return null;
  while (inside(j) && dark(j) && runs[4] < longest) {
    runs[4] += 1;
    j += 1;
  }
  if (runs[4] >= longest) return null;
  const total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  if (5 * Math.abs(total - expected) >= 2 * expected || !finder_proportions(runs, HALF_MODULE)) return null;
  return j - runs[4] - runs[3] - runs[2] / 2;
}

/** A finder pattern found by corner_patterns: its centre, its module's size, and along how many rows it was seen. */
interface Corner {
  x: number;
  y: number;
  module_size: number;
  rows: number;
}

/** More finder-like places than this are a grained or textured surface, not one code's corners. */
const MOST_CORNERS: number = table.mostFinderPatterns;

/**
 * Every place that has a finder pattern's proportions along its row, down its column and along its
 * row again through the middle found there, gathered by place and size. The library's finder
 * steps over rows and wants the proportions alike across and down, which a small code tipped or
 * turned in a small frame passes at one corner or two; every row, each way measured on its own,
 * shows all three.
 */
export function corner_patterns(bits: BitMatrix, most = 4 * MOST_CORNERS): Corner[] {
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  const patterns: Corner[] = [];
  const runs: number[] = [];
  const starts: number[] = [];
  const row = new BitArray(width);
  for (let y = 0; y < height; y += 1) {
    bits.getRow(y, row);
    runs.length = 0;
    starts.length = 0;
    for (let x = 0; x < width; ) {
      const dark = row.get(x);
      let end = x + 1;
      while (end < width && row.get(end) === dark) end += 1;
      if (dark || runs.length > 0) {
        runs.push(end - x);
        starts.push(x);
      }
      x = end;
    }
    for (let i = 0; i + 5 <= runs.length; i += 2) {
      const five = runs.slice(i, i + 5);
      if (!finder_proportions(five, HALF_MODULE)) continue;
      const total = five[0] + five[1] + five[2] + five[3] + five[4];
      const column = starts[i + 2] + Math.trunc(runs[i + 2] / 2);
      const down = corner_crossing(bits, column, y, 0, 1, five[2], total);
      if (down === null) continue;
      // Positions within a pixel: the middle of pixel x is x + 0.5.
      const cy = y + down;
      const along = corner_crossing(bits, column, Math.floor(cy), 1, 0, five[2], total);
      if (along === null) continue;
      const cx = column + along;
      const module_size = total / 7;
      const same = patterns.find((p) => {
        const size_gap = Math.abs(module_size - p.module_size);
        return Math.abs(cy - p.y) <= module_size && Math.abs(cx - p.x) <= module_size && (size_gap <= 1 || size_gap <= p.module_size);
      });
      if (!same) {
        patterns.push({ x: cx, y: cy, module_size, rows: 1 });
        if (patterns.length > most) return patterns;
      } else {
        const n = same.rows;
        same.x = (same.x * n + cx) / (n + 1);
        same.y = (same.y * n + cy) / (n + 1);
        same.module_size = (same.module_size * n + module_size) / (n + 1);
        same.rows += 1;
      }
    }
  }
  return patterns;
}

function corner_distance_squared(a: Corner, b: Corner): number {
  return (a.x - b.x) ** 2 + (a.y - b.y) ** 2;
}

/** Finder patterns of one code are drawn at one scale, which perspective changes by a half at most. */
const CORNER_MODULE_RATIO: number = table.finderModuleRatio;
/** The triples tried in each cut of the picture; each costs up to some hundreds of samplings. */
const CORNER_TRIPLES: number = table.triplesTried;
/** The patterns whose triples are weighed: their number is cubed. */
const CORNERS_WEIGHED: number = table.patternsWeighed;

/**
 * The triples of PATTERNS shaped most like a code's three finder patterns, as bottom left, top
 * left, top right (the top left at the right angle, the code's top side running from it to the
 * top right clockwise).
 */
export function likely_corner_triples(found: Corner[]): Corner[][] {
  // The search stops at four times as many, all of them a grain's chance patterns.
  if (found.length > 4 * MOST_CORNERS) return [];
  let patterns = found.filter((p) => p.rows >= 2);
  if (patterns.length < 3 || patterns.length > MOST_CORNERS) return [];
  patterns = patterns.sort((a, b) => b.rows - a.rows).slice(0, CORNERS_WEIGHED);
  const ranked: { error: number; triple: Corner[] }[] = [];
  const n = patterns.length;
  for (let i = 0; i < n; i += 1) {
    for (let j = i + 1; j < n; j += 1) {
      for (let k = j + 1; k < n; k += 1) {
        const triple = [patterns[i], patterns[j], patterns[k]];
        const sizes = triple.map((p) => p.module_size);
        const smallest = Math.min(...sizes);
        if (Math.max(...sizes) > CORNER_MODULE_RATIO * smallest) continue;
        const [ab, bc, ac] = [
          corner_distance_squared(triple[0], triple[1]),
          corner_distance_squared(triple[1], triple[2]),
          corner_distance_squared(triple[0], triple[2]),
        ];
        // A code's finder patterns lie at least 14 modules apart, centre to centre.
        if (Math.min(ab, bc, ac) < 100 * smallest * smallest) continue;
        const sides = [ab, bc, ac].sort((x, y) => x - y);
        const error = sides[2] === 0 ? Infinity : (Math.abs(sides[2] - 2 * sides[1]) + Math.abs(sides[2] - 2 * sides[0])) / sides[2];
        if (error > SLANTED_SHAPE_LIMIT) continue;
        // The top left is the one opposite the longest side.
        if (bc >= ab && bc >= ac) [triple[0], triple[1]] = [triple[1], triple[0]];
        else if (ab >= bc && ab >= ac) [triple[2], triple[1]] = [triple[1], triple[2]];
        const [a, b, c] = triple;
        // Ordered so that the turn is the code's.
        if ((c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x) < 0) [triple[0], triple[2]] = [triple[2], triple[0]];
        ranked.push({ error, triple });
      }
    }
  }
  return ranked
    .sort((x, y) => x.error - y.error)
    .slice(0, CORNER_TRIPLES)
    .map(({ triple }) => triple);
}

type Point = [number, number];

/** The projective map taking the four corners FROM to TO (each top left, top right, bottom right, bottom left). */
function corner_transform(from: Point[], to: Point[]): PerspectiveTransform {
  return PerspectiveTransform.quadrilateralToQuadrilateral(
    from[0][0], from[0][1], from[1][0], from[1][1], from[2][0], from[2][1], from[3][0], from[3][1],
    to[0][0], to[0][1], to[1][0], to[1][1], to[2][0], to[2][1], to[3][0], to[3][1],
  );
}

/** Where a place in a code (in modules from its top left corner) is sampled: there, or set right by a reader. */
type Placing = (x: number, y: number) => Point;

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
  try {
    return qr_result(new QRCodeDecoder(), drawn_clean(modules, size), triple.map(({ x, y }) => new ResultPoint(x, y)), HINTS);
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
    return null;
  }
}

/** A finder pattern's module along DIRECTION: its width across the outer sides there is seven. */
function module_along(bits: BitMatrix, pattern: Corner, direction: Point): number {
  const limit = 10 * pattern.module_size;
  const ahead = outer_edge(bits, pattern.x, pattern.y, direction[0], direction[1], limit);
  const behind = outer_edge(bits, pattern.x, pattern.y, -direction[0], -direction[1], limit);
  if (!ahead || !behind) return pattern.module_size;
  return Math.hypot(ahead[0] - behind[0], ahead[1] - behind[1]) / 7;
}

function unit_between(from: Corner, to: Corner): Point {
  const length = Math.hypot(to.x - from.x, to.y - from.y);
  return [(to.x - from.x) / length, (to.y - from.y) / length];
}

/**
 * The code's sizes to try: the one nearest the finder patterns' distance in modules, each side
 * measured in the modules along it (a code seen in perspective has modules longer one way than
 * the other), and the sizes either side.
 */
function likely_sizes(bits: BitMatrix, [bottom_left, top_left, top_right]: Corner[]): number[] {
  const across_length = Math.sqrt(corner_distance_squared(top_left, top_right));
  const down_length = Math.sqrt(corner_distance_squared(top_left, bottom_left));
  const right = unit_between(top_left, top_right);
  const down = unit_between(top_left, bottom_left);
  const across_module = (module_along(bits, top_left, right) + module_along(bits, top_right, right)) / 2;
  const down_module = (module_along(bits, top_left, down) + module_along(bits, bottom_left, down)) / 2;
  const estimate = (across_length / across_module + down_length / down_module) / 2 + 7;
  const nearest = 21 + 4 * Math.max(0, Math.round((estimate - 21) / 4));
  return [nearest, nearest - 4, nearest + 4].filter((size) => size >= 21 && size <= 177);
}

function square_of(from: number, to: number): Point[] {
  return [[from, from], [to, from], [to, to], [from, to]];
}

/** How far from where the fitted edges put it the fourth corner is tried, in half modules. */
const FOURTH_CORNER_REACH: number = table.fourthCornerReach;

/**
 * The code whose finder patterns are TRIPLE, its outer corners where lines fitted to the
 * patterns' outer sides cross (see TripleDetector.edge_samplings), the fourth tried up to three
 * modules from there.
 */
function read_corners_by_edges(bits: BitMatrix, triple: Corner[]): Result | null {
  const [bottom_left, top_left, top_right] = triple;
  const module_size = (bottom_left.module_size + top_left.module_size + top_right.module_size) / 3;
  const right = unit_between(top_left, top_right);
  const down = unit_between(top_left, bottom_left);
  const [left, up]: Point[] = [[-right[0], -right[1]], [-down[0], -down[1]]];
  const side = (pattern: Corner, along: Point, across: Point) =>
    side_points(bits, new FinderPattern(pattern.x, pattern.y, pattern.module_size), along, across, module_size);
  const sides = [
    side(top_left, up, right),
    side(top_right, up, right),
    side(top_left, left, down),
    side(bottom_left, left, down),
    side(top_right, right, down),
    side(bottom_left, down, right),
  ];
  if (sides.some((points) => points.length < SIDE_RAYS - 3)) return null;
  const top = fitted_line([...sides[0], ...sides[1]], module_size);
  const left_edge = fitted_line([...sides[2], ...sides[3]], module_size);
  const right_edge = fitted_line(sides[4], module_size);
  const bottom = fitted_line(sides[5], module_size);
  if (!top || !left_edge || !right_edge || !bottom) return null;
  const [a, b, c, d] = [crossing(top, left_edge), crossing(top, right_edge), crossing(bottom, right_edge), crossing(bottom, left_edge)];
  if (!a || !b || !c || !d) return null;
  for (const size of likely_sizes(bits, triple)) {
    for (let radius = 0; radius <= FOURTH_CORNER_REACH; radius += 1) {
      for (let i = -radius; i <= radius; i += 1) {
        for (let j = -radius; j <= radius; j += 1) {
          if (Math.max(Math.abs(i), Math.abs(j)) !== radius) continue;
          const corner: Point = [c[0] + (i * module_size) / 2, c[1] + (j * module_size) / 2];
          const found = decoded_modules(bits, size, square_of(0, size), [a, b, corner, d], triple);
          if (found) return found;
        }
      }
    }
  }
  return null;
}

/** How far from where an undistorted code has it the alignment pattern is searched for, in modules. */
const ALIGNMENT_REACH: number = table.alignmentReach;
/** A spot and the places half a module from it, nearest first. */
const AROUND_SPOT: Point[] = [[0, 0], [-1, 0], [1, 0], [0, -1], [0, 1], [-1, -1], [1, -1], [-1, 1], [1, 1]];
/** How many of an alignment pattern's 25 modules must be seen as drawn at a place worth sampling. */
const ALIGNMENT_LIKENESS: number = table.alignmentLikeness;

/**
 * How many of the 25 modules of an alignment pattern centred CX modules across and CY down in the
 * code that PLACE maps into the picture are seen as such a pattern draws them (dark ring of 5, light
 * ring of 3, dark middle); null when part of it lies outside the picture.
 */
function alignment_likeness(bits: BitMatrix, place: Placing, cx: number, cy: number): number | null {
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  let likeness = 0;
  for (let j = -2; j <= 2; j += 1) {
    for (let i = -2; i <= 2; i += 1) {
      const [px, py] = place(cx + i, cy + j);
      const [x, y] = [Math.floor(px), Math.floor(py)];
      if (!(x >= 0 && y >= 0 && x < width && y < height)) return null;
      if (bits.get(x, y) === (Math.max(Math.abs(i), Math.abs(j)) !== 1)) likeness += 1;
    }
  }
  return likeness;
}

/**
 * The code whose finder patterns are TRIPLE, sampled with its finder patterns' centres where they
 * are seen and the centre of the alignment pattern nearest its fourth corner where the picture
 * shows one near where an undistorted code has it: a code curved or seen in perspective is mapped
 * most truly by the points nearest it. The library searches for that pattern only within a few
 * modules and takes the first it finds.
 */
function read_corners_by_alignment(bits: BitMatrix, triple: Corner[]): Result | null {
  const [bottom_left, top_left, top_right] = triple;
  for (const size of likely_sizes(bits, triple)) {
    if (size < 25) continue;
    const between = size - 7;
    const right: Point = [(top_right.x - top_left.x) / between, (top_right.y - top_left.y) / between];
    const down: Point = [(bottom_left.x - top_left.x) / between, (bottom_left.y - top_left.y) / between];
    const place = (across: number, along: number): Point => [
      top_left.x + across * right[0] + along * down[0],
      top_left.y + across * right[1] + along * down[1],
    ];
    const expected = size - 10;
    const spots: { likeness: number; spot: Point }[] = [];
    for (let oy = -2 * ALIGNMENT_REACH; oy <= 2 * ALIGNMENT_REACH; oy += 1) {
      for (let ox = -2 * ALIGNMENT_REACH; ox <= 2 * ALIGNMENT_REACH; ox += 1) {
        const [cx, cy] = [expected + ox / 2, expected + oy / 2];
        const likeness = alignment_likeness(bits, place, cx, cy);
        if (likeness !== null && likeness >= ALIGNMENT_LIKENESS) spots.push({ likeness, spot: place(cx, cy) });
      }
    }
    spots.sort((a, b) => b.likeness - a.likeness);
    const module_size = Math.hypot(right[0], right[1]);
    const tried: Point[] = [];
    const far = size - 3.5;
    const in_code: Point[] = [[3.5, 3.5], [far, 3.5], [size - 6.5, size - 6.5], [3.5, far]];
    for (const { spot } of spots) {
      if (tried.length === 3) break;
      if (tried.some((p) => Math.hypot(p[0] - spot[0], p[1] - spot[1]) < module_size)) continue;
      tried.push(spot);
      // The spot is placed to half a module; its centre may lie a little to any side.
      for (const [ox, oy] of AROUND_SPOT) {
        const centre: Point = [spot[0] + (ox * right[0] + oy * down[0]) / 2, spot[1] + (ox * right[1] + oy * down[1]) / 2];
        const seen: Point[] = [[top_left.x, top_left.y], [top_right.x, top_right.y], centre, [bottom_left.x, bottom_left.y]];
        const found = decoded_modules(bits, size, in_code, seen, triple);
        if (found) return found;
      }
    }
  }
  return null;
}

/**
 * The code whose finder patterns are TRIPLE, sampled with their centres where they are seen and
 * the fourth corner at each place a code seen in perspective may put it (see CORNER_SHIFTS).
 */
function read_corners_by_centres(bits: BitMatrix, triple: Corner[]): Result | null {
  const [bottom_left, top_left, top_right] = triple;
  const [ax, ay] = [top_right.x - top_left.x, top_right.y - top_left.y];
  const [dx, dy] = [bottom_left.x - top_left.x, bottom_left.y - top_left.y];
  for (const size of likely_sizes(bits, triple)) {
    const far = size - 3.5;
    for (const shift_across of CORNER_SHIFTS) {
      for (const shift_down of CORNER_SHIFTS) {
        const corner: Point = [
          top_left.x + (1 + shift_across) * ax + (1 + shift_down) * dx,
          top_left.y + (1 + shift_across) * ay + (1 + shift_down) * dy,
        ];
        const seen: Point[] = [[top_left.x, top_left.y], [top_right.x, top_right.y], corner, [bottom_left.x, bottom_left.y]];
        const found = decoded_modules(bits, size, square_of(3.5, far), seen, triple);
        if (found) return found;
      }
    }
  }
  return null;
}

/** How far from where its neighbours put it an alignment pattern is searched for, in modules: as far as the library's own search reaches. */
const NEAR_ALIGNMENT_REACH: number = table.pieceAlignmentReach;

/**
 * The middle of the dark module that holds SPOT: the centre of the dark pixels joined to it, when
 * all of them lie within a module and a half of it (the light ring of an alignment pattern parts
 * its middle module from the rest); SPOT itself when they reach further, blurred into the ring.
 */
function dark_middle(bits: BitMatrix, spot: Point, module_size: number): Point {
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  const inside = (x: number, y: number) => x >= 0 && y >= 0 && x < width && y < height;
  const [sx, sy] = [Math.floor(spot[0]), Math.floor(spot[1])];
  if (!inside(sx, sy) || !bits.get(sx, sy)) return spot;
  const reach = 1.5 * module_size;
  const side = Math.ceil(reach) * 2 + 3;
  const seen = new Uint8Array(side * side);
  const [left, top] = [sx - Math.trunc(side / 2), sy - Math.trunc(side / 2)];
  const mark = (x: number, y: number) => {
    const [i, j] = [x - left, y - top];
    if (i < 0 || j < 0 || i >= side || j >= side || seen[j * side + i]) return false;
    seen[j * side + i] = 1;
    return true;
  };
  mark(sx, sy);
  const pixels: Point[] = [[sx, sy]];
  let [sum_x, sum_y] = [0, 0];
  for (let next = 0; next < pixels.length; next += 1) {
    const [x, y] = pixels[next];
    if (Math.hypot(x + 0.5 - spot[0], y + 0.5 - spot[1]) > reach) return spot;
    sum_x += x + 0.5;
    sum_y += y + 0.5;
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      if (inside(x + dx, y + dy) && bits.get(x + dx, y + dy) && mark(x + dx, y + dy)) pixels.push([x + dx, y + dy]);
    }
  }
  return [sum_x / pixels.length, sum_y / pixels.length];
}

/**
 * The centre of the alignment pattern drawn nearest GUESS and within NEAR_ALIGNMENT_REACH modules
 * of it, RIGHT and DOWN one module along the code's rows and down its columns there; null when none
 * is drawn there as clearly as ALIGNMENT_LIKENESS asks.
 */
function alignment_near(bits: BitMatrix, guess: Point, right: Point, down: Point): Point | null {
  const place = (across: number, along: number): Point => [
    guess[0] + across * right[0] + along * down[0],
    guess[1] + across * right[1] + along * down[1],
  ];
  let best = ALIGNMENT_LIKENESS - 1;
  let best_distance = 0;
  let spot: Point | null = null;
  const reach = 2 * NEAR_ALIGNMENT_REACH;
  for (let oy = -reach; oy <= reach; oy += 1) {
    for (let ox = -reach; ox <= reach; ox += 1) {
      const likeness = alignment_likeness(bits, place, ox / 2, oy / 2);
      const distance = ox * ox + oy * oy;
      if (likeness !== null && (likeness > best || (likeness === best && spot !== null && distance < best_distance))) {
        best = likeness;
        best_distance = distance;
        spot = place(ox / 2, oy / 2);
      }
    }
  }
  return spot && dark_middle(bits, spot, Math.hypot(right[0], right[1]));
}

/** How far a timing module's middle is searched for from where the corners' map puts it, in eighths of a module either way along the code's rows and down its columns. */
const TIMING_REACH: number = table.timingReach;
/** The timing modules weighed either side of each one: seven in a row alternate only along the timing row (or column), where chance data rarely does. */
const TIMING_WINDOW: number = table.timingWindow;

/**
 * How far along the timing row (or column) the picture shows the middle of its module at PLACE
 * from where MAP puts it (at (U, V) of the code), in modules; ALONG and ACROSS are one module along
 * the line and across it, and the line alternates (dark on even places) from FIRST to LAST.
 * Searched over shifts of up to a module each way, along and across, for those at which all seven
 * modules around it are drawn alternating as a timing line is: the middle of those shifts; null
 * when there are none, or when they reach the end of the search (the line lies further off than
 * the search can tell).
 */
function timing_shift(
  bits: BitMatrix,
  map: Placing,
  [u, v]: Point,
  along: Point,
  across: Point,
  place: number,
  [first, last]: [number, number],
): number | null {
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  let sum = 0;
  let matching = 0;
  for (let c = -TIMING_REACH; c <= TIMING_REACH; c += 1) {
    for (let a = -TIMING_REACH; a <= TIMING_REACH; a += 1) {
      let all = true;
      for (let i = -TIMING_WINDOW; i <= TIMING_WINDOW && all; i += 1) {
        if (place + i < first || place + i > last) continue;
        const [step, shift] = [i + a / 8, c / 8];
        const [px, py] = map(u + step * along[0] + shift * across[0], v + step * along[1] + shift * across[1]);
        const [x, y] = [Math.floor(px), Math.floor(py)];
        if (!(x >= 0 && y >= 0 && x < width && y < height)) return null;
        all = bits.get(x, y) === ((place + i) % 2 === 0);
      }
      if (!all) continue;
      if (Math.abs(a) === TIMING_REACH || Math.abs(c) === TIMING_REACH) return null;
      sum += a / 8;
      matching += 1;
    }
  }
  return matching === 0 ? null : sum / matching;
}

/**
 * How far from where a map puts them the picture shows a code's columns (or rows), from the places
 * KNOWN (in modules, with their shifts): drawn straight between them, and level beyond the first
 * and the last.
 */
function shift_between(known: Point[], at: number): number {
  if (at <= known[0][0]) return known[0][1];
  for (let i = 1; i < known.length; i += 1) {
    const [x1, s1] = known[i];
    if (at > x1) continue;
    const [x0, s0] = known[i - 1];
    return s0 + ((at - x0) / (x1 - x0)) * (s1 - s0);
  }
  return known[known.length - 1][1];
}

/**
 * A small code (under 45 modules a side) whose finder patterns are TRIPLE, sampled by the map from
 * its corners (its finder patterns' centres and, when it has one, its alignment pattern's) set right
 * by its timing row and column. On paper that curves, its columns and rows lie spaced unevenly
 * between the corners, which no one perspective follows, and a finder pattern's centre found a
 * fraction of a pixel off moves the far modules further; the timing row, alternating dark and light
 * between the finder patterns, shows where each column lies, and the timing column where each row
 * lies. Where the row itself lies across (its bow) is left alone: the modules beside it hold data,
 * which extends its alternation now and then and draws that measure off.
 */
function read_corners_by_timing(bits: BitMatrix, triple: Corner[]): Result | null {
  const [bottom_left, top_left, top_right] = triple;
  for (const size of likely_sizes(bits, triple)) {
    if (size >= 45) continue;
    const far = size - 3.5;
    const between = size - 7;
    const right: Point = [(top_right.x - top_left.x) / between, (top_right.y - top_left.y) / between];
    const down: Point = [(bottom_left.x - top_left.x) / between, (bottom_left.y - top_left.y) / between];
    let fourth: Point = [top_right.x + bottom_left.x - top_left.x, top_right.y + bottom_left.y - top_left.y];
    let fourth_in_code: Point = [far, far];
    if (size >= 25) {
      const undistorted: Point = [top_left.x + (size - 10) * (right[0] + down[0]), top_left.y + (size - 10) * (right[1] + down[1])];
      const found = alignment_near(bits, undistorted, right, down);
      if (found) {
        fourth = found;
        fourth_in_code = [size - 6.5, size - 6.5];
      }
    }
    const in_code: Point[] = [[3.5, 3.5], [far, 3.5], fourth_in_code, [3.5, far]];
    const seen: Point[] = [[top_left.x, top_left.y], [top_right.x, top_right.y], fourth, [bottom_left.x, bottom_left.y]];
    const transform = corner_transform(in_code, seen);
    const point = new Float32Array(2);
    const map = (x: number, y: number): Point => {
      point[0] = x;
      point[1] = y;
      transform.transformPoints(point);
      return [point[0], point[1]];
    };
    // The columns by the timing row (row 6), the rows by the timing column (column 6).
    const shifts: Point[][] = [];
    for (const way of [0, 1]) {
      const known: Point[] = [[3.5, 0], [far, 0]];
      const along: Point = way === 0 ? [1, 0] : [0, 1];
      const across: Point = way === 0 ? [0, 1] : [1, 0];
      for (let place = 8; place <= size - 9; place += 1) {
        const at: Point = way === 0 ? [place + 0.5, 6.5] : [6.5, place + 0.5];
        const shift = timing_shift(bits, map, at, along, across, place, [6, size - 7]);
        if (shift !== null) known.push([place + 0.5, shift]);
      }
      // Half the line or more is found, or it is not a code of this size there.
      if (known.length < 2 + Math.trunc((size - 16) / 2)) break;
      shifts.push(known.sort((p, q) => p[0] - q[0]));
    }
    if (shifts.length < 2) continue;
    const placing = (x: number, y: number): Point => [x + shift_between(shifts[0], x), y + shift_between(shifts[1], y)];
    const found = decoded_modules(bits, size, in_code, seen, triple, placing);
    if (found) return found;
  }
  return null;
}

/** A QR code read from its own corners in one black and white picture (see read_qr_by_corners). */
function read_cut_by_corners(bits: BitMatrix, triples = likely_corner_triples(corner_patterns(bits))): Result | null {
  for (const read of [read_corners_by_edges, read_corners_by_alignment, read_corners_by_centres, read_corners_by_timing]) {
    for (const triple of triples) {
      const found = read(bits, triple);
      if (found) return found;
    }
  }
  return null;
}

/**
 * A QR code read from its own corners, as the core's reader reads it last: its finder patterns
 * searched along every row (see corner_patterns), its fourth corner placed where the lines along
 * its finder patterns' sides cross, by its alignment pattern, or where a card tipped puts it, and
 * the modules sampled there drawn clean before they are decoded, in the picture cut by the light
 * around each pixel and then by one threshold.
 */
function read_qr_by_corners(picture: LuminanceSource): Result {
  const found =
    read_binarized_by_corners(new HybridBinarizer(picture)) ?? read_binarized_by_corners(new GlobalHistogramBinarizer(picture));
  if (found) return found;
  throw new NotFoundException();
}

/** A QR code read from its own corners in the picture as BINARIZER cuts it; null when none is. */
function read_binarized_by_corners(binarizer: Binarizer): Result | null {
  let bits: BitMatrix;
  try {
    bits = binarizer.getBlackMatrix();
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
    return null;
  }
  return read_cut_by_corners(bits);
}

/** A camera frame's pixels (RGBA, as a canvas gives them) as the luminance the reader takes. */
export function frame_luminance(rgba: Uint8ClampedArray, width: number, height: number): LuminanceSource {
  return new RGBLuminanceSource(frame_levels(rgba, width, height), width, height);
}
