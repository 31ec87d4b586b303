// The pictures the looks make from a frame, held pixel for pixel: each routine here is written
// for speed, and a look reads a code (or refuses one) from exactly these pixels, as the core's
// reader does from its own. The digests are of the pictures as first made, before any rewrite.
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PNG } from 'pngjs';
import { HybridBinarizer, type LuminanceSource, RGBLuminanceSource } from '@zxing/library/esm/index';
import { frame_luminance } from './reader';
import { type EdgeDirection, type Gray, half_size, leading_edge_direction, level_barcode_pictures, tipped_back, turned_level } from './picture';
import { double_size, evened_light, LightAroundBinarizer, new_frame_pictures } from './made_pictures';

const HERE = path.dirname(fileURLToPath(import.meta.url));

/** A frame's light as the reader takes it: a photograph of the page's tests or a made frame. */
function frame(file: string): Gray {
  const { width, height, data } = PNG.sync.read(fs.readFileSync(path.join(HERE, file)));
  const picture = frame_luminance(new Uint8ClampedArray(data), width, height);
  return { pixels: Uint8ClampedArray.from(picture.getMatrix()), width, height };
}

const FRAMES: Record<string, string> = {
  'qrcode-4-08': 'test-fixtures/qrcode-4-08.png',
  'code128-1-5': 'test-fixtures/code128-1-5.png',
  'qrcode-2-1': 'test-fixtures/qrcode-2-1.png',
  'finders-turned-30-at-80': '../../../tests/fixtures/camera-frames/finders-turned-30-at-80.png',
};

const source = ({ pixels, width, height }: Gray) => new RGBLuminanceSource(pixels, width, height);
const gray = (picture: ReturnType<typeof double_size>): Gray => ({
  pixels: Uint8ClampedArray.from(picture.getMatrix()),
  width: picture.getWidth(),
  height: picture.getHeight(),
});

/** Each routine that makes a picture, by name, on one frame. */
const MAKERS: Record<string, (picture: Gray) => Gray[]> = {
  'twice the size': (picture) => [gray(double_size(source(picture)))],
  'twice the size, as the core rounds': (picture) => [gray(double_size(source(picture), true))],
  'light evened out': (picture) => [evened_light(source(picture))],
  'light evened out, as the core rounds': (picture) => [evened_light(source(picture), true)],
  'half the size': (picture) => [half_size(picture)],
  'turned 15° and 35°': (picture) => [turned_level(picture, 15), turned_level(picture, 35)],
  'stretched back each way': (picture) =>
    [0.1, 0.2].flatMap((narrowing) => [0, 1, 2, 3].map((narrow) => tipped_back(picture, narrow, narrowing))),
  'a barcode made level, plain and inverted': (picture) => level_barcode_pictures(picture),
};

/** The digest of the pictures MAKE makes: their sizes and every pixel. */
function digest(pictures: Gray[]): string {
  const hash = createHash('sha256');
  for (const { pixels, width, height } of pictures) {
    hash.update(`${width}x${height}:`);
    hash.update(pixels.subarray(0, width * height));
  }
  return hash.digest('hex').slice(0, 16);
}

const DIGESTS: [string, string, string][] = [
  ['twice the size', 'qrcode-4-08', 'dc4fcd32b4ab8b4e'],
  ['twice the size', 'code128-1-5', '6b614910663ca0d1'],
  ['twice the size', 'qrcode-2-1', '0a547a19307d5531'],
  ['twice the size', 'finders-turned-30-at-80', 'b6c4bcf6fd4bd65e'],
  ['twice the size, as the core rounds', 'qrcode-4-08', 'ac3361ecaf3582e3'],
  ['twice the size, as the core rounds', 'code128-1-5', '32324ab7ade8ec89'],
  ['twice the size, as the core rounds', 'qrcode-2-1', '0270be91a3ad981b'],
  ['twice the size, as the core rounds', 'finders-turned-30-at-80', 'c5b2b7a3d28d702a'],
  ['light evened out', 'qrcode-4-08', '6bf3adc49911ad59'],
  ['light evened out', 'code128-1-5', '816182de1ea7cb97'],
  ['light evened out', 'qrcode-2-1', '09813c7f46bfcde3'],
  ['light evened out', 'finders-turned-30-at-80', '91799748002f549a'],
  ['light evened out, as the core rounds', 'qrcode-4-08', '9c9804ef19c2b5c0'],
  ['light evened out, as the core rounds', 'code128-1-5', 'f2ff74635f8eb74b'],
  ['light evened out, as the core rounds', 'qrcode-2-1', '88943ff9af42a326'],
  ['light evened out, as the core rounds', 'finders-turned-30-at-80', 'a2b2d1a36bba4511'],
  ['half the size', 'qrcode-4-08', 'ee84c23cd62637ec'],
  ['half the size', 'code128-1-5', '6cdc6ef05e394548'],
  ['half the size', 'qrcode-2-1', 'c6f2b04df5a1a64e'],
  ['half the size', 'finders-turned-30-at-80', '03fa6fb22c5b2dd4'],
  ['turned 15° and 35°', 'qrcode-4-08', '8bb0a8ea07560207'],
  ['turned 15° and 35°', 'code128-1-5', '0b33c354fe8385db'],
  ['turned 15° and 35°', 'qrcode-2-1', '751b69adc11ef4e4'],
  ['turned 15° and 35°', 'finders-turned-30-at-80', '744d7cbb4d13d3e3'],
  ['stretched back each way', 'qrcode-4-08', '59578248d61c7b86'],
  ['stretched back each way', 'code128-1-5', 'c9cda025b65bcdea'],
  ['stretched back each way', 'qrcode-2-1', 'ea5ef764f4c05eb3'],
  ['stretched back each way', 'finders-turned-30-at-80', '6ea65c6b7f0a6411'],
  ['a barcode made level, plain and inverted', 'qrcode-4-08', '90de65618e64fb36'],
  ['a barcode made level, plain and inverted', 'code128-1-5', '61aa76455515aced'],
  ['a barcode made level, plain and inverted', 'qrcode-2-1', '0bbd90d6d455f726'],
  ['a barcode made level, plain and inverted', 'finders-turned-30-at-80', 'b3c81460809bdaf4'],
];

describe('the pictures made from a frame', () => {
  it.each(DIGESTS)('%s of %s is as first made', (maker, name, expected) => {
    new_frame_pictures();
    expect(digest(MAKERS[maker](frame(FRAMES[name])))).toBe(expected);
  });
});

/** The edges that lead each frame, as first measured: they decide which barcode looks are taken. */
const DIRECTIONS: [string, EdgeDirection][] = [
  ['qrcode-4-08', {"degrees":93,"share":0.1890625397085413,"lined":0.11067046304884608,"lined_across":0.075995397207608}],
  ['code128-1-5', {"degrees":1,"share":0.8433568417133175,"lined":0.7577458464301752,"lined_across":0.007184553210597216}],
  ['qrcode-2-1', {"degrees":1,"share":0.40759780840993026,"lined":0.005829903978052126,"lined_across":0.005829903978052126}],
  ['finders-turned-30-at-80', {"degrees":129,"share":0.1770316735722977,"lined":0.14112493334106305,"lined_across":0.13896160803686744}],
];

describe('the edges that lead a frame', () => {
  it.each(DIRECTIONS)('of %s are as first measured', (name, expected) => {
    expect(leading_edge_direction(frame(FRAMES[name]))).toEqual(expected);
  });
});

/**
 * Pictures of each frame in sizes the cut's blocks fall on differently: not a whole number of
 * blocks either way (the last block overlaps the one before), just five blocks, and too small for
 * five (cut by one threshold), and the negative.
 */
const CUT_PICTURES: Record<string, (picture: LuminanceSource) => LuminanceSource> = {
  'as it is': (picture) => picture,
  'its negative': (picture) => picture.invert(),
  'cut to blocks that overlap': (picture) => picture.crop(3, 5, picture.getWidth() - 10, picture.getHeight() - 13),
  'five blocks each way': (picture) => picture.crop(7, 9, 40, 40),
  'too small for five blocks': (picture) => picture.crop(0, 0, 39, picture.getHeight()),
  'twice its size': (picture) => double_size(picture),
};

describe('the cut by the light around each pixel', () => {
  it.each(Object.keys(FRAMES).flatMap((name) => Object.keys(CUT_PICTURES).map((cut) => [name, cut])))(
    'of %s, %s, is the library\'s, pixel for pixel',
    (name, cut) => {
      new_frame_pictures();
      const picture = CUT_PICTURES[cut](source(frame(FRAMES[name])));
      const ours = new LightAroundBinarizer(picture).getBlackMatrix();
      const library = new HybridBinarizer(picture).getBlackMatrix();
      expect([ours.getWidth(), ours.getHeight()]).toEqual([library.getWidth(), library.getHeight()]);
      expect(ours.equals(library)).toBe(true);
    },
  );
});
