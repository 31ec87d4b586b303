import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import JsBarcode from 'jsbarcode';
import QRCode from 'qrcode';
import { PNG } from 'pngjs';
import { BitArray, BitMatrix, HybridBinarizer, LuminanceSource, NotFoundException, RGBLuminanceSource } from '@zxing/library/esm/index';
import FinderPattern from '@zxing/library/esm/core/qrcode/detector/FinderPattern';
import { read_made_frame } from './made_frames';
import {
  LEADING_SHARE,
  bars_grown,
  bars_share,
  corner_patterns,
  corners_in_view,
  edge_codes,
  MAX_CANDIDATES,
  frame_luminance,
  is_no_code,
  leading_edge_direction,
  likely_corner_triples,
  nearest_candidates,
  one_code_in_view,
  plain_margins,
  read_picture,
  start_positions,
  third_patterns,
  turned_barcode_looks_taken,
} from './reader';

// A camera frame of the size the test camera gives, white where nothing is drawn.
const WIDTH = 640;
const HEIGHT = 480;

type Picture = { width: number; height: number; gray: Uint8ClampedArray };

/** PICTURE centred on a white camera frame, upright and pixel-exact, as the reader gets it. */
function frame_of(picture: Picture) {
  const gray = new Uint8ClampedArray(WIDTH * HEIGHT).fill(255);
  const left = (WIDTH - picture.width) >> 1;
  const top = (HEIGHT - picture.height) >> 1;
  for (let y = 0; y < picture.height; y += 1) {
    gray.set(picture.gray.subarray(y * picture.width, (y + 1) * picture.width), (top + y) * WIDTH + left);
  }
  return new RGBLuminanceSource(gray, WIDTH, HEIGHT);
}

/** A card's QR code as the card view draws it (256 pixels, a margin of one module). */
async function card_qr(code: string): Promise<Picture> {
  const { width, height, data } = PNG.sync.read(await QRCode.toBuffer(code, { width: 256, margin: 1 }));
  const gray = new Uint8ClampedArray(width * height);
  // The luminance the page's canvas source takes from each pixel.
  for (let i = 0; i < gray.length; i += 1) {
    gray[i] = (306 * data[4 * i] + 601 * data[4 * i + 1] + 117 * data[4 * i + 2] + 0x200) >> 10;
  }
  return { width, height, gray };
}

/** A card's Code 128 barcode as the card view draws it (2-pixel bars, 70 high, margin 10). */
function card_barcode(code: string): Picture {
  const drawn: { encodings?: { data: string }[] } = {};
  JsBarcode(drawn, code, { format: 'CODE128', width: 2, height: 70, margin: 10, displayValue: false });
  const bars = drawn.encodings!.map((encoding) => encoding.data).join('');
  const width = 2 * bars.length + 20;
  const height = 90;
  const gray = new Uint8ClampedArray(width * height).fill(255);
  for (let y = 10; y < 80; y += 1) {
    for (let x = 0; x < 2 * bars.length; x += 1) if (bars[x >> 1] === '1') gray[y * width + 10 + x] = 0;
  }
  return { width, height, gray };
}

/** A hundred card codes (24 hexadecimal characters) from a fixed seed, the same each run. */
function card_codes(count: number): string[] {
  let state = 0x2545f491;
  const next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return state >>> 0;
  };
  return Array.from({ length: count }, () =>
    Array.from({ length: 3 }, () => next().toString(16).padStart(8, '0')).join(''),
  );
}

const CODES = card_codes(100);

/** Fine random texture, as most frames of a running camera show. */
function texture(width: number, height: number): Picture {
  let state = 0x9e3779b9;
  const gray = new Uint8ClampedArray(width * height);
  for (let i = 0; i < gray.length; i += 1) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    gray[i] = 96 + ((state >>> 0) % 64);
  }
  return { width, height, gray };
}

describe('the camera reader on upright, sharp cards', () => {
  it.each(CODES)('reads the QR code of card %s', async (code) => {
    expect(read_picture(frame_of(await card_qr(code))).getText()).toBe(code);
  });

  it.each(CODES)('reads the Code 128 barcode of card %s', (code) => {
    expect(read_picture(frame_of(card_barcode(code))).getText()).toBe(code);
  });

});

/** A picture source whose pixels cannot be read: a fault of the reader's own, not a missing code. */
class BrokenSource extends LuminanceSource {
  constructor() {
    super(WIDTH, HEIGHT);
  }
  getRow(): Uint8ClampedArray {
    throw new TypeError('broken row');
  }
  getMatrix(): Uint8ClampedArray {
    throw new TypeError('broken matrix');
  }
  invert(): LuminanceSource {
    return this;
  }
}

describe('what the camera reader reports when it reads no code', () => {
  const blank = { width: 1, height: 1, gray: new Uint8ClampedArray([255]) };
  it.each([
    ['a blank frame', () => frame_of(blank), NotFoundException],
    ['a frame of random texture', () => frame_of(texture(300, 200)), NotFoundException],
    ['a source that fails', () => new BrokenSource(), TypeError],
  ])('%s', (_name, source, thrown) => {
    let failure: unknown = null;
    try {
      read_picture(source());
    } catch (caught) {
      failure = caught;
    }
    expect(failure).toBeInstanceOf(thrown);
  });
});

describe('the finder candidates whose triples the QR reader tries', () => {
  const at = (x: number, y: number, size: number) => new FinderPattern(x, y, size);
  const chosen = [at(100, 100, 4), at(200, 100, 4), at(100, 200, 4.2)];
  // A sheet of 80 cards: three corners each, on a grid 127 pixels apart, all at one scale.
  const sheet = Array.from({ length: 80 }, (_, i) => {
    const [x, y] = [8 + (i % 10) * 127, 8 + Math.floor(i / 10) * 119];
    return [at(x + 14, y + 14, 4), at(x + 94, y + 14, 4), at(x + 14, y + 94, 4)];
  }).flat();
  it.each([
    ['a sheet of cards', sheet, MAX_CANDIDATES],
    ['a card and a finder-like pattern in its data', [...chosen, at(210, 210, 4)], 4],
    ['patterns at other scales', [...chosen, at(150, 150, 9), at(160, 160, 1.5)], 3],
  ])('are bounded, at the chosen scale and nearest the chosen three for %s', (_name, all, count) => {
    const kept = nearest_candidates(all, chosen);
    expect(kept.length).toBe(count);
    const away = (pattern: FinderPattern) =>
      Math.min(...chosen.map((corner) => Math.hypot(pattern.getX() - corner.getX(), pattern.getY() - corner.getY())));
    const similar = (pattern: FinderPattern) => Math.abs(Math.log(pattern.getEstimatedModuleSize() / 4)) < Math.log(1.5);
    expect(kept.every(similar)).toBe(true);
    const farthest_kept = Math.max(...kept.map(away));
    for (const dropped of all.filter((pattern) => !kept.includes(pattern) && similar(pattern))) {
      expect(away(dropped)).toBeGreaterThanOrEqual(farthest_kept);
    }
  });
});

describe('when the QR reader searches for the fourth corner of a code seen in perspective', () => {
  const at = (x: number, y: number, count = 3) => new FinderPattern(x, y, 4, count);
  const square = [at(100, 100), at(200, 100), at(100, 200)];
  // A card tipped away: its top edge drawn shorter than its side.
  const tipped = [at(115, 100), at(185, 100), at(100, 200)];
  it.each([
    ['one code in view', square, square, true],
    ['one code tipped away', tipped, tipped, true],
    ['one code tipped far away', [at(120, 100), at(180, 100), at(100, 200)], null, true],
    ['one code, one corner seen along one row only', [at(100, 100), at(200, 100, 1), at(100, 200)], null, true],
    ['a few other patterns beside the code', [...square, at(300, 300), at(320, 40), at(40, 320)], square, true],
    ['a sheet of cards', Array.from({ length: 7 }, (_, i) => at(100 + 50 * i, 100)), square, false],
    ['chance patterns each seen along one row', [at(100, 100, 1), at(200, 100, 1), at(100, 200, 1)], null, false],
    ['three patterns in a line', [at(100, 100), at(200, 100), at(300, 100)], null, false],
  ])('decides rightly for %s', (_name, candidates, triple, searched) => {
    expect(one_code_in_view(candidates, triple ?? candidates)).toBe(searched);
  });
});

describe('the camera reader on frames of printed codes held at an angle', () => {
  // Photographs of printed codes tipped away from the camera or turned (see
  // test-fixtures/README.md). Of the QR codes, the library's finder sees two finder patterns, the
  // third drawn wider than high; the barcode's bars come out a pixel too narrow throughout.
  const FRAMES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'test-fixtures/frames');
  // qrcode-2-1-ps fills its frame with modules many pixels wide, and reads at half its size;
  // qrcode-2-2-ps reads once turned upright by the line between its top corners. The card
  // barcodes turned, blurred, dimmed, noisy and compressed read only turned level at a quarter of
  // their pixels (ad61a892 turned by the edge of its direction's bin).
  it.each([
    ['qrcode-2-10-pk'],
    ['qrcode-2-10-ps'],
    ['qrcode-2-27-ps'],
    ['qrcode-2-29-ps'],
    ['code128-2-05-t45'],
    ['qrcode-2-1-ps'],
    ['qrcode-2-2-ps'],
    ['card-code128-all-at-once-0ee4b7c8'],
    ['card-code128-all-at-once-0f0d8885'],
    ['card-code128-all-at-once-ad61a892'],
  ])(
    'reads frame %s',
    (name) => {
      const { width, height, data } = PNG.sync.read(fs.readFileSync(path.join(FRAMES, `${name}.png`)));
      const read = read_picture(frame_luminance(new Uint8ClampedArray(data), width, height)).getText();
      expect(read).toBe(fs.readFileSync(path.join(FRAMES, `${name}.txt`), 'utf8'));
    },
  );
});

describe('whether a frame shows a QR code\'s corners for the looks at it stretched back', () => {
  const seen = (x: number, count: number) => new FinderPattern(x, 40, 4, count);
  it.each([
    ['three corners seen along several rows', [seen(10, 3), seen(90, 4), seen(170, 2)], true],
    ['two corners and a chance pattern', [seen(10, 3), seen(90, 2), seen(170, 1)], true],
    ['a corner and two seen along a single row each', [seen(10, 3), seen(90, 1), seen(170, 1)], true],
    ['only patterns seen along a single row each', [seen(10, 1), seen(90, 1), seen(170, 1)], false],
    ['a single corner', [seen(10, 3)], false],
    ['nothing seen', [], false],
    ['the finder never ran', undefined, false],
    ['a sheet of cards', Array.from({ length: 7 }, (_, i) => seen(20 * i, 3)), false],
  ])('%s: %s', (_name, candidates, shown) => {
    expect(corners_in_view(candidates)).toBe(shown);
  });
});

/** PICTURE turned clockwise by QUARTERS quarter turns. */
function quarter_turned(picture: Picture, quarters: number): Picture {
  let { width, height, gray } = picture;
  for (let turn = 0; turn < quarters; turn += 1) {
    const turned = new Uint8ClampedArray(gray.length);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) turned[x * height + (height - 1 - y)] = gray[y * width + x];
    }
    [width, height, gray] = [height, width, turned];
  }
  return { width, height, gray };
}

describe('the corners a QR code is read from when the reader finds them itself', () => {
  // The code's own corners (bottom left, top left, top right) in a 256-pixel card turned by a
  // number of quarter turns, as fractions of the card: the order tells the reader which way the
  // code's rows run, and a code read with two corners swapped is read mirrored.
  it.each([
    [0, [[0, 1], [0, 0], [1, 0]]],
    [1, [[0, 0], [1, 0], [1, 1]]],
    [2, [[1, 0], [1, 1], [0, 1]]],
    [3, [[1, 1], [0, 1], [0, 0]]],
  ])('names the corners of a card turned %i quarters in the code\'s order', async (quarters, expected) => {
    const card = quarter_turned(await card_qr(CODES[0]), quarters);
    const frame = frame_of(card);
    const triples = likely_corner_triples(corner_patterns(new HybridBinarizer(frame).getBlackMatrix()));
    expect(triples.length).toBeGreaterThan(0);
    const [left, top] = [(WIDTH - card.width) >> 1, (HEIGHT - card.height) >> 1];
    // Each corner pattern's centre lies inside the card's corner nearest it, within a fifth of a side.
    triples[0].forEach((corner, i) => {
      expect(Math.abs(corner.x - left - expected[i][0] * card.width)).toBeLessThan(card.width / 5);
      expect(Math.abs(corner.y - top - expected[i][1] * card.height)).toBeLessThan(card.height / 5);
    });
  });
});

describe('where the QR reader looks for the third finder pattern of a code', () => {
  /** A finder pattern drawn in BITS, its centre at (X, Y), modules W pixels wide and H high. */
  const draw = (bits: BitMatrix, x: number, y: number, w: number, h: number) => {
    for (let j = 0; j < 7 * h; j += 1) {
      for (let i = 0; i < 7 * w; i += 1) {
        const ring = Math.min(Math.floor(i / w), Math.floor(j / h), 6 - Math.floor(i / w), 6 - Math.floor(j / h));
        if (ring !== 1) bits.set(Math.round(x - 3.5 * w) + i, Math.round(y - 3.5 * h) + j);
      }
    }
  };
  const seen = (x: number, y: number, count = 2, size = 4) => new FinderPattern(x, y, size, count);
  it.each([
    ['drawn wider than high, below the top-left one', [[60, 160, 6, 3]], [seen(60, 60), seen(160, 60)], [60, 160]],
    ['drawn square, across from the diagonal', [[60, 160, 4, 4]], [seen(60, 60), seen(160, 160)], [60, 160]],
    ['not when nothing is drawn where the two put it', [[222, 222, 4, 4]], [seen(60, 60), seen(160, 60)], null],
    ['not when both seen are chance patterns seen along one row', [[60, 160, 4, 4]], [seen(60, 60, 1), seen(160, 60, 1)], null],
    ['not when the two are drawn at scales far apart', [[60, 160, 4, 4]], [seen(60, 60, 2, 2), seen(160, 60, 2, 6)], null],
    ['not when the two lie closer than a code\'s corners can', [[60, 100, 4, 4]], [seen(60, 60), seen(100, 60)], null],
  ])('finds a third pattern %s', (_name, drawn, candidates, where) => {
    const bits = new BitMatrix(240, 240);
    for (const pattern of [...candidates.map((p) => [p.getX(), p.getY(), 4, 4]), ...drawn]) draw(bits, ...(pattern as [number, number, number, number]));
    const found = third_patterns(bits, candidates as FinderPattern[]);
    if (where === null) {
      expect(found).toEqual([]);
    } else {
      expect(found.length).toBeGreaterThan(0);
      expect(Math.hypot(found[0].getX() - where[0], found[0].getY() - where[1])).toBeLessThan(2);
    }
  });
});

/**
 * PICTURE on a white card on a grey desk, photographed as ImageMagick's STEPS make it (turned,
 * slanted, out of focus) through a lens that softens every edge a little, as the frame
 * the reader gets (960 × 720, which holds a long barcode turned upright). Grey pictures go in and out as
 * PGM, which needs no codec.
 */
function photographed(picture: Picture, steps: string[]) {
  const header = Buffer.from(`P5 ${picture.width} ${picture.height} 255\n`);
  const out = execFileSync(
    'convert',
    ['pgm:-', '-bordercolor', 'white', '-border', '24', '-background', '#7d838a', ...steps, '-blur', '0x0.7',
      '-gravity', 'center', '-extent', '960x720', '-depth', '8', 'pgm:-'],
    { input: Buffer.concat([header, new Uint8Array(picture.gray)]) },
  );
  const [, width, height] = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(out.toString('latin1', 0, 40))!.map(Number);
  return new RGBLuminanceSource(new Uint8ClampedArray(out.subarray(out.length - width * height)), width, height);
}

describe('the camera reader on Code 128 cards held turned', () => {
  it.each([
    ['turned 10°', ['-rotate', '10']],
    ['turned -20°', ['-rotate', '-20']],
  ])('reads a card %s', (_name, steps) => {
    for (const code of CODES.slice(0, 4)) {
      expect(read_picture(photographed(card_barcode(code), steps as string[])).getText()).toBe(code);
    }
  });
});

describe('the camera reader on Code 128 cards with something dark beside them in the frame', () => {
  // The grey desk beside the card is dark in every row; cards whose first character needs start
  // code C (two digits first) were then refused with a checksum failure.
  it.each([['95f923f694620533e34b386d'], ...CODES.slice(0, 12).map((code) => [code])])('reads card %s upright on a desk', (code) => {
    expect(read_picture(photographed(card_barcode(code), [])).getText()).toBe(code);
  });

  /** A row of runs, light first, written as their widths in pixels. */
  const row_of = (runs: number[]) => {
    const row = new BitArray(runs.reduce((sum, run) => sum + run, 0));
    let at = 0;
    runs.forEach((run, i) => {
      if (i % 2 === 1) row.setRange(at, at + run);
      at += run;
    });
    return row;
  };
  it.each([
    ['widened', [3, 2, 2, 2, 3], 1, [3, 3, 1, 3, 2]],
    ['narrowed', [3, 2, 2, 2, 3], -1, [3, 1, 3, 1, 4]],
    ['not into the next bar', [3, 2, 1, 2, 3], 2, [3, 2, 1, 4, 1]],
    ['not below one pixel', [3, 1, 2, 1, 3], -1, [3, 1, 2, 1, 3]],
    ['widened to the row\'s end', [3, 2, 2, 3], 1, [3, 3, 1, 3]],
  ])('moves each bar\'s right edge: %s', (_name, runs, by, grown) => {
    const widths = (row: BitArray) => {
      const out: number[] = [];
      for (let at = 0; at < row.getSize(); ) {
        const end = row.get(at) ? row.getNextUnset(at) : row.getNextSet(at);
        out.push(end - at);
        at = end;
      }
      return out;
    };
    expect(widths(bars_grown(row_of(runs), by))).toEqual(grown);
  });
  const START_C = [4, 2, 2, 4, 6, 4];
  it.each([
    ['after a wide light margin', [30, ...START_C, 40], [30]],
    ['after a dark desk and a light margin', [0, 50, 30, ...START_C, 40], [80]],
    ['at the very start of the row', [0, ...START_C, 40], [0]],
    ['after a column of light at the very start of the row', [1, ...START_C, 40], [1]],
    ['after light five modules wide', [0, 50, 10, ...START_C, 40], [60]],
    ['not after too narrow a light gap', [0, 50, 8, ...START_C, 40], []],
    ['not where the runs are no start code', [30, 4, 4, 4, 4, 4, 4, 40], []],
  ])('finds where a start code begins: %s', (_name, runs, starts) => {
    expect(start_positions(row_of(runs))).toEqual(starts);
  });
});

describe('reading a Code 128 row by its edge-to-edge widths', () => {
  // "Hi-42" in code set B: start B, H, i, -, 4, 2, the check character and the stop code.
  const HI_42 = [104, 40, 73, 13, 20, 18, 87, 106];
  /** The runs of "Hi-42" as JsBarcode draws it, dark first, MODULE pixels a module, each bar GROWN pixels wider. */
  const drawn_runs = (module: number, grown: number) => {
    const encoded: { encodings?: { data: string }[] } = {};
    JsBarcode(encoded, 'Hi-42', { format: 'CODE128' });
    const modules = encoded.encodings![0].data;
    const runs: number[] = [];
    for (let at = 0; at < modules.length; ) {
      let end = at;
      while (end < modules.length && modules[end] === modules[at]) end += 1;
      runs.push((end - at) * module + (modules[at] === '1' ? grown : -grown));
      at = end;
    }
    return runs;
  };
  /** RUNS after a light margin, followed by one: a row as the reader measures it. */
  const in_margins = (runs: number[]) => [40, ...runs, 40];
  it('reads a barcode with five modules of light after its stop code', () => {
    const runs = in_margins(drawn_runs(2, 0));
    runs.splice(runs.length - 1, 1, 10, 4, 30);
    expect(edge_codes(runs, 1)).toEqual(HI_42);
  });
  it.each([
    ['drawn cleanly', 2, 0],
    ['its bars three quarters of a module too wide', 4, 3],
    ['its bars three quarters of a module too narrow', 4, -3],
    ['its bars half a module too wide, three pixels a module', 3, 1],
  ])('reads a barcode %s', (_name, module, grown) => {
    expect(edge_codes(in_margins(drawn_runs(module, grown)), 1)).toEqual(HI_42);
  });
  it.each([
    ['its check character is another', (runs: number[]) => { runs.splice(37, 6, ...[2, 1, 2, 2, 2, 2].map((run) => 2 * run)); }],
    ['the row ends inside its stop code', (runs: number[]) => { runs.splice(runs.length - 2, 2); }],
    ['something dark lies right after its stop code', (runs: number[]) => { runs.splice(runs.length - 1, 1, 4, 10, 30); }],
    ['a character is drawn twice as wide as the one before', (runs: number[]) => { for (let i = 31; i < 37; i += 1) runs[i] *= 2; }],
    ['the light after its stop code is under five modules', (runs: number[]) => { runs.splice(runs.length - 1, 1, 9, 4, 30); }],
    ['its stop code\'s last bar is three modules wide', (runs: number[]) => { runs[runs.length - 2] = 6; }],
  ])('reads nothing when %s', (_name, change) => {
    const runs = in_margins(drawn_runs(2, 0));
    change(runs);
    expect(edge_codes(runs, 1)).toBeNull();
  });

  it('reads a card whose bars the threshold drew three quarters of a module too wide', () => {
    // Each bar's width is off by more than the library's matcher allows for a character, and by
    // more than a pixel, so a bar a pixel wider or narrower still misses.
    const runs = [60, ...drawn_runs(4, 3), 60];
    const width = runs.reduce((sum, run) => sum + run, 0);
    const height = 80;
    const rgba = new Uint8ClampedArray(width * height * 4).fill(255);
    for (let y = 20; y < 60; y += 1) {
      let x = 0;
      runs.forEach((run, i) => {
        if (i % 2 === 1) for (let at = x; at < x + run; at += 1) rgba.fill(0, 4 * (y * width + at), 4 * (y * width + at) + 3);
        x += run;
      });
    }
    expect(read_picture(frame_luminance(rgba, width, height)).getText()).toBe('Hi-42');
  });
});

describe('Code 128 cards read by a single row', () => {
  // Rows read from every chance start code, their bars a pixel wider and narrower, each character
  // by its edges or run by run, once gave another text with a valid check character: the keystone
  // card's middle row two characters wrong, the turned card (stretched back with its light evened)
  // the last characters of its barcode as a barcode of their own. Each frame reads to its card's
  // text or to no code.
  // The washed-out card (turned, blurred, dimmed, noisy and compressed) read as its barcode's last
  // characters after a stretch of faint bars its rows cut as light, in two rows of the nine-row
  // means made along its bars.
  // The keystone card's other rows read it; no row of the turned card's looks reads all of it.
  it.each([
    ['card-code128-keystone', true],
    ['card-code128-turned-10', false],
    ['card-code128-washed-out', false],
  ])('%s reads no other text', (name, must_read) => {
    const frames = path.join(path.dirname(fileURLToPath(import.meta.url)), 'test-fixtures/frames');
    const { width, height, data } = PNG.sync.read(fs.readFileSync(path.join(frames, `${name}.png`)));
    const code = fs.readFileSync(path.join(frames, `${name}.txt`), 'utf8');
    let text: string | null = null;
    try {
      text = read_picture(frame_luminance(new Uint8ClampedArray(data), width, height)).getText();
    } catch (miss) {
      if (!is_no_code(miss)) throw miss;
    }
    expect(must_read ? [code] : [code, null]).toContain(text);
  });
});

describe('the light beside a barcode read on one row', () => {
  // A row of 400 pixels, 4 a module: paper at 200 and bars at 60 from 100 to 300, the light either
  // side changed as each case says. The row's dark pixels are cut at 130, as a threshold set by
  // the row's darker stretches cuts faint bars as light.
  const UNIT = 4;
  const row_of = (change: (grey: number[]) => void) => {
    const grey = Array.from({ length: 400 }, () => 200);
    for (let x = 100; x < 300; x += 1) if (Math.floor((x - 100) / UNIT) % 3 === 0) grey[x] = 60;
    change(grey);
    const row = new BitArray(grey.length);
    grey.forEach((level, x) => level < 130 && row.set(x));
    return { grey, row };
  };
  const faint_bar = (from: number) => (grey: number[]) => grey.fill(140, from, from + UNIT);
  it.each([
    ['plain paper both sides', () => {}, true],
    ['noise on the paper', (grey: number[]) => grey.forEach((_, x) => (grey[x] += x < 100 || x >= 300 ? (x * 37) % 21 - 10 : 0)), true],
    ["a card's edge fading into the desk before it", (grey: number[]) => grey.fill(150, 0, 88), true],
    ['the desk beyond the card, past the light the standard asks', (grey: number[]) => { grey.fill(150, 0, 50); faint_bar(40)(grey); }, true],
    ['the picture\'s edge near the barcode', (grey: number[]) => grey.splice(0, 90), true],
    ['a faint bar in the light before', faint_bar(80), false],
    ['a faint bar in the light after', faint_bar(316), false],
  ])('%s: %s', (_name, change, plain) => {
    const { grey, row } = row_of(change);
    const shift = 400 - grey.length;
    expect(plain_margins(grey, row, 100 - shift, 300 - shift, UNIT)).toBe(plain);
  });
});

describe('how far the leading edge direction stands out', () => {
  const gray = (source: LuminanceSource) => ({
    pixels: Uint8ClampedArray.from(source.getMatrix()),
    width: source.getWidth(),
    height: source.getHeight(),
  });
  it('stands out for a card held turned, its edges in lines, so the turned look is taken', () => {
    const edges = leading_edge_direction(gray(photographed(card_barcode(CODES[0]), ['-rotate', '35'])));
    expect(edges.share).toBeGreaterThan(LEADING_SHARE);
    expect(bars_share(edges)).toBe(edges.share);
    expect(Math.abs(edges.degrees - 35)).toBeLessThanOrEqual(3);
  });

  it('does not for a frame with nothing in it, so the turned look is skipped', () => {
    const edges = leading_edge_direction(gray(frame_of(texture(WIDTH, HEIGHT))));
    expect(edges.share).toBeLessThan(LEADING_SHARE);
    expect(bars_share(edges)).toBe(0);
  });
});

describe('the camera reader on frames crowded with finder-like patterns', () => {
  // Searched window by window, as the core's reader searches them: the card among the squares and
  // a code of the sheet read, the squares alone read nothing.
  it.each([
    ['finders-with-card.png', '6a2f9e006e14641358334566'],
    // A card turned among the squares, its code larger than half a window: found by its own three
    // corners, of a size the squares do not share, as the core's reader finds it.
    ['finders-with-card-turned-20.png', '6a2f9e006e14641358334566'],
    // One card's text, whichever of the thirty.
    ['sheet.png', /^card-\d+-6a2f9e006e1464$/],
    ['finders.png', null],
  ])('reads %s', (name, text) => {
    const found = read_made_frame(name);
    if (text instanceof RegExp) expect(found).toMatch(text);
    else expect(found).toBe(text);
  });

  // Squares tiled over a frame and noise on the pixel grid lead it level or diagonally by their
  // edges' share alone, as a barcode's bars do; but their edges do not lie in lines running one
  // way, and no look at a barcode turned level is taken for them.
  it.each(['finders-turned-30.png', 'noise-1px.png', 'noise-2px.png', 'noise-1px-1280x960.png', 'noise-2px-1280x960.png'])(
    'takes no look at a barcode turned level in %s',
    (name) => {
      const before = turned_barcode_looks_taken();
      expect(read_made_frame(name)).toBeNull();
      expect(turned_barcode_looks_taken() - before).toBe(0);
    },
  );
});
