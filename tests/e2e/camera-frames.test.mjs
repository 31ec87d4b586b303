// The page's camera reader and the core's frame reader, shown the same camera frames: codes drawn
// by the page's own QR and barcode libraries, printed on a card, laid on a desk and photographed as
// ImageMagick makes it (turned, slanted, out of focus, dim, noisy, compressed, inverted). In frame
// mode the page reads a code before it sends the frame, and the core then reads it again: a frame
// that the page reads must be read by the core too, to the same text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { artifact, harnessPath, startHarness } from './harness.mjs';
import { launchCameraBrowser, pngSize, seedDesk, serveCameraHost } from './attendance-support.mjs';
import { seedOwner } from './session.mjs';

const run = promisify(execFile);
const web = fileURLToPath(new URL('../../web/', import.meta.url));
const require = createRequire(`${web}package.json`);
const QRCode = require('qrcode');
const JsBarcode = require('jsbarcode');
const { PNG } = require('pngjs');
const readCode = path.join(path.dirname(harnessPath), 'read-code');

let server;
let pageReader;
let zxing;

before(async () => {
  const { createServer } = await import(require.resolve('vite'));
  // The page's reader module compiled as the page's tests compile it.
  server = await createServer({
    root: web,
    configFile: false,
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false },
    appType: 'custom',
    ssr: { noExternal: ['@zxing/library'] },
  });
  pageReader = await server.ssrLoadModule('/src/camera/reader.ts');
  zxing = await server.ssrLoadModule('@zxing/library/esm/index');
});

after(async () => {
  await server?.close();
});

// Card codes as the students' cards carry them: 24 hexadecimal characters.
const CODES = ['3f9a1c0d5e7b2a4c6d8e0f12', '95f923f694620533e34b386d', 'c0ffee00d15ea5e0badcab1e'];

/** A card's QR code as the card view draws it. */
async function drawnQr(code, file) {
  fs.writeFileSync(file, await QRCode.toBuffer(code, { width: 256, margin: 1 }));
}

/** A card's Code 128 barcode as the card view draws it: 2-pixel bars, 70 high, a margin of 10. */
function drawnBarcode(code, file) {
  const drawn = {};
  JsBarcode(drawn, code, { format: 'CODE128', width: 2, height: 70, margin: 10, displayValue: false });
  const bars = drawn.encodings.map((encoding) => encoding.data).join('');
  const png = new PNG({ width: 2 * bars.length + 20, height: 90 });
  png.data.fill(255);
  for (let y = 10; y < 80; y += 1) {
    for (let x = 0; x < 2 * bars.length; x += 1) {
      if (bars[x >> 1] !== '1') continue;
      const at = 4 * (y * png.width + 10 + x);
      png.data[at] = png.data[at + 1] = png.data[at + 2] = 0;
    }
  }
  fs.writeFileSync(file, PNG.sync.write(png));
}

// How each card is photographed: ImageMagick's steps from the printed card (white, with a border
// of paper) to a 640 × 480 camera frame of it on a grey desk. Each step list ends with the frame.
const DESK = ['-background', '#7d838a', '-gravity', 'center', '-extent', '640x480'];
const SLANT = ['-virtual-pixel', 'background', '-background', '#7d838a', '-distort', 'Perspective'];
const CONDITIONS = [
  ['upright', [...DESK]],
  ['out of focus', [...DESK, '-blur', '0x1.6']],
  ['slanted away', [...DESK, ...SLANT, '180,100 215,120 460,100 425,120 180,380 160,390 460,380 480,390']],
  ['slanted sideways', [...DESK, ...SLANT, '180,100 190,130 460,100 460,80 180,380 190,350 460,380 460,400']],
  ['dim and flat', [...DESK, '+level', '35%,65%']],
  ['noisy', [...DESK, '-attenuate', '0.6', '+noise', 'Gaussian']],
  ['inverted', [...DESK, '-negate']],
  ['inverted and out of focus', [...DESK, '-negate', '-blur', '0x1.2']],
  ['turned 10°', ['-background', '#7d838a', '-rotate', '10', ...DESK]],
  ['turned 20°', ['-background', '#7d838a', '-rotate', '20', ...DESK]],
  ['turned 90°', ['-background', '#7d838a', '-rotate', '90', ...DESK]],
  ['turned 135°, dim', ['-background', '#7d838a', '-rotate', '135', ...DESK, '+level', '30%,75%']],
  // Turned and slanted at once: the bars lie level in only a few rows of the picture turned for them.
  ...[25, 30].map((degrees) => [
    `turned ${degrees}°, slanted sideways`,
    ['-resize', '85%', '-background', '#7d838a', '-rotate', String(degrees), ...DESK, ...SLANT, '180,100 185,115 460,100 460,90 180,380 185,365 460,380 460,390'],
  ]),
  ['everything at once', ['-background', '#7d838a', '-rotate', '-6', ...DESK, '-blur', '0x1', '+level', '25%,80%', '-attenuate', '0.4', '+noise', 'Gaussian', '-quality', '50']],
];
// Noise differs from seed to seed: a frame with noise is made with each of these, as a camera's
// frames of one card differ, so that one lucky pattern of noise cannot hide a disagreement.
const NOISE_SEEDS = ['1', '2', '3', '4', '5'];
// Cards held turned further, slanted, or turned and inverted, that the core reads: the page is the
// gate in frame mode, so it must read each of them too (a card smaller in the frame, so that all
// of it stays in view when turned).
const TURN = (degrees) => ['-resize', '85%', '-background', '#7d838a', '-rotate', String(degrees), ...DESK];
const PORTRAIT = (degrees) => ['-resize', '72%', '-background', '#7d838a', '-rotate', String(degrees), ...DESK];
const GATE_CONDITIONS = [
  ['turned 35°', TURN(35)],
  ['turned −35°', TURN(-35)],
  ['turned 40°, smaller', ['-resize', '75%', '-background', '#7d838a', '-rotate', '40', ...DESK]],
  ['inverted and turned 20°', [...TURN(20), '-negate']],
  ['inverted and turned 35°, smaller', ['-resize', '75%', '-background', '#7d838a', '-rotate', '35', ...DESK, '-negate']],
  // Dark desk in every row before the bars, which the page's barcode reader once stumbled on.
  ['upright', [...DESK]],
  ['slanted as a keystone', [...TURN(0), ...SLANT, '180,100 150,120 460,100 490,120 180,380 210,360 460,380 430,360']],
  // Held upright (portrait): a smaller card, so that all of it stays in view.
  ['turned 90°', PORTRAIT(90)],
  ['turned 90°, out of focus', [...PORTRAIT(90), '-blur', '0x0.5']],
  ['turned −90°, out of focus', [...PORTRAIT(-90), '-blur', '0x0.6']],
  ['inverted and turned 90°', [...PORTRAIT(90), '-negate']],
  ['inverted and turned −90°', [...PORTRAIT(-90), '-negate']],
  ['inverted and turned 90°, out of focus', [...PORTRAIT(90), '-negate', '-blur', '0x0.5']],
];

/** The frame's luminance as the page's canvas source takes it from each pixel. */
function pageLuminance(file) {
  const { width, height, data } = PNG.sync.read(fs.readFileSync(file));
  const gray = new Uint8ClampedArray(width * height);
  for (let i = 0; i < gray.length; i += 1) {
    gray[i] = (306 * data[4 * i] + 601 * data[4 * i + 1] + 117 * data[4 * i + 2] + 0x200) >> 10;
  }
  return new zxing.RGBLuminanceSource(gray, width, height);
}

function pageRead(file) {
  try {
    return pageReader.read_picture(pageLuminance(file)).getText();
  } catch (error) {
    if (pageReader.is_no_code(error)) return null;
    throw error;
  }
}

async function coreRead(file) {
  try {
    return (await run(readCode, [file])).stdout.trim();
  } catch (error) {
    if (error.code === 1) return null;
    throw error;
  }
}

/** Every frame of one symbology under CONDITIONS: [condition, code, frame file]. */
async function frames(symbology, conditions = CONDITIONS) {
  const made = [];
  for (const [index, code] of CODES.entries()) {
    const drawn = artifact(`camera-${symbology}-${index}.png`);
    if (symbology === 'qr') await drawnQr(code, drawn);
    else drawnBarcode(code, drawn);
    for (const [condition, steps] of conditions) {
      for (const seed of steps.includes('+noise') ? NOISE_SEEDS : ['1']) {
        // JPEG when the steps choose a quality, as a camera's compressed frame; PNG otherwise.
        const lossy = steps.includes('-quality');
        const name = `${condition.replace(/\W+/g, '-')}-${seed}`;
        const frame = artifact(`camera-${symbology}-${index}-${name}.${lossy ? 'jpg' : 'png'}`);
        execFileSync('convert', ['-seed', seed, drawn, '-bordercolor', 'white', '-border', '24', ...steps, frame]);
        const png = lossy ? `${frame}.png` : frame;
        if (lossy) execFileSync('convert', [frame, png]);
        made.push({ condition: seed === '1' ? condition : `${condition} (noise ${seed})`, code, frame, png });
      }
    }
  }
  return made;
}

for (const symbology of ['qr', 'code128']) {
  test(`every ${symbology === 'qr' ? 'QR' : 'Code 128'} frame the page reads, the core reads to the same text`, async () => {
    const disagreements = [];
    let read = 0;
    const made = await frames(symbology);
    for (const { condition, code, frame, png } of made) {
      const page = pageRead(png);
      if (page === null) continue;
      read += 1;
      assert.equal(page, code, `the page misread ${condition} (${frame})`);
      const core = await coreRead(png);
      if (core !== page) disagreements.push(`${condition} ${code}: page ${page}, core ${core ?? 'nothing'}`);
    }
    console.log(`${symbology}: the page read ${read} of ${made.length} frames`);
    assert.deepEqual(disagreements, []);
  });
}

test('every turned, slanted or inverted and turned Code 128 frame the core reads, the page reads too', async () => {
  const misses = [];
  for (const { condition, code, frame, png } of await frames('code128', GATE_CONDITIONS)) {
    const core = await coreRead(png);
    assert.equal(core, code, `the core does not read ${condition} (${frame})`);
    const page = pageRead(png);
    if (page !== code) misses.push(`${condition} ${code}: page ${page ?? 'nothing'}`);
  }
  assert.deepEqual(misses, []);
});

// The check-in takes a frame of at most this many Base64 characters.
const LARGEST_FRAME_TEXT = JSON.parse(fs.readFileSync(new URL('../../data/camera_reader.json', import.meta.url), 'utf8')).largestFrameText;

/** Gaussian noise of standard deviation SIGMA from a seeded generator, as a camera's sensor adds it. */
function noise(seed) {
  let state = seed >>> 0 || 1;
  const uniform = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return ((state >>> 0) + 0.5) / 2 ** 32;
  };
  return (sigma) => sigma * Math.sqrt(-2 * Math.log(uniform())) * Math.cos(2 * Math.PI * uniform());
}

/**
 * A Y4M video of a card's QR code (8 px a module) on white paper in the middle of a grey desk,
 * WIDTH × HEIGHT, every frame with fresh noise in its light and both colour planes: the most
 * detail a camera puts in a frame, which a PNG cannot pack small.
 */
function noisyCameraVideo(file, code, width, height, frames = 5) {
  const { modules } = QRCode.create(code);
  const side = (modules.size + 8) * 8;
  const [left, top] = [(width - side) >> 1, (height - side) >> 1];
  const dark = (x, y) => {
    const [mx, my] = [Math.floor((x - left) / 8) - 4, Math.floor((y - top) / 8) - 4];
    return mx >= 0 && my >= 0 && mx < modules.size && my < modules.size && modules.get(my, mx) === 1;
  };
  const onCard = (x, y) => x >= left && y >= top && x < left + side && y < top + side;
  const parts = [Buffer.from(`YUV4MPEG2 W${width} H${height} F5:1 Ip A1:1 C420jpeg\n`)];
  const sensor = noise(0x5eed);
  for (let frame = 0; frame < frames; frame += 1) {
    const luma = Buffer.alloc(width * height);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        const level = onCard(x, y) ? (dark(x, y) ? 40 : 215) : 125;
        luma[y * width + x] = Math.max(0, Math.min(255, Math.round(level + sensor(14))));
      }
    }
    const chroma = Buffer.alloc((width / 2) * (height / 2) * 2);
    for (let i = 0; i < chroma.length; i += 1) chroma[i] = Math.max(0, Math.min(255, Math.round(128 + sensor(8))));
    parts.push(Buffer.from('FRAME\n'), luma, chroma);
  }
  fs.writeFileSync(file, Buffer.concat(parts));
}

test('a noisy camera frame the page reads is handed over within the check-in\'s limits and checks the student in', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  const desk = await seedDesk(harness, ['Asha Perera']);
  const [asha] = desk.students;
  const host = await serveCameraHost();
  t.after(() => host.close());
  // A 4:3 camera and the largest frame the page hands over.
  for (const [width, height] of [[1280, 960], [1280, 1280]]) {
    const video = artifact(`camera-noisy-${width}x${height}.y4m`);
    noisyCameraVideo(video, asha.card_code, width, height);
    const camera = await launchCameraBrowser(video);
    try {
      const page = await camera.newPage();
      await page.goto(`${host.url}?frame`);
      const report = page.getByRole('list', { name: 'Reports' }).getByRole('listitem').first();
      await report.waitFor();
      const frame = await report.textContent();
      const png = Buffer.from(frame, 'base64');
      fs.writeFileSync(artifact(`camera-noisy-${width}x${height}-frame.png`), png);
      assert.deepEqual(pngSize(png), { width, height });
      assert.ok(frame.length <= LARGEST_FRAME_TEXT, `${width} × ${height}: ${frame.length} characters`);
      const answer = await harness.call('checkInCamera', { classId: desk.classes.cards.id, frame });
      assert.equal(answer.ok?.studentId, asha.id, `${width} × ${height}: ${JSON.stringify(answer).slice(0, 200)}`);
    } finally {
      await camera.close();
    }
  }
});

test('with several students\' cards in view, the page and the check-in both take the card nearest the middle', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  const desk = await seedDesk(harness, ['Asha Perera', 'Nimal Silva', 'Kamala Devi']);
  const handOver = await server.ssrLoadModule('/src/camera/frame_png.ts');
  const cards = [];
  for (const [index, student] of desk.students.entries()) {
    const qr = artifact(`camera-cards-qr-${index}.png`);
    const barcode = artifact(`camera-cards-barcode-${index}.png`);
    await drawnQr(student.card_code, qr);
    drawnBarcode(student.card_code, barcode);
    cards.push({ student, qr, barcode });
  }
  // Where each card lies in a 1,280 × 720 frame (its centre), the one held out nearest the middle;
  // the library finds the others first.
  const layouts = [
    ['three QR codes in a row', [['qr', 200, 360], ['qr', 620, 390], ['qr', 1070, 330]], 1],
    ['two QR codes, the held one off-centre', [['qr', 200, 190], ['qr', 800, 440]], 1],
    ['a QR code and a barcode', [['qr', 190, 210], ['barcode', 800, 430]], 1],
    ['two barcodes stacked', [['barcode', 640, 140], ['barcode', 610, 420]], 1],
  ];
  for (const [name, placed, held] of layouts) {
    const file = artifact(`camera-cards-${name.replace(/\W+/g, '-')}.png`);
    const steps = ['-size', '1280x720', 'xc:#7d838a'];
    for (const [index, [kind, x, y]] of placed.entries()) {
      const card = cards[index][kind];
      const { width, height } = pngSize(fs.readFileSync(card));
      steps.push('(', card, '-bordercolor', 'white', '-border', '24', ')', '-geometry',
        `+${x - (width >> 1) - 24}+${y - (height >> 1) - 24}`, '-composite');
    }
    execFileSync('convert', [...steps, '-strip', `PNG24:${file}`]);
    const expected = cards[held].student;
    assert.equal(pageRead(file), expected.card_code, `${name}: the page read another card`);
    // The frame as the page hands it over: the grey PNG of the picture's light.
    const { width, height, data } = PNG.sync.read(fs.readFileSync(file));
    const frame = handOver.frame_png_base64(new Uint8ClampedArray(data), width, height);
    const answer = await harness.call('checkInCamera', { classId: desk.classes.cards.id, frame });
    assert.equal(answer.ok?.studentId, expected.id, `${name}: ${JSON.stringify(answer).slice(0, 200)}`);
  }
});
