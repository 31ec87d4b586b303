// Pictures made from a frame for a look: its light evened out, twice its size, and how far a
// tipped card is stretched back.
import {
  type Binarizer,
  BitMatrix,
  GlobalHistogramBinarizer,
  HybridBinarizer,
  type LuminanceSource,
  RGBLuminanceSource,
} from '@zxing/library/esm/index';
import table from '../../../data/camera_reader.json';
import {
  bars_share,
  type EdgeDirection,
  type Gray,
  Light,
  leading_edge_direction,
  level_barcode_pictures,
  quarter_turn,
  tipped_back,
  turned_level,
} from './picture';

/**
 * The pictures made from the frame being read, by the picture each was made from and how: several
 * looks take the same ones (the frame at twice its size; either stretched back as a tipped card is
 * seen square on, cut by each binarizer in turn), and each is made once a frame. The next frame's
 * read forgets them (see new_frame_pictures).
 */
let made = new WeakMap<LuminanceSource, Map<string, unknown>>();

/** Forgets the pictures made for the frame read before. */
export function new_frame_pictures(): void {
  made = new WeakMap();
  cuts = new WeakMap();
}

/**
 * The black and white pictures cut from the pictures being read, by the pixels each was cut from,
 * its size and how: the frame is cut by the light around each pixel for its count of corner
 * squares, its first look and its corners' look, and a picture stretched back for a tipped card
 * by the look at twice the size and by the last tipped look. The next frame's read forgets them.
 */
let cuts = new WeakMap<ArrayLike<number>, Map<string, BitMatrix>>();

/** SOURCE cut by CUT, once a frame for its pixels, its size and HOW. Nothing that reads a cut changes it. */
function cut_once(source: LuminanceSource, how: string, cut: () => BitMatrix): BitMatrix {
  // Only a picture that holds its pixels whole hands over the same pixels each time it is asked.
  if (!(source instanceof RGBLuminanceSource)) return cut();
  const pixels = source.getMatrix();
  let by_how = cuts.get(pixels);
  if (!by_how) cuts.set(pixels, (by_how = new Map()));
  const key = `${how} ${source.getWidth()} ${source.getHeight()}`;
  let bits = by_how.get(key);
  if (!bits) by_how.set(key, (bits = cut()));
  return bits;
}

/** The sides of the blocks the cut by the light around each pixel weighs the light in, and the least contrast in one. */
const BLOCK = 8;
const LEAST_BLOCK_CONTRAST = 24;

/**
 * PIXELS (WIDTH × HEIGHT, each side at least five blocks) cut by the light around each pixel
 * exactly as the library's HybridBinarizer cuts them, pixel for pixel: each block's black point,
 * a low-contrast block's taken from the blocks above and before it, and each pixel dark at or
 * below the mean black point of the five by five blocks around its own. The library sets each
 * dark pixel through a call and works its sums out block by block through arrays of arrays; a
 * frame's cut is taken by nearly every look, several times for the pictures made from it, and
 * cost the page more than any other one step on ordinary frames.
 */
function cut_pixels_by_light_around(pixels: ArrayLike<number>, width: number, height: number): BitMatrix {
  const across = Math.ceil(width / BLOCK);
  const down = Math.ceil(height / BLOCK);
  const last_left = width - BLOCK;
  const last_top = height - BLOCK;
  // Whole numbers, as the library keeps them.
  const black = new Int32Array(across * down);
  // Each block's darkest and lightest pixel: a block wholly on one side of its threshold is set or left whole.
  const darkest = new Uint8Array(across * down);
  const lightest = new Uint8Array(across * down);
  for (let by = 0; by < down; by += 1) {
    const top = Math.min(by * BLOCK, last_top);
    for (let bx = 0; bx < across; bx += 1) {
      const left = Math.min(bx * BLOCK, last_left);
      let sum = 0;
      let least = 255;
      let most = 0;
      for (let at = top * width + left, end = at + BLOCK * width; at < end; at += width) {
        for (let x = at; x < at + BLOCK; x += 1) {
          const pixel = pixels[x] & 0xff;
          sum += pixel;
          if (pixel < least) least = pixel;
          if (pixel > most) most = pixel;
        }
      }
      let point = sum >> 6;
      if (most - least <= LEAST_BLOCK_CONTRAST) {
        point = least / 2;
        if (by > 0 && bx > 0) {
          const around = (black[(by - 1) * across + bx] + 2 * black[by * across + bx - 1] + black[(by - 1) * across + bx - 1]) / 4;
          if (least < around) point = around;
        }
      }
      black[by * across + bx] = point;
      darkest[by * across + bx] = least;
      lightest[by * across + bx] = most;
    }
  }
  const row_words = (width + 31) >> 5;
  const bits = new Int32Array(row_words * height);
  for (let by = 0; by < down; by += 1) {
    const top = Math.min(by * BLOCK, last_top);
    const middle_row = by < 2 ? 2 : by > down - 3 ? down - 3 : by;
    for (let bx = 0; bx < across; bx += 1) {
      const left = Math.min(bx * BLOCK, last_left);
      const middle = bx < 2 ? 2 : bx > across - 3 ? across - 3 : bx;
      let sum = 0;
      for (let row = (middle_row - 2) * across + middle, end = row + 5 * across; row < end; row += across) {
        sum += black[row - 2] + black[row - 1] + black[row] + black[row + 1] + black[row + 2];
      }
      const threshold = sum / 25;
      if (darkest[by * across + bx] > threshold) continue;
      const whole = lightest[by * across + bx] <= threshold;
      // A block's eight pixels lie in one word, or two when the last block overlaps the one before.
      const word = left >> 5;
      const shift = left & 31;
      for (let y = top, at = top * width + left; y < top + BLOCK; y += 1, at += width) {
        let dark = whole ? 0xff : 0;
        if (!whole) for (let x = 0; x < BLOCK; x += 1) if ((pixels[at + x] & 0xff) <= threshold) dark |= 1 << x;
        if (dark === 0) continue;
        const words = y * row_words + word;
        bits[words] |= dark << shift;
        if (shift > 32 - BLOCK) bits[words + 1] |= dark >>> (32 - shift);
      }
    }
  }
  return new BitMatrix(width, height, row_words, bits);
}

/**
 * The library's cut by the light around each pixel (HybridBinarizer), made as the library makes
 * it (see cut_pixels_by_light_around); a picture too small for five blocks each way is cut by
 * the library's one threshold, as the library cuts it.
 */
export class LightAroundBinarizer extends HybridBinarizer {
  private cut: BitMatrix | null = null;

  override getBlackMatrix(): BitMatrix {
    if (this.cut) return this.cut;
    const source = this.getLuminanceSource();
    const [width, height] = [source.getWidth(), source.getHeight()];
    if (width < 5 * BLOCK || height < 5 * BLOCK) return (this.cut = super.getBlackMatrix());
    return (this.cut = cut_pixels_by_light_around(source.getMatrix(), width, height));
  }

  override createBinarizer(source: LuminanceSource): Binarizer {
    return new LightAroundBinarizer(source);
  }
}

/** The library's cut by the light around each pixel, made once a frame for the same pixels (see cut_once). */
class CutByLightAround extends LightAroundBinarizer {
  override getBlackMatrix(): BitMatrix {
    return cut_once(this.getLuminanceSource(), 'by the light around', () => super.getBlackMatrix());
  }

  override createBinarizer(source: LuminanceSource): Binarizer {
    return new CutByLightAround(source);
  }
}

/** The library's cut by one threshold, made once a frame for the same pixels (see cut_once). */
class CutByOneThreshold extends GlobalHistogramBinarizer {
  override getBlackMatrix(): BitMatrix {
    return cut_once(this.getLuminanceSource(), 'by one threshold', () => super.getBlackMatrix());
  }

  override createBinarizer(source: LuminanceSource): Binarizer {
    return new CutByOneThreshold(source);
  }
}

/** SOURCE cut as HybridBinarizer cuts it, each picture once a frame. */
export function cut_by_light_around(source: LuminanceSource): Binarizer {
  return new CutByLightAround(source);
}

/** SOURCE cut as GlobalHistogramBinarizer cuts it, each picture once a frame. */
export function cut_by_one_threshold(source: LuminanceSource): Binarizer {
  return new CutByOneThreshold(source);
}

/** The picture MAKE makes from FROM, made once a frame for each HOW. */
function made_once<T>(from: LuminanceSource, how: string, make: () => T): T {
  let pictures = made.get(from);
  if (!pictures) made.set(from, (pictures = new Map()));
  if (!pictures.has(how)) pictures.set(how, make());
  return pictures.get(how) as T;
}

/**
 * The picture with each pixel divided by the light on it (see Light); with AS_CORE each level
 * rounded as the core's reader rounds it (see double_size).
 */
export function evened_light(picture: LuminanceSource, as_core = false): Gray {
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
 * The largest side of a frame looked at twice its size: at most four times its pixels, which is
 * no more than an ordinary camera frame's.
 */
export const LARGEST_SIDE_DOUBLED: number = table.largestSideDoubled;

/**
 * The picture at twice its size, each new pixel blended from the four old ones nearest it. In a
 * small frame a QR code's modules are a pixel or two wide, too few for the finder once the code is
 * turned or tipped: each corner square's rings blur into one. At twice the size they part again.
 * With AS_CORE each level is rounded as the core's reader rounds it, half up: the look that reads
 * a code from its own corners finds the core's modules only in the core's pixels.
 */
export function double_size(picture: LuminanceSource, as_core = false): LuminanceSource {
  return made_once(picture, as_core ? 'doubled as the core rounds' : 'doubled', () => doubled(picture, as_core));
}

function doubled(picture: LuminanceSource, as_core: boolean): LuminanceSource {
  const source = picture.getMatrix();
  const [width, height] = [picture.getWidth(), picture.getHeight()];
  const pixels = new Uint8ClampedArray(4 * width * height);
  const place = (at: number, size: number) => Math.min(Math.max((at + 0.5) / 2 - 0.5, 0), size - 1);
  // Each new column's two old ones and its blend, found once for all rows.
  const lefts = new Int32Array(2 * width);
  const rights = new Int32Array(2 * width);
  const acrosses = new Float64Array(2 * width);
  for (let x = 0; x < 2 * width; x += 1) {
    const from_x = place(x, width);
    lefts[x] = Math.floor(from_x);
    rights[x] = Math.min(lefts[x] + 1, width - 1);
    acrosses[x] = from_x - lefts[x];
  }
  for (let y = 0; y < 2 * height; y += 1) {
    const from_y = place(y, height);
    const top = Math.floor(from_y) * width;
    const bottom = Math.min(Math.floor(from_y) + 1, height - 1) * width;
    const down = from_y - Math.floor(from_y);
    for (let x = 0, at = y * 2 * width; x < 2 * width; x += 1, at += 1) {
      const left = lefts[x];
      const right = rights[x];
      const across = acrosses[x];
      const level =
        (source[top + left] * (1 - across) + source[top + right] * across) * (1 - down) +
        (source[bottom + left] * (1 - across) + source[bottom + right] * across) * down +
        0.5;
      pixels[at] = as_core ? Math.floor(level) : level;
    }
  }
  return new RGBLuminanceSource(pixels, 2 * width, 2 * height);
}

/** How far a card's near side is drawn longer than its far one, at each end, in the looks that stretch a picture back. */
export const TIPS: number[] = table.tipNarrowings;

/** PICTURE stretched back as a card tipped so is seen square on (see tipped_back). */
export function tipped_picture(picture: LuminanceSource, narrow: number, narrowing: number): Gray {
  return made_once(picture, `tipped ${narrow} ${narrowing}`, () =>
    tipped_back({ pixels: picture.getMatrix(), width: picture.getWidth(), height: picture.getHeight() }, narrow, narrowing),
  );
}

/**
 * PICTURE as the looks for a barcode take it: turned a quarter when the edges that lead it lie
 * nearer upright than level, which moves every pixel without resampling; the direction of the
 * edges that lead it then (EDGES), and how far those that led it as it was stood out as a barcode's
 * bars do (FIRST_SHARE, see bars_share).
 */
export interface BarcodeView {
  gray: Gray;
  edges: EdgeDirection;
  first_share: number;
  quartered: boolean;
}

export function barcode_view(picture: LuminanceSource): BarcodeView {
  return made_once(picture, 'barcode view', () => {
    let gray: Gray = { pixels: Uint8ClampedArray.from(picture.getMatrix()), width: picture.getWidth(), height: picture.getHeight() };
    let edges = leading_edge_direction(gray);
    const first_share = bars_share(edges);
    const quartered = edges.degrees > 45 && edges.degrees < 135;
    if (quartered) {
      gray = quarter_turn(gray);
      edges = leading_edge_direction(gray);
    }
    return { gray, edges, first_share, quartered };
  });
}

/** PICTURE's barcode view (see barcode_view) turned by DEGREES (see turned_level). */
export function turned_view(picture: LuminanceSource, degrees: number): Gray {
  return made_once(picture, `turned ${degrees}`, () => turned_level(barcode_view(picture).gray, degrees));
}

/**
 * PICTURE's barcode view made level for a barcode (see level_barcode_pictures), plain and
 * inverted: as it is, or turned by DEGREES.
 */
export function level_view(picture: LuminanceSource, degrees: number | null = null): [Gray, Gray] {
  return made_once(picture, `level ${degrees}`, () =>
    level_barcode_pictures(degrees === null ? barcode_view(picture).gray : turned_view(picture, degrees)),
  );
}

/** PICTURE's barcode view stretched back as a card tipped so is seen square on (see tipped_back). */
export function tipped_view(picture: LuminanceSource, narrow: number, narrowing: number): Gray {
  return made_once(picture, `tipped view ${narrow} ${narrowing}`, () => tipped_back(barcode_view(picture).gray, narrow, narrowing));
}
