// A QR code read from the corners found along every row (see corner_patterns): sampled by its
// edges, by its alignment pattern, by its finder patterns' centres, or set right by its timing
// row and column, in each black and white picture of the frame.
import {
  type Binarizer,
  BitMatrix,
  GlobalHistogramBinarizer,
  type LuminanceSource,
  NotFoundException,
  Result,
} from '@zxing/library/esm/index';
import FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import table from '../../../data/camera_reader.json';
import { LightAroundBinarizer } from './made_pictures';
import { is_no_code } from './no_code';
import { outer_corners, outer_edge } from './qr_finder';
import { type Corner, corner_distance_squared, corner_patterns, likely_corner_triples } from './qr_corners';
import { CORNER_SHIFTS, type CornerPlacement, corner_transform, first_decoded, type Placing, type Point } from './qr_sampling';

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
  const corners = outer_corners(bits, triple.map(({ x, y, module_size }) => new FinderPattern(x, y, module_size)), module_size);
  if (!corners) return null;
  const [a, b, c, d] = corners;
  const placements: CornerPlacement[] = [];
  for (const size of likely_sizes(bits, triple)) {
    for (let radius = 0; radius <= FOURTH_CORNER_REACH; radius += 1) {
      for (let i = -radius; i <= radius; i += 1) {
        for (let j = -radius; j <= radius; j += 1) {
          if (Math.max(Math.abs(i), Math.abs(j)) !== radius) continue;
          const corner: Point = [c[0] + (i * module_size) / 2, c[1] + (j * module_size) / 2];
          placements.push({ size, in_code: square_of(0, size), seen: [a, b, corner, d] });
        }
      }
    }
  }
  return first_decoded(bits, triple, placements);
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
  const placements: CornerPlacement[] = [];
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
        placements.push({ size, in_code, seen });
      }
    }
  }
  return first_decoded(bits, triple, placements);
}

/**
 * The code whose finder patterns are TRIPLE, sampled with their centres where they are seen and
 * the fourth corner at each place a code seen in perspective may put it (see CORNER_SHIFTS).
 */
function read_corners_by_centres(bits: BitMatrix, triple: Corner[]): Result | null {
  const [bottom_left, top_left, top_right] = triple;
  const [ax, ay] = [top_right.x - top_left.x, top_right.y - top_left.y];
  const [dx, dy] = [bottom_left.x - top_left.x, bottom_left.y - top_left.y];
  const placements: CornerPlacement[] = [];
  for (const size of likely_sizes(bits, triple)) {
    const far = size - 3.5;
    for (const shift_across of CORNER_SHIFTS) {
      for (const shift_down of CORNER_SHIFTS) {
        const corner: Point = [
          top_left.x + (1 + shift_across) * ax + (1 + shift_down) * dx,
          top_left.y + (1 + shift_across) * ay + (1 + shift_down) * dy,
        ];
        const seen: Point[] = [[top_left.x, top_left.y], [top_right.x, top_right.y], corner, [bottom_left.x, bottom_left.y]];
        placements.push({ size, in_code: square_of(3.5, far), seen });
      }
    }
  }
  return first_decoded(bits, triple, placements);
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
export function alignment_near(bits: BitMatrix, guess: Point, right: Point, down: Point): Point | null {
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
    const found = first_decoded(bits, triple, [{ size, in_code, seen, placing }]);
    if (found) return found;
  }
  return null;
}

/** A QR code read from its own corners in one black and white picture (see read_qr_by_corners). */
export function read_cut_by_corners(bits: BitMatrix, triples = likely_corner_triples(corner_patterns(bits))): Result | null {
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
export function read_qr_by_corners(picture: LuminanceSource): Result {
  const found =
    read_binarized_by_corners(new LightAroundBinarizer(picture)) ?? read_binarized_by_corners(new GlobalHistogramBinarizer(picture));
  if (found) return found;
  throw new NotFoundException();
}

/** A QR code read from its own corners in the picture as BINARIZER cuts it; null when none is. */
export function read_binarized_by_corners(binarizer: Binarizer): Result | null {
  let bits: BitMatrix;
  try {
    bits = binarizer.getBlackMatrix();
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
    return null;
  }
  return read_cut_by_corners(bits);
}
