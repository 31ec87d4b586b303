// The camera's code reader in the real window: it runs in a worker that the page starts from its
// own embedded files, under the window's content security policy and its own URL scheme. The
// window has no camera here, so the worker is given a frame of a card's QR code directly, as the
// camera loop gives it each frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { PROGRAM } from './support.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const QRCode = require('qrcode');
const { PNG } = require('pngjs');

const CODE = '3f9a1c0d5e7b2a4c6d8e0f12';

/** The page build embedded in the program: its worker file, named by the build's hash. */
function workerPath() {
  const assets = path.join(path.dirname(PROGRAM), 'web-dist', 'assets');
  const workers = fs.readdirSync(assets).filter((name) => /^reader\.worker-.*\.js$/.test(name));
  assert.equal(workers.length, 1, `one camera worker in ${assets}`);
  return `/assets/${workers[0]}`;
}

test('the camera worker starts in the real window and reads a card’s QR code', async (t) => {
  const desktop = await startDesktop();
  const session = await startProgram(desktop, PROGRAM);
  t.after(async () => {
    await session.quit();
    await desktop.stop();
  });
  await session.waitRole('heading', 'Create institute account');
  const png = PNG.sync.read(await QRCode.toBuffer(CODE, { width: 256, margin: 4 }));
  const answers = await session.scriptAsync(
    `const [url, width, height, rgba] = args;
     const bytes = Uint8ClampedArray.from(atob(rgba), (c) => c.charCodeAt(0));
     const read = (pixels) => new Promise((resolve) => {
       const worker = new Worker(url, { type: 'module' });
       worker.onmessage = ({ data }) => { worker.terminate(); resolve(data); };
       worker.onerror = (event) => { worker.terminate(); resolve({ failure: 'worker error: ' + event.message }); };
       worker.postMessage({ pixels, width, height });
     });
     return [await read(bytes), await read(new Uint8ClampedArray(width * height * 4).fill(255))];`,
    workerPath(),
    png.width,
    png.height,
    Buffer.from(png.data).toString('base64'),
  );
  assert.deepEqual(answers, [{ text: CODE }, { text: null }]);
});
