#!/usr/bin/env node
// Camera reader benchmark: the time the page's reader takes over one camera frame, beside its
// floor measured in the same run: the library's own multi-format reader, given the same formats,
// reading the same three pictures of the frame (plain with both binarizers, then inverted) as the
// page's reader does. Frames (640 × 480): a card's QR code that both read, a card's QR code with
// a finder-like pattern in its data (which only the page's reader reads), and a frame of fine
// random texture with no code, as most frames of a running camera are, and a card's barcode held
// turned 35°, which only the page's turned look reads; then (1280 × 960) sheets
// of 1, 30 and 80 cards' QR codes in view at once, where the page's reader weighs triples of
// the finder patterns it sees; then the made frames (1600 × 1250, tests/fixtures/camera-frames):
// an empty one, QR corner squares tiled over the whole frame, the same with one card among them,
// a sheet of thirty codes, a card turned 20° among the squares, and a camera's noise in 1 and 2
// pixel grains with no code in it; and two small photographs (240 × 240) on which the QR looks
// weighed the most placements of a code's fourth corner: qrcode-4-08, which no reader reads, and
// qrcode-4-13, which the page reads from its corners. Last, the median frame's cost and the worst frame's, each as a ratio to the
// library alone on the same frame in the same run. Times are the process's processor time (see timePerFrame).
//
//   node bench/camera_reader_bench.mjs [--runs N]
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({ options: { runs: { type: 'string', default: '200' } } });
const runs = Number(options.runs);
if (!Number.isInteger(runs) || runs < 1) throw new Error('--runs must be a positive whole number');

const web = fileURLToPath(new URL('../web/', import.meta.url));
const require = createRequire(`${web}package.json`);
const { createServer } = await import(require.resolve('vite'));
// The page's own reader module, compiled as the page's tests compile it.
const server = await createServer({
  root: web,
  configFile: false,
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false },
  appType: 'custom',
  ssr: { noExternal: ['@zxing/library'] },
});
const reader = await server.ssrLoadModule('/src/camera/reader.ts');
const zxing = await server.ssrLoadModule('@zxing/library/esm/index');
const QRCode = require('qrcode');
const { PNG } = require('pngjs');
const JsBarcode = require('jsbarcode');

const WIDTH = 640;
const HEIGHT = 480;
const SHEET_WIDTH = 1280;
const SHEET_HEIGHT = 960;

async function cardFrame(code) {
  const { width, height, data } = PNG.sync.read(await QRCode.toBuffer(code, { width: 256, margin: 1 }));
  const gray = new Uint8ClampedArray(WIDTH * HEIGHT).fill(255);
  const left = (WIDTH - width) >> 1;
  const top = (HEIGHT - height) >> 1;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) gray[(top + y) * WIDTH + left + x] = data[4 * (y * width + x)];
  }
  return { gray, width: WIDTH, height: HEIGHT };
}

/** COUNT cards' QR codes (4 pixels a module) in rows of ten, as a sheet of printed cards. */
async function sheetFrame(count) {
  const gray = new Uint8ClampedArray(SHEET_WIDTH * SHEET_HEIGHT).fill(255);
  for (let i = 0; i < count; i += 1) {
    const code = (0x3f9a1c0d + i * 0x9e3779b1).toString(16).padStart(8, '0').slice(-8).repeat(3);
    const { width, height, data } = PNG.sync.read(await QRCode.toBuffer(code, { scale: 4, margin: 1 }));
    const left = 8 + (i % 10) * 127;
    const top = 8 + Math.floor(i / 10) * 119;
    for (let y = 0; y < height && top + y < SHEET_HEIGHT; y += 1) {
      for (let x = 0; x < width && left + x < SHEET_WIDTH; x += 1) {
        gray[(top + y) * SHEET_WIDTH + left + x] = data[4 * (y * width + x)];
      }
    }
  }
  return { gray, width: SHEET_WIDTH, height: SHEET_HEIGHT };
}

/**
 * A card's Code 128 barcode (2-pixel bars, 70 high, as the card view draws it) on white paper,
 * held turned by DEGREES on a grey desk, at 85% of its drawn size: turned 35° only the page's
 * turned look reads it.
 */
function turnedBarcodeFrame(code, degrees) {
  const drawn = {};
  JsBarcode(drawn, code, { format: 'CODE128', width: 2, height: 70, margin: 10, displayValue: false });
  const bars = drawn.encodings.map((encoding) => encoding.data).join('');
  const [cardWidth, cardHeight] = [2 * bars.length + 68, 138];
  const scale = 0.85;
  const radians = (degrees * Math.PI) / 180;
  const [cosine, sine] = [Math.cos(radians), Math.sin(radians)];
  const gray = new Uint8ClampedArray(WIDTH * HEIGHT);
  // The point of the card under a point of the frame, from the frame's centre turned back.
  const levelAt = (x, y) => {
    const [dx, dy] = [(x - WIDTH / 2) / scale, (y - HEIGHT / 2) / scale];
    const cardX = dx * cosine + dy * sine + cardWidth / 2;
    const cardY = -dx * sine + dy * cosine + cardHeight / 2;
    if (cardX < 0 || cardX >= cardWidth || cardY < 0 || cardY >= cardHeight) return 0x82;
    const bar = Math.floor((cardX - 34) / 2);
    return cardY >= 34 && cardY < 104 && bar >= 0 && bar < bars.length && bars[bar] === '1' ? 0 : 255;
  };
  // Each pixel the mean of 4 × 4 points, as a camera's sensor averages the light over it.
  for (let y = 0; y < HEIGHT; y += 1) {
    for (let x = 0; x < WIDTH; x += 1) {
      let sum = 0;
      for (let i = 0; i < 16; i += 1) sum += levelAt(x + ((i & 3) + 0.5) / 4, y + ((i >> 2) + 0.5) / 4);
      gray[y * WIDTH + x] = sum / 16;
    }
  }
  return { gray, width: WIDTH, height: HEIGHT };
}

function textureFrame() {
  let state = 0x9e3779b9;
  const gray = new Uint8ClampedArray(WIDTH * HEIGHT);
  for (let i = 0; i < gray.length; i += 1) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    gray[i] = 96 + ((state >>> 0) % 64);
  }
  return { gray, width: WIDTH, height: HEIGHT };
}

const hints = new Map([[zxing.DecodeHintType.POSSIBLE_FORMATS, [zxing.BarcodeFormat.QR_CODE, zxing.BarcodeFormat.CODE_128]]]);
const library = new zxing.MultiFormatReader();
library.setHints(hints);
// The library's reader prints each miss of its one-dimensional reader; a benchmark has no use for it.
console.warn = () => {};

function floorRead(picture) {
  for (const bitmap of [
    () => new zxing.BinaryBitmap(new zxing.HybridBinarizer(picture)),
    () => new zxing.BinaryBitmap(new zxing.GlobalHistogramBinarizer(picture)),
    () => new zxing.BinaryBitmap(new zxing.HybridBinarizer(picture.invert())),
  ]) {
    try {
      return library.decodeWithState(bitmap()).getText();
    } catch {
      // The next picture.
    }
  }
  return null;
}

function pageRead(picture) {
  try {
    return reader.read_picture(picture).getText();
  } catch (failure) {
    if (!reader.is_no_code(failure)) throw failure;
    return null;
  }
}

/**
 * The processor time READ takes over FRAME, in milliseconds a read: the time the process ran, not
 * the time that passed, so that on a loaded machine (as CI runs it, beside other jobs) the time
 * spent waiting for a processor falls on neither side of the ratio.
 */
function timePerFrame(read, frame, count) {
  const picture = new zxing.RGBLuminanceSource(frame.gray, frame.width, frame.height);
  for (let i = 0; i < Math.min(10, count); i += 1) read(picture);
  const start = process.cpuUsage();
  for (let i = 0; i < count; i += 1) read(picture);
  const { user, system } = process.cpuUsage(start);
  return (user + system) / 1e3 / count;
}

/** A frame from a file (a made frame, or a photograph of the page's tests) as the page's reader takes it. */
function madeFrame(name, folder = '../tests/fixtures/camera-frames/') {
  const file = fileURLToPath(new URL(`${folder}${name}`, import.meta.url));
  const { width, height, data } = PNG.sync.read(fs.readFileSync(file));
  const picture = reader.frame_luminance(new Uint8ClampedArray(data), width, height);
  return { gray: Uint8ClampedArray.from(picture.getMatrix()), width, height };
}

const frames = [
  ['a card the library reads too', await cardFrame('3f9a1c0d5e7b2a4c6d8e0f12')],
  ['a card with a finder-like pattern in its data', await cardFrame('95f923f694620533e34b386d')],
  ['no code (random texture)', textureFrame()],
  ['a card\'s barcode turned 35°', turnedBarcodeFrame('c0ffee00d15ea5e0badcab1e', 35)],
  ['1 code in view', await sheetFrame(1)],
  ['30 codes in view', await sheetFrame(30)],
  ['80 codes in view', await sheetFrame(80)],
  ['made: empty', madeFrame('blank.png')],
  ['made: corner squares tiled', madeFrame('finders.png')],
  ['made: corner squares with one card', madeFrame('finders-with-card.png')],
  ['made: a sheet of 30 codes', madeFrame('sheet.png')],
  ['made: a card turned 20° among the squares', madeFrame('finders-with-card-turned-20.png')],
  ['made: noise, 1 px grains', madeFrame('noise-1px.png')],
  ['made: noise, 2 px grains', madeFrame('noise-2px.png')],
  // Several cards in view: each code read is hidden and the frame searched again.
  ['made: three cards in view', madeFrame('cards-qr-three.png')],
  ['made: a QR card and a barcode card in view', madeFrame('cards-mixed.png')],
  ['made: three barcode cards in view', madeFrame('cards-code128-three.png')],
  // A small photograph of a code whose finder-like patterns give the QR looks the most triples to
  // sample, each many ways; no reader reads it as it is.
  ['photograph qrcode-4-08 (240 × 240)', madeFrame('qrcode-4-08.png', '../web/src/camera/test-fixtures/')],
  ['photograph qrcode-4-13 (240 × 240)', madeFrame('qrcode-4-13.png', '../web/src/camera/test-fixtures/')],
];
const ratios = [];
for (const [name, frame] of frames) {
  const picture = new zxing.RGBLuminanceSource(frame.gray, frame.width, frame.height);
  // The sheets cost far more a frame; fewer runs give as steady a figure.
  const count = frame.width === WIDTH ? runs : Math.max(1, Math.ceil(runs / (frame.width > SHEET_WIDTH ? 40 : 10)));
  // Alternated, so that a change in the machine's load falls on both alike.
  let page = 0;
  let floor = 0;
  for (let round = 0; round < 3; round += 1) {
    floor += timePerFrame(floorRead, frame, count);
    page += timePerFrame(pageRead, frame, count);
  }
  console.log(
    `${name}: page reader ${(page / 3).toFixed(2)} ms a frame (${pageRead(picture) ?? 'nothing'}), ` +
      `floor ${(floor / 3).toFixed(2)} ms (${floorRead(picture) ?? 'nothing'}), ratio ${(page / floor).toFixed(2)}`,
  );
  ratios.push({ name, page: page / 3, floor: floor / 3, ratio: page / floor });
}
ratios.sort((a, b) => a.ratio - b.ratio);
const median = ratios[ratios.length >> 1];
const worst = ratios[ratios.length - 1];
const describe = ({ name, page, floor, ratio }) => `${ratio.toFixed(2)} (${name}: ${page.toFixed(2)} ms, floor ${floor.toFixed(2)} ms)`;
console.log(`median frame: ratio ${describe(median)}`);
console.log(`worst frame: ratio ${describe(worst)}`);
await server.close();
