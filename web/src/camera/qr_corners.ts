// A QR code's corners: which finder-like patterns may be one code's three (triples weighed by
// shape and scale), where a third lies when the finder saw two, every finder-like place found
// along every row, and how many a frame shows (a crowded frame, a tipped code's corners).
import {
  BitArray,
  BitMatrix,
  type LuminanceSource,
  ResultPoint,
} from '@zxing/library/esm/index';
import FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import table from '../../../data/camera_reader.json';
import { AS_CORE, HALF_MODULE, LOOSE, finder_proportions } from './finder_runs';
import { type Gray } from './picture';
import { cut_by_light_around } from './made_pictures';

/** TRIPLE as the library orders a code's finder patterns: bottom left, top left, top right. */
export function ordered(triple: FinderPattern[]): FinderPattern[] {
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
export function other_triples(all: FinderPattern[], chosen: FinderPattern[]): FinderPattern[][] {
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

/** The most finder-like patterns one QR search may weigh, as the core's reader allows it. */
export const MOST_FINDER_PATTERNS_PER_SEARCH: number = table.mostFinderPatternsPerSearch;

/** A window of a picture: its left and top edges and its size, in pixels. */
export interface PictureWindow {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * A window around the few finder-like patterns of one size that a picture crowded with others
 * shows (a code held among look-alike squares of another size, turned or not), and how many
 * finder-like patterns it holds in all.
 */
export interface OddSizedCorners {
  window: PictureWindow;
  shown: number;
}

/**
 * The finder-like patterns a picture or its negative shows, each seen along two rows at least,
 * and whether they are all of them (COMPLETE) or the count stopped at its bound.
 */
export interface PatternsSeen {
  patterns: Corner[];
  complete: boolean;
}

/**
 * How many finder-like patterns the picture and its negative show (see corner_patterns), each
 * seen along two rows at least: a corner square of a code or a tile is crossed by rows through
 * the whole of its middle, while a camera's noise draws its chance ones along one row, by the
 * hundred in a noisy frame that holds one card. Counted to a bound, past which the frame is
 * crowded whatever more it shows; the patterns themselves are kept for the crowded frame's
 * windows (see read_crowded).
 */
export function finder_pattern_counts(picture: LuminanceSource): {
  plain: number;
  negative: number;
  plain_seen: PatternsSeen;
  negative_seen: PatternsSeen;
} {
  // The frame's own cut, which its first looks take too; turned to its negative below on a copy.
  const bits = cut_by_light_around(picture).getBlackMatrix().clone();
  const [width, height] = [bits.getWidth(), bits.getHeight()];
  const confirmed = (): PatternsSeen => {
    const all = corner_patterns(bits, COUNTED_FINDER_PATTERNS);
    return { patterns: all.filter((pattern) => pattern.rows >= 2), complete: all.length <= COUNTED_FINDER_PATTERNS };
  };
  const plain_seen = confirmed();
  bits.xor(every_pixel(width, height));
  const negative_seen = confirmed();
  return { plain: plain_seen.patterns.length, negative: negative_seen.patterns.length, plain_seen, negative_seen };
}

/** A picture of WIDTH × HEIGHT with every pixel set, for turning a cut to its negative; kept for the next frame of its size. */
let all_set: BitMatrix | null = null;
function every_pixel(width: number, height: number): BitMatrix {
  if (all_set?.getWidth() !== width || all_set.getHeight() !== height) {
    all_set = new BitMatrix(width, height);
    all_set.setRegion(0, 0, width, height);
  }
  return all_set;
}

/**
 * How many finder-like patterns (each seen along two rows at least, see finder_pattern_counts) the
 * window of CUT shows, or of its inverse when NEGATIVE, for a picture whose count stopped at its
 * bound; otherwise the patterns it showed are counted in each window (see read_crowded).
 */
export function finder_patterns_in_window(cut: BitMatrix, { left, top, width, height }: PictureWindow, negative: boolean): number {
  const bits = new BitMatrix(width, height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (cut.get(left + x, top + y) !== negative) bits.set(x, y);
    }
  }
  return corner_patterns(bits, COUNTED_FINDER_PATTERNS).filter((pattern) => pattern.rows >= 2).length;
}

/** The patterns of PATTERNS whose centres lie in WINDOW. */
export function patterns_in_window(patterns: Corner[], window: PictureWindow): number {
  return patterns.filter(
    (p) => p.x >= window.left && p.x < window.left + window.width && p.y >= window.top && p.y < window.top + window.height,
  ).length;
}

/** The most corner squares a dense code shows, its data drawing some by chance. */
const MOST_CORNERS_OF_DENSE_CODE: number = table.mostCornersOfDenseCode;

/**
 * Patterns whose modules differ by no more than this share of the larger are of one size: a
 * code's three corners, even one seen in perspective, and tiles of one size turned are; a card's
 * code among tiles of half its modules or less is not.
 */
const ODD_CORNERS_SIZE_SHARE: number = table.oddCornersSizeShare;
/** Three corners of one code: two sides from one corner, of one length within this share of the longer. */
const ODD_CORNERS_SIDE_SHARE: number = table.oddCornersSideShare;
/** ...at a right angle: the cosine between them at most this (about 15° off square). */
const ODD_CORNERS_MOST_COSINE: number = table.oddCornersMostCosine;
/** A code of this many modules a side at most: one of a card's (version 10, 57 modules) with room. */
const ODD_CORNERS_MOST_MODULES: number = table.oddCornersMostModules;
/** The corners' centres lie 3.5 modules inside the code, with four modules of quiet zone around it. */
const ODD_CORNERS_MARGIN_MODULES: number = table.oddCornersMarginModules;

/**
 * Where a crowd of PATTERNS (more than one search may weigh) holds three to a dense code's number
 * of one size that few others share: a window around them, large enough to hold the code however
 * it is turned. Among tiled squares the crowded windows hold a code of half a window at most, and
 * a card's larger code turned among them was read by none. Few windows, each costing a search of
 * its size, and together no more than the picture's pixels.
 */
export function odd_sized_corners(patterns: Corner[], width: number, height: number): OddSizedCorners[] {
  const windows: OddSizedCorners[] = [];
  if (patterns.length <= MOST_FINDER_PATTERNS_PER_SEARCH) return windows;
  const placed = new Array<boolean>(patterns.length).fill(false);
  let budget = width * height;
  for (let i = 0; i < patterns.length; i += 1) {
    if (placed[i]) continue;
    const group: number[] = [];
    for (let j = 0; j < patterns.length && group.length <= MOST_CORNERS_OF_DENSE_CODE; j += 1) {
      const larger = Math.max(patterns[i].module_size, patterns[j].module_size);
      if (Math.abs(patterns[i].module_size - patterns[j].module_size) <= ODD_CORNERS_SIZE_SHARE * larger) group.push(j);
    }
    if (group.length < 3 || group.length > MOST_CORNERS_OF_DENSE_CODE) continue;
    for (const k of group) placed[k] = true;
    // The three placed as a code's corners are, the farthest apart: two sides from one corner at a
    // right angle and of one length (within a quarter, as a code seen in perspective shows them).
    let corners: { x: number; y: number }[] | null = null;
    let longest = 0;
    let module = 0;
    for (const a of group) {
      for (const b of group) {
        for (const c of group) {
          if (a === b || a === c || b <= c) continue;
          const corner = patterns[a];
          const [bx, by] = [patterns[b].x - corner.x, patterns[b].y - corner.y];
          const [cx, cy] = [patterns[c].x - corner.x, patterns[c].y - corner.y];
          const [first, second] = [Math.hypot(bx, by), Math.hypot(cx, cy)];
          const longer = Math.max(first, second);
          if (longer <= longest || Math.abs(first - second) > ODD_CORNERS_SIDE_SHARE * longer) continue;
          if (Math.abs(bx * cx + by * cy) > ODD_CORNERS_MOST_COSINE * first * second) continue;
          corners = [corner, patterns[b], patterns[c], { x: corner.x + bx + cx, y: corner.y + by + cy }];
          module = Math.max(corner.module_size, patterns[b].module_size, patterns[c].module_size);
          longest = longer;
        }
      }
    }
    if (!corners) continue;
    if (longest > ODD_CORNERS_MOST_MODULES * module) continue;
    const xs = corners.map((corner) => corner.x);
    const ys = corners.map((corner) => corner.y);
    const [left, right, top, bottom] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    const half = Math.max(right - left, bottom - top) / 2 + ODD_CORNERS_MARGIN_MODULES * module;
    const [mid_x, mid_y] = [(left + right) / 2, (top + bottom) / 2];
    const window_left = Math.max(0, Math.floor(mid_x - half));
    const window_top = Math.max(0, Math.floor(mid_y - half));
    const window: PictureWindow = {
      left: window_left,
      top: window_top,
      width: Math.min(width, Math.ceil(mid_x + half)) - window_left,
      height: Math.min(height, Math.ceil(mid_y + half)) - window_top,
    };
    if (window.width <= 0 || window.height <= 0) continue;
    // Together no more than the picture's own pixels: a crowd of many sizes shows many such groups.
    const area = window.width * window.height;
    if (area > budget) break;
    budget -= area;
    windows.push({ window, shown: patterns_in_window(patterns, window) });
  }
  return windows;
}

/** The most finder-like patterns counted in one picture (see finder_pattern_counts). */
const COUNTED_FINDER_PATTERNS = 16 * MOST_FINDER_PATTERNS_PER_SEARCH;

/** At most this many corners for one QR code in view: a grained or textured surface shows them by the score. */
export const MOST_CODE_CORNERS: number = table.mostCornersOfOneCode;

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
export function evened_corner_count(evened: Gray): number {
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
  // A middle so long that the crossing's whole length is off EXPECTED by two fifths is no corner's
  // however the rest runs (a barcode's bar, walked along its length): stopped there.
  const too_long = (middle: number) => 5 * (middle - expected) >= 2 * expected;
  let i = 0;
  while (inside(i) && dark(i)) {
    runs[2] += 1;
    i -= 1;
    if (too_long(runs[2])) return null;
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
    if (too_long(runs[2])) return null;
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
export interface Corner {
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
  // A row's runs from its first dark one, and where each starts: at most one a pixel.
  const runs = new Int32Array(width);
  const starts = new Int32Array(width);
  const five = new Int32Array(5);
  const row = new BitArray(width);
  for (let y = 0; y < height; y += 1) {
    bits.getRow(y, row);
    const words = row.getBitArray();
    let count = 0;
    for (let x = 0; x < width; ) {
      const dark = (words[x >> 5] >>> (x & 31)) & 1;
      // The run's end found a word of pixels at a time: the first pixel after X the other way.
      let end = width;
      for (let at = x + 1, word = at >> 5; word < words.length; word += 1, at = word << 5) {
        const other = (dark ? ~words[word] : words[word]) & (-1 << (at & 31));
        if (other !== 0) {
          end = Math.min(width, (word << 5) + 31 - Math.clz32(other & -other));
          break;
        }
      }
      if (dark || count > 0) {
        runs[count] = end - x;
        starts[count] = x;
        count += 1;
      }
      x = end;
    }
    for (let i = 0; i + 5 <= count; i += 2) {
      for (let j = 0; j < 5; j += 1) five[j] = runs[i + j];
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

export function corner_distance_squared(a: Corner, b: Corner): number {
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
