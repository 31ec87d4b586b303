// Picture work for the reader: grey pictures turned, halved, quarter-turned and stretched back;
// the direction their edges lead; the light on them, to even it out; and a barcode's picture made
// level with its rows averaged along the bars.
import table from '../../../data/camera_reader.json';
import { PerspectiveTransform } from '@zxing/library/esm/index';

/** A grey picture, one byte a pixel. */
export interface Gray {
  pixels: Uint8ClampedArray;
  width: number;
  height: number;
}

/** The width of the bins in which the edges' directions are counted, in degrees. */
export const EDGE_BIN_DEGREES: number = table.edgeBinDegrees;

/**
 * The direction across the edges that lead a picture, how far it stands out from the rest, and how
 * much of the picture's edge energy lies in lines, where most of it does, and at right angles to
 * that: the share in blocks of LINED_BLOCK_SIDE pixels whose edges run one way (a structure
 * tensor's anisotropy of LINED_BLOCK_ANISOTROPY or more) within LINED_DEGREES of the direction
 * that holds the most, and of the direction across it.
 */
export interface EdgeDirection {
  /** In degrees from the horizontal, in [0, 180). */
  degrees: number;
  /** The share of all edge strength within a bin either side of the peak (6° in all). */
  share: number;
  lined: number;
  lined_across: number;
}

/**
 * A barcode's bars are lines: in the blocks across them its edges all run one way. Fine grain,
 * noise or a sensor's speckle drawn on the pixel grid puts its strength at the level, the upright
 * and the diagonals, and can lead a frame by the share alone, but its edges run every way within
 * any block: it has none lined.
 */
const LINED_BLOCK_SIDE: number = table.linedBlockSide;
const LINED_BLOCK_ANISOTROPY: number = table.linedBlockAnisotropy;
const LINED_DEGREES: number = table.linedDegrees;
/**
 * The share of lined edge energy a frame needs to hold a barcode: the shared photographs'
 * barcodes put from 0.2 to 0.9 there, noise and sensor speckle nothing, QR codes about 0.1 or less.
 */
export const LINED_EDGE_SHARE: number = table.linedEdgeShare;
/**
 * How many times the lines at right angles a barcode's lines outweigh: bars run one way, while
 * squares tiled over a frame, a grid or a sheet of QR codes draw lines both ways alike.
 */
const LINED_ALONG_OVER_ACROSS: number = table.linedAlongOverAcross;

/**
 * The direction across the edges that lead the picture: a barcode's many parallel edges outweigh
 * the card's outline and its printed text. Every second pixel of every second row is enough for
 * the peak. Measured as the core's reader measures it, so both take the same turned looks.
 */
export function leading_edge_direction({ pixels, width, height }: Gray): EdgeDirection {
  const BIN_DEGREES = EDGE_BIN_DEGREES;
  const bins = new Float64Array(180 / BIN_DEGREES);
  let total = 0;
  // Each block's edges summed as a structure tensor (the squares and the product of the two
  // differences): its direction, and how far its edges run that one way (the tensor's anisotropy,
  // which over its trace is 1 for edges all one way and 0 for edges every way).
  const blocks_across = Math.ceil(width / LINED_BLOCK_SIDE);
  const tensors = new Float64Array(3 * blocks_across);
  const blocks: { degrees: number; aligned: number; energy: number }[] = [];
  const close_blocks = () => {
    for (let b = 0; b < blocks_across; b += 1) {
      const [xx, yy, xy] = [tensors[3 * b], tensors[3 * b + 1], tensors[3 * b + 2]];
      if (xx + yy > 0) {
        let degrees = (Math.atan2(2 * xy, xx - yy) * 90) / Math.PI;
        if (degrees < 0) degrees += 180;
        blocks.push({ degrees, aligned: Math.sqrt((xx - yy) * (xx - yy) + 4 * xy * xy), energy: xx + yy });
      }
    }
    tensors.fill(0);
  };
  for (let y = 1; y + 1 < height; y += 2) {
    if (y % LINED_BLOCK_SIDE === 1 && y > 1) close_blocks();
    for (let x = 1; x + 1 < width; x += 2) {
      const across = pixels[y * width + x + 1] - pixels[y * width + x - 1];
      const down = pixels[(y + 1) * width + x] - pixels[(y - 1) * width + x];
      // Sensor noise, not an edge: a strength under 24, told without the root for most pixels.
      if (across * across + down * down < 576) continue;
      const strength = Math.hypot(across, down);
      let degrees = (Math.atan2(down, across) * 180) / Math.PI;
      if (degrees < 0) degrees += 180;
      bins[Math.floor(degrees / BIN_DEGREES) % bins.length] += strength;
      total += strength;
      const block = 3 * Math.floor(x / LINED_BLOCK_SIDE);
      tensors[block] += across * across;
      tensors[block + 1] += down * down;
      tensors[block + 2] += across * down;
    }
  }
  close_blocks();
  let peak = 0;
  let best = -1;
  for (let i = 0; i < bins.length; i += 1) {
    const around = bins[(i + bins.length - 1) % bins.length] + 2 * bins[i] + bins[(i + 1) % bins.length];
    if (around > best) {
      best = around;
      peak = i;
    }
  }
  const near = bins[(peak + bins.length - 1) % bins.length] + bins[peak] + bins[(peak + 1) % bins.length];
  const degrees = (peak + 0.5) * BIN_DEGREES;
  // The lines are measured where most of them lie, not at the leading direction: differences
  // across the pixel grid pull the direction of sharp edges towards the level and the upright (bars
  // turned 15° lead at about 1°), while a block's tensor, summing both differences, keeps it.
  // Lined blocks' energy is counted by whole degree, then over LINED_DEGREES either side of each.
  const lined_at = new Float64Array(180);
  let energy = 0;
  for (const block of blocks) {
    energy += block.energy;
    if (block.aligned < LINED_BLOCK_ANISOTROPY * block.energy) continue;
    lined_at[Math.min(Math.floor(block.degrees), lined_at.length - 1)] += block.energy;
  }
  const reach = Math.round(LINED_DEGREES);
  const lined_around = new Float64Array(lined_at.length);
  for (let at = 0; at < lined_at.length; at += 1) {
    for (let step = 0; step <= 2 * reach; step += 1) {
      lined_around[at] += lined_at[(at + lined_at.length + step - reach) % lined_at.length];
    }
  }
  let most = 0;
  for (let at = 1; at < lined_around.length; at += 1) if (lined_around[at] > lined_around[most]) most = at;
  const lined = lined_around[most];
  const lined_across = lined_around[(most + lined_at.length / 2) % lined_at.length];
  if (total <= 0 || energy <= 0) return { degrees, share: 0, lined: 0, lined_across: 0 };
  const found = { degrees, share: near / total, lined: lined / energy, lined_across: lined_across / energy };
  // Thin bars turned a little (a card held 10° off level) lead at the level by that same pull, and
  // bars turned 20° to 30° lead towards the diagonal: no look turns them level. Where the lines
  // lie more than GRID_PULL_DEGREES (and no more than GRID_PULL_MOST_DEGREES) from the leading
  // direction, they are turned by the lines: the mean direction of the lined energy within
  // LINED_DEGREES of where most of it lies. The core's reader measures it by the same rule.
  let [weight, offset] = [0, 0];
  for (let step = -reach; step <= reach; step += 1) {
    const at = lined_at[(most + step + lined_at.length) % lined_at.length];
    weight += at;
    offset += at * step;
  }
  const lines_at = (most + 0.5 + offset / weight + lined_at.length) % lined_at.length;
  const pulled = apart(lines_at, degrees);
  if (lies_in_lines(found) && pulled > GRID_PULL_DEGREES && pulled <= GRID_PULL_MOST_DEGREES) {
    found.degrees = lines_at;
  }
  return found;
}

/**
 * How far the lines' direction may lie from the leading one and leave it standing: the turned
 * looks try a bin (EDGE_BIN_DEGREES) either side of it, and a level picture within 4° is not
 * turned at all.
 */
const GRID_PULL_DEGREES: number = table.gridPullDegrees;
/**
 * The farthest the grid pulls a direction: towards the nearest of the level, the upright and the
 * diagonals, half the 45° between them. Lines farther from the leading edges than that are other
 * lines (a QR code's modules', across its leading edges), not the same edges pulled.
 */
const GRID_PULL_MOST_DEGREES: number = table.gridPullMostDegrees;

function apart(one: number, other: number): number {
  const by = Math.abs(one - other) % 180;
  return Math.min(by, 180 - by);
}

function lies_in_lines(direction: EdgeDirection): boolean {
  return direction.lined >= LINED_EDGE_SHARE && direction.lined >= LINED_ALONG_OVER_ACROSS * direction.lined_across;
}

/**
 * How far edges lead a picture as a barcode's bars do: their share (see EdgeDirection) when they
 * lie in lines there and in lines that run one way, and none otherwise. Fine grain or noise on the
 * pixel grid, or squares tiled over a frame, lead it by the share alone, and each look at a
 * barcode turned level costs a few frames' work. The core's reader gates its looks by the same rule.
 */
export function bars_share(direction: EdgeDirection): number {
  return lies_in_lines(direction) ? direction.share : 0;
}

/**
 * The picture turned so that a line at DEGREES from the horizontal lies level, in a picture large
 * enough to hold all of it; the corners outside the picture are mid-grey.
 */
export function turned_level(picture: Gray, degrees: number): Gray {
  const radians = (degrees * Math.PI) / 180;
  const cosine = Math.cos(radians);
  const sine = Math.sin(radians);
  const width = Math.ceil(Math.abs(picture.width * cosine) + Math.abs(picture.height * sine));
  const height = Math.ceil(Math.abs(picture.width * sine) + Math.abs(picture.height * cosine));
  const pixels = new Uint8ClampedArray(width * height).fill(128);
  const centre_x = picture.width / 2;
  const centre_y = picture.height / 2;
  const source = picture.pixels;
  for (let y = 0; y < height; y += 1) {
    const from_y = y + 0.5 - height / 2;
    for (let x = 0; x < width; x += 1) {
      const from_x = x + 0.5 - width / 2;
      const source_x = centre_x + from_x * cosine - from_y * sine - 0.5;
      const source_y = centre_y + from_x * sine + from_y * cosine - 0.5;
      const left = Math.floor(source_x);
      const top = Math.floor(source_y);
      if (left < 0 || top < 0 || left + 1 >= picture.width || top + 1 >= picture.height) continue;
      const across = source_x - left;
      const down = source_y - top;
      const at = top * picture.width + left;
      pixels[y * width + x] =
        (source[at] * (1 - across) + source[at + 1] * across) * (1 - down) +
        (source[at + picture.width] * (1 - across) + source[at + picture.width + 1] * across) * down +
        0.5;
    }
  }
  return { pixels, width, height };
}

/** The light falling on a picture: the mean brightness of 8 × 8 cells, blurred far wider than a bar. */
export class Light {
  static readonly CELL = 8;
  readonly width: number;
  readonly height: number;
  readonly cells: Float32Array;

  constructor({ pixels, width, height }: { pixels: ArrayLike<number>; width: number; height: number }) {
    const CELL = Light.CELL;
    this.width = Math.ceil(width / CELL);
    this.height = Math.ceil(height / CELL);
    const cells = new Float32Array(this.width * this.height);
    // A cell's sum is a whole number under 2^24, exact however its pixels are added up.
    for (let y = 0; y < height; y += 1) {
      const row = Math.floor(y / CELL) * this.width;
      for (let cell = 0, x = 0, at = y * width; cell < this.width; cell += 1) {
        let sum = 0;
        for (const end = Math.min(x + CELL, width); x < end; x += 1, at += 1) sum += pixels[at];
        cells[row + cell] += sum;
      }
    }
    for (let i = 0; i < cells.length; i += 1) {
      const [across, down] = [i % this.width, Math.floor(i / this.width)];
      cells[i] /= Math.min(CELL, width - across * CELL) * Math.min(CELL, height - down * CELL);
    }
    const sigma = Math.max(4, Math.max(width, height) / 40) / CELL;
    this.cells = blur_grid(blur_grid(cells, this.width, this.height, sigma, true), this.width, this.height, sigma, false);
  }

  /** The light at pixel (X, Y). Asked for each pixel of a frame: written without a closure or an array made per call. */
  at(x: number, y: number): number {
    const across = cell_place(x, this.width);
    const down = cell_place(y, this.height);
    const left = Math.floor(across);
    const top = Math.floor(down);
    const right = Math.min(left + 1, this.width - 1);
    const bottom = Math.min(top + 1, this.height - 1);
    const beyond = across - left;
    const below = down - top;
    const { cells, width } = this;
    return (
      (cells[top * width + left] * (1 - beyond) + cells[top * width + right] * beyond) * (1 - below) +
      (cells[bottom * width + left] * (1 - beyond) + cells[bottom * width + right] * beyond) * below
    );
  }
}

/** Where PIXEL lies among CELLS cells of Light.CELL pixels, in cells from the first's middle, within them. */
function cell_place(pixel: number, cells: number): number {
  return Math.min(Math.max((pixel + 0.5) / Light.CELL - 0.5, 0), cells - 1);
}

/** A Gaussian blur along one direction of a grid of values, the edges repeated outwards. */
function blur_grid(grid: Float32Array, width: number, height: number, sigma: number, along_rows: boolean): Float32Array {
  const radius = Math.ceil(3 * sigma);
  const weights = Array.from({ length: 2 * radius + 1 }, (_, i) => Math.exp(-((i - radius) ** 2) / (2 * sigma * sigma)));
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  const out = new Float32Array(grid.length);
  const [lines, length, step] = along_rows ? [height, width, 1] : [width, height, width];
  // Each line with its ends repeated outwards by the blur's reach, so that no tap is clamped.
  const taps = Float64Array.from(weights);
  const padded = new Float64Array(length + 2 * radius);
  for (let line = 0; line < lines; line += 1) {
    const start = along_rows ? line * width : line;
    for (let i = 0; i < padded.length; i += 1) padded[i] = grid[start + Math.min(Math.max(i - radius, 0), length - 1) * step];
    for (let at = 0; at < length; at += 1) {
      let sum = 0;
      for (let i = 0; i <= 2 * radius; i += 1) sum += taps[i] * padded[at + i];
      out[start + at * step] = sum / total;
    }
  }
  return out;
}

/**
 * A barcode's bars as a camera sees them: under two pixels a bar, noisy where the light is dim.
 * The reader measures each row's bars in whole pixels, so the rows are widened (up to twice, a
 * cubic curve through the nearest columns keeping the edges sharp), each column averaged over
 * nine rows along the bars of a level barcode, and the light evened out. Made at once plain and
 * inverted, for a card printed light on dark.
 */
export function level_barcode_pictures(picture: Gray): [Gray, Gray] {
  const ROWS = 9;
  const { pixels, width: frame_width, height } = picture;
  const factor = Math.min(Math.max(1280 / Math.max(frame_width, height), 1), 2);
  const width = Math.round(frame_width * factor);
  const light = new Light(picture);
  const out = new Uint8ClampedArray(width * height);
  const inverted_out = new Uint8ClampedArray(width * height);
  const sums = new Float32Array(frame_width);
  const taps = new Int32Array(4 * width);
  const weights = new Float32Array(4 * width);
  // A column that falls on a frame's column takes it as it is: its curve's weights are 0, 1, 0, 0.
  const on_column = new Uint8Array(width);
  for (let x = 0; x < width; x += 1) {
    const source = (x + 0.5) / factor - 0.5;
    const base = Math.floor(source);
    const t = source - base;
    on_column[x] = t === 0 ? 1 : 0;
    weights.set([((-t + 2) * t - 1) * t / 2, ((3 * t - 5) * t * t + 2) / 2, ((-3 * t + 4) * t + 1) * t / 2, ((t - 1) * t * t) / 2], 4 * x);
    for (let i = 0; i < 4; i += 1) taps[4 * x + i] = Math.min(Math.max(base - 1 + i, 0), frame_width - 1);
  }
  const add_row = (y: number, sign: number) => {
    for (let x = 0; x < frame_width; x += 1) sums[x] += sign * pixels[y * frame_width + x];
  };
  let first = 0;
  let last = -1;
  // Light.at for every pixel, its cells and blend along the columns found once for all rows.
  const lefts = new Int32Array(width);
  const rights = new Int32Array(width);
  const beyonds = new Float64Array(width);
  for (let x = 0; x < width; x += 1) {
    const across = cell_place((x + 0.5) / factor - 0.5, light.width);
    lefts[x] = Math.floor(across);
    rights[x] = Math.min(lefts[x] + 1, light.width - 1);
    beyonds[x] = across - lefts[x];
  }
  const cells = light.cells;
  // The light blended along the two rows of cells either side of a row, the same for the rows
  // between them: blended again down each column per row.
  const light_above = new Float64Array(width);
  const light_below = new Float64Array(width);
  let blended = -1;
  for (let y = 0; y < height; y += 1) {
    while (last < Math.min(height - 1, y + (ROWS >> 1))) add_row((last += 1), 1);
    while (first < y - (ROWS >> 1)) add_row(first++, -1);
    const count = last - first + 1;
    const down = cell_place(y, light.height);
    const top = Math.floor(down) * light.width;
    const bottom = Math.min(Math.floor(down) + 1, light.height - 1) * light.width;
    const below = down - Math.floor(down);
    if (top !== blended) {
      for (let x = 0; x < width; x += 1) {
        const [left, right, beyond] = [lefts[x], rights[x], beyonds[x]];
        light_above[x] = cells[top + left] * (1 - beyond) + cells[top + right] * beyond;
        light_below[x] = cells[bottom + left] * (1 - beyond) + cells[bottom + right] * beyond;
      }
      blended = top;
    }
    for (let x = 0; x < width; x += 1) {
      let level = 0;
      if (on_column[x] === 1) level = sums[taps[4 * x + 1]];
      else for (let i = 0; i < 4; i += 1) level += weights[4 * x + i] * sums[taps[4 * x + i]];
      level /= count;
      const lit = light_above[x] * (1 - below) + light_below[x] * below;
      out[y * width + x] = (level / (lit + 1)) * 128 + 0.5;
      // The light on the inverted picture is the inverse of this light, as both are means.
      inverted_out[y * width + x] = ((255 - level) / (256 - lit)) * 128 + 0.5;
    }
  }
  return [
    { pixels: out, width, height },
    { pixels: inverted_out, width, height },
  ];
}


/**
 * The picture at half its size, each pixel the mean of four. A code filling a small frame has
 * modules and bars many pixels wide, drawn with soft edges and sensor noise; at half size the
 * noise is averaged away and the edges are sharper.
 */
export function half_size({ pixels, width, height }: { pixels: ArrayLike<number>; width: number; height: number }): Gray {
  const [half_width, half_height] = [width >> 1, height >> 1];
  const out = new Uint8ClampedArray(half_width * half_height);
  for (let y = 0; y < half_height; y += 1) {
    const top = 2 * y * width;
    const bottom = top + width;
    for (let x = 0; x < half_width; x += 1) {
      const left = 2 * x;
      out[y * half_width + x] = (pixels[top + left] + pixels[top + left + 1] + pixels[bottom + left] + pixels[bottom + left + 1] + 2) >> 2;
    }
  }
  return { pixels: out, width: half_width, height: half_height };
}

/** The pixels of the picture that holds PICTURE turned by DEGREES. */
export function turned_size(picture: Gray, degrees: number): number {
  const radians = (degrees * Math.PI) / 180;
  const [cosine, sine] = [Math.abs(Math.cos(radians)), Math.abs(Math.sin(radians))];
  return Math.ceil(picture.width * cosine + picture.height * sine) * Math.ceil(picture.width * sine + picture.height * cosine);
}

/** The picture turned a quarter clockwise. */
export function quarter_turn({ pixels, width, height }: Gray): Gray {
  const turned = new Uint8ClampedArray(pixels.length);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) turned[x * height + (height - 1 - y)] = pixels[y * width + x];
  }
  return { pixels: turned, width: height, height: width };
}

/**
 * The picture as a card tipped towards or away from the camera would be seen square on: NARROW is
 * the side (0 top, 1 right, 2 bottom, 3 left) drawn narrower than its opposite side, by NARROWING
 * of the picture at each of its ends, and the picture stretches it back. The reader allows for a
 * little perspective itself, so two sizes of tip cover a card tipped a little and one tipped far.
 */
export function tipped_back(picture: Gray, narrow: number, narrowing: number): Gray {
  const { width: w, height: h } = picture;
  // Where the corners of the new picture (top left, top right, bottom right, bottom left) lie.
  const quad = [[0, 0], [w, 0], [w, h], [0, h]];
  if (narrow === 0) [quad[0][0], quad[1][0]] = [narrowing * w, w - narrowing * w];
  else if (narrow === 1) [quad[1][1], quad[2][1]] = [narrowing * h, h - narrowing * h];
  else if (narrow === 2) [quad[3][0], quad[2][0]] = [narrowing * w, w - narrowing * w];
  else [quad[0][1], quad[3][1]] = [narrowing * h, h - narrowing * h];
  const transform = PerspectiveTransform.quadrilateralToQuadrilateral(
    0, 0, w, 0, w, h, 0, h,
    quad[0][0], quad[0][1], quad[1][0], quad[1][1], quad[2][0], quad[2][1], quad[3][0], quad[3][1],
  );
  const pixels = new Uint8ClampedArray(w * h).fill(128);
  const source = picture.pixels;
  // The library's map taken point by point as its transformPoints takes them, each place kept to
  // single precision as its array of points keeps it, without the array.
  const { a11, a12, a13, a21, a22, a23, a31, a32, a33 } = transform as unknown as Record<`a${1 | 2 | 3}${1 | 2 | 3}`, number>;
  for (let y = 0; y < h; y += 1) {
    const down_y = y + 0.5;
    const [x_by_y, y_by_y, d_by_y] = [a21 * down_y, a22 * down_y, a23 * down_y];
    for (let x = 0; x < w; x += 1) {
      const across_x = x + 0.5;
      const denominator = a13 * across_x + d_by_y + a33;
      const source_x = Math.fround((a11 * across_x + x_by_y + a31) / denominator) - 0.5;
      const source_y = Math.fround((a12 * across_x + y_by_y + a32) / denominator) - 0.5;
      const left = Math.floor(source_x);
      const top = Math.floor(source_y);
      if (left < 0 || top < 0 || left + 1 >= w || top + 1 >= h) continue;
      const across = source_x - left;
      const down = source_y - top;
      const at = top * w + left;
      pixels[y * w + x] =
        (source[at] * (1 - across) + source[at + 1] * across) * (1 - down) +
        (source[at + w] * (1 - across) + source[at + w + 1] * across) * down +
        0.5;
    }
  }
  return { pixels, width: w, height: h };
}
