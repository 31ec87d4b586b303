// The library's QR finder seen whole, and the walk along a finder pattern's rings to its sides:
// where the finder's choice of corners comes from, and the lines a code's edges are drawn along.
import { BarcodeFormat, type BitMatrix, DecodeHintType, type ResultPoint } from '@zxing/library/esm/index';
import FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import FinderPatternFinder from '@zxing/library/esm/core/qrcode/detector/FinderPatternFinder';
import table from '../../../data/camera_reader.json';

const FORMATS = [BarcodeFormat.QR_CODE, BarcodeFormat.CODE_128];

export const HINTS = new Map<DecodeHintType, unknown>([[DecodeHintType.POSSIBLE_FORMATS, FORMATS]]);

/** The QR finder searching every third row of the picture, however tall (see read_qr_every_third_row). */
export const EVERY_THIRD_ROW_HINTS = new Map<DecodeHintType, unknown>([...HINTS, [DecodeHintType.TRY_HARDER, true]]);

/**
 * Every finder pattern the library's finder sees, over the whole picture. The library ends its
 * scan as soon as three patterns of one size agree; a finder-like pattern inside a code's own
 * data (a few random card codes in a hundred have one, drawn at the same scale) then stands in
 * for the bottom-left corner, which lies further down and is never seen, and the same upright
 * card is missed in every frame.
 */
export class CandidateFinder extends FinderPatternFinder {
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
export function outer_edge(image: BitMatrix, x: number, y: number, dx: number, dy: number, limit: number): [number, number] | null {
  const ring = ring_along(image, x, y, dx, dy, limit);
  return ring === null ? null : [x + dx * ring[1], y + dy * ring[1]];
}

/** Where a ray from a finder pattern's centre along (DX, DY) crosses the middle of its dark ring. */
export function ring_middle(image: BitMatrix, x: number, y: number, dx: number, dy: number, limit: number): [number, number] | null {
  const ring = ring_along(image, x, y, dx, dy, limit);
  if (ring === null) return null;
  const middle = (ring[0] + ring[1]) / 2;
  return [x + dx * middle, y + dy * middle];
}

/** The line nearest POINTS (least squares across it), refitted without those a module or more off it. */
export function fitted_line(points: [number, number][], module_size: number): Line | null {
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
export function line_through(a: [number, number], b: [number, number]): Line {
  const length = Math.hypot(b[0] - a[0], b[1] - a[1]);
  return { x: a[0], y: a[1], dx: (b[0] - a[0]) / length, dy: (b[1] - a[1]) / length };
}

export function crossing(a: Line, b: Line): [number, number] | null {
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
export function side_points(
  image: BitMatrix,
  pattern: ResultPoint,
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

/**
 * The outer corners (top left, top right, bottom right, bottom left) of the code whose finder
 * patterns are BOTTOM_LEFT, TOP_LEFT and TOP_RIGHT, where lines fitted to the patterns' outer
 * sides cross: the code's top edge runs along the top sides of two of them, its left edge along
 * the left sides of two, its right and bottom edges along one side each. Null when a side is not
 * seen, or two edges do not cross.
 */
export function outer_corners(
  image: BitMatrix,
  [bottom_left, top_left, top_right]: ResultPoint[],
  module_size: number,
): [number, number][] | null {
  const unit = (from: ResultPoint, to: ResultPoint): [number, number] => {
    const length = Math.hypot(to.getX() - from.getX(), to.getY() - from.getY());
    return [(to.getX() - from.getX()) / length, (to.getY() - from.getY()) / length];
  };
  const right = unit(top_left, top_right);
  const down = unit(top_left, bottom_left);
  const [left, up]: [number, number][] = [[-right[0], -right[1]], [-down[0], -down[1]]];
  const side = (pattern: ResultPoint, along: [number, number], across: [number, number]) =>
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
  if (sides.some((points) => points.length < SIDE_RAYS - 3)) return null;
  const top = fitted_line([...sides[0], ...sides[1]], module_size);
  const left_edge = fitted_line([...sides[2], ...sides[3]], module_size);
  const right_edge = fitted_line(sides[4], module_size);
  const bottom = fitted_line(sides[5], module_size);
  if (!top || !left_edge || !right_edge || !bottom) return null;
  const corners = [crossing(top, left_edge), crossing(top, right_edge), crossing(bottom, right_edge), crossing(bottom, left_edge)];
  return corners.some((corner) => corner === null) ? null : (corners as [number, number][]);
}
