#!/usr/bin/env node
// Do the page's camera reader and the core's agree? Reads every frame of a corpus (colour PNGs, as
// bench/camera_corpus.sh makes them) as each side would: the page's reader on the frame's light,
// the core's (the read-code tool, the check-in's own reader) on the grey PNG the page hands over
// for that frame. Prints each frame the two answer differently (read by one only, or two texts),
// then the totals by photograph collection and folder, and by look (as taken, turned, tipped).
// A frame whose expected text is known (the collection's .txt beside the photograph) and that a
// side reads as another text is counted as a misreading of that side.
//
//   node bench/camera_readers_agree.mjs CORPUS [--jobs N] [--match TEXT] [--out FILE] [--answers FILE]
//
// CORPUS holds frames/*.png and sources/*.txt; the core's tool is build-test/read-code unless
// QUILLSTEAD_READ_CODE names another. --match keeps the frames whose name holds TEXT; --out
// writes every frame's answers as JSON lines; --answers reads them back from such a file instead
// of reading the frames (its frames still in CORPUS), to count an earlier run again.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    jobs: { type: 'string', default: '3' },
    match: { type: 'string', default: '' },
    out: { type: 'string' },
    answers: { type: 'string' },
    shard: { type: 'string' },
  },
});
const corpus = positionals[0];
if (!corpus) throw new Error('usage: camera_readers_agree.mjs CORPUS [--jobs N] [--match TEXT] [--out FILE]');
const here = path.dirname(fileURLToPath(import.meta.url));
const readCode = process.env.QUILLSTEAD_READ_CODE ?? path.join(here, '../build-test/read-code');
const frames = fs
  .readdirSync(path.join(corpus, 'frames'))
  .filter((name) => name.endsWith('.png') && name.includes(options.match))
  .sort();

if (options.shard !== undefined) {
  await readShard(Number(options.shard), Number(options.jobs));
} else {
  await compare();
}

/** Reads the frames of one shard on both sides and writes one JSON line a frame. */
async function readShard(shard, jobs) {
  const web = path.join(here, '../web/');
  const require = createRequire(path.join(web, 'package.json'));
  const { createServer } = await import(require.resolve('vite'));
  const server = await createServer({
    root: web,
    configFile: false,
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
    ssr: { noExternal: ['@zxing/library'] },
  });
  const reader = await server.ssrLoadModule('/src/camera/reader.ts');
  const { frame_levels, grey_png } = await server.ssrLoadModule('/src/camera/frame_png.ts');
  const { PNG } = require('pngjs');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'readers-agree-'));
  for (let i = shard; i < frames.length; i += jobs) {
    const name = frames[i];
    const { width, height, data } = PNG.sync.read(fs.readFileSync(path.join(corpus, 'frames', name)));
    const rgba = new Uint8ClampedArray(width * height * 4);
    const channels = data.length / (width * height);
    for (let p = 0; p < width * height; p++) {
      for (let c = 0; c < 3; c++) rgba[p * 4 + c] = data[p * channels + (channels >= 3 ? c : 0)];
      rgba[p * 4 + 3] = 255;
    }
    let started = performance.now();
    let page = null;
    try {
      page = reader.read_picture(reader.frame_luminance(rgba, width, height)).getText();
    } catch (miss) {
      if (!reader.is_no_code(miss)) page = `FAILED: ${miss}`;
    }
    const pageMs = performance.now() - started;
    // The frame as the page hands it over: its light as a grey PNG.
    const grey = path.join(scratch, 'frame.png');
    fs.writeFileSync(grey, grey_png(frame_levels(rgba, width, height), width, height));
    started = performance.now();
    const run = spawnSync(readCode, [grey], { encoding: 'utf8', timeout: 300_000 });
    const coreMs = performance.now() - started;
    // The tool ends its text with a newline of its own.
    const core = run.status === 0 ? run.stdout.slice(0, -1) : run.status === 1 ? null : `FAILED: ${run.stderr || run.signal}`;
    process.stdout.write(`${JSON.stringify({ frame: name, page, core, pageMs, coreMs })}\n`);
  }
  fs.rmSync(scratch, { recursive: true, force: true });
  await server.close();
}

/** Runs the shards side by side, then prints the frames and totals where the readers differ. */
async function compare() {
  const jobs = Number(options.jobs);
  const answers = [];
  if (options.answers) {
    const kept = new Set(frames);
    for (const line of fs.readFileSync(options.answers, 'utf8').split('\n')) {
      if (line && kept.has(JSON.parse(line).frame)) answers.push(JSON.parse(line));
    }
  } else await Promise.all(
    Array.from({ length: jobs }, (_, shard) =>
      new Promise((resolve, reject) => {
        const child = spawn(process.execPath, [fileURLToPath(import.meta.url), corpus, '--jobs', String(jobs), '--shard', String(shard), '--match', options.match], {
          stdio: ['ignore', 'pipe', 'inherit'],
        });
        let pending = '';
        child.stdout.on('data', (chunk) => {
          pending += chunk;
          const lines = pending.split('\n');
          pending = lines.pop();
          for (const line of lines) {
            answers.push(JSON.parse(line));
            if (answers.length % 50 === 0) process.stderr.write(`${answers.length} of ${frames.length} frames\n`);
          }
        });
        child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`shard ${shard} ended ${code}`))));
      }),
    ),
  );
  answers.sort((a, b) => a.frame.localeCompare(b.frame));
  if (options.out) fs.writeFileSync(options.out, answers.map((answer) => `${JSON.stringify(answer)}\n`).join(''));

  const expected = (frame) => {
    const file = path.join(corpus, 'sources', `${frame.split('@')[0]}.txt`);
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
  };
  const totals = new Map();
  const count = (key, field) => {
    const row = totals.get(key) ?? { frames: 0, pageOnly: 0, coreOnly: 0, twoTexts: 0, pageWrong: 0, coreWrong: 0 };
    row.frames += 1;
    if (field) row[field] += 1;
    totals.set(key, row);
  };
  console.log('frame\tpage\tcore\tpage ms\tcore ms');
  for (const answer of answers) {
    const text = expected(answer.frame);
    let field = null;
    if (answer.page !== null && answer.core === null) field = 'pageOnly';
    else if (answer.page === null && answer.core !== null) field = 'coreOnly';
    else if (answer.page !== answer.core) field = 'twoTexts';
    const [source, look] = answer.frame.replace(/\.png$/, '').split('@');
    // The collection and its folder (zxing-qrcode-2, jsqr-qrcode), before the photograph's own name.
    const folder = /^(?:(?:zxing-cpp|zxing|jsqr)-(?:qrcode|code128)(?:-\d+)?|made-cards|boofcv-[a-z_]+)/.exec(source)?.[0] ?? source;
    const keys = [`folder ${folder}`, `look ${look.replace(/-?\d+$/, '')}`, 'all'];
    for (const key of keys) count(key, field);
    for (const [side, wrong] of [['page', 'pageWrong'], ['core', 'coreWrong']]) {
      if (text !== null && answer[side] !== null && answer[side] !== text) {
        for (const key of keys) totals.get(key)[wrong] += 1;
      }
    }
    if (field) {
      const shown = (value) => (value === null ? '-' : JSON.stringify(value.length > 40 ? `${value.slice(0, 40)}…` : value));
      console.log(`${answer.frame}\t${shown(answer.page)}\t${shown(answer.core)}\t${answer.pageMs.toFixed(0)}\t${answer.coreMs.toFixed(0)}\t${field}`);
    }
  }
  console.log('\nkey\tframes\tpage only\tcore only\ttwo texts\tpage misread\tcore misread');
  for (const [key, row] of [...totals].sort()) {
    console.log(`${key}\t${row.frames}\t${row.pageOnly}\t${row.coreOnly}\t${row.twoTexts}\t${row.pageWrong}\t${row.coreWrong}`);
  }
}
