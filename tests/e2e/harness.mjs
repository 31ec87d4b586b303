// Starts the test harness on a fresh data folder and a headless Chromium for the browser tests.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

// The longest any wait of the browser tests may last. Only a page that never shows what it should
// reaches it; a loaded machine that is merely slow does not, so no test fails for the machine.
export const WAIT_LIMIT = 3 * 60_000;

/** Polls `check` (which may be async) until it holds; fails only past WAIT_LIMIT. */
export async function until(check, what = 'condition') {
  const end = Date.now() + WAIT_LIMIT;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

export const harnessPath = process.env.QUILLSTEAD_HARNESS ?? path.resolve('build-test/institute-harness');
export const artifactsDir = process.env.QUILLSTEAD_ARTIFACTS ?? path.join(os.tmpdir(), 'quillstead-e2e');

// Folders made here for harnesses' data. Tests start a harness again on a stopped one's folder,
// so they are removed when the test file's process ends, not at each stop; a scale test's
// institute is over a hundred megabytes.
const madeFolders = [];
process.once('exit', () => {
  for (const folder of madeFolders) fs.rmSync(folder, { recursive: true, force: true });
});

export async function startHarness({ dataDir, fixedTime, saveTo, extraArgs = [] } = {}) {
  let dir = dataDir;
  if (dir == null) {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-e2e-'));
    madeFolders.push(dir);
  }
  const args = ['--data-dir', dir];
  if (fixedTime) args.push('--fixed-time', fixedTime);
  // Save dialogs then choose their proposed file name inside this folder.
  if (saveTo) args.push('--save-to', saveTo);
  args.push(...extraArgs);
  const child = spawn(harnessPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const first = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`harness exited with ${code}`)));
  });
  const [url, token] = first.split(' ');
  const command = async (name, args) => {
    const response = await fetch(`${url}__command/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Harness-Token': token },
      body: JSON.stringify(args),
    });
    return response.json();
  };
  return {
    url,
    token,
    dataDir: dir,
    call: (method, input = null) => command('institute_call', { method, input }),
    command,
    // Stopping a stopped harness answers at once: a child ended by a signal has no exit code, only
    // its signal, and its exit event has already gone by.
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
    },
  };
}

// The first-run guide covers the page until it is finished or skipped on this computer. Tests
// of other screens start as on a computer where it was skipped; the guide's own tests ask for it.
function skipGuideOnThisComputer() {
  const read = Storage.prototype.getItem;
  Storage.prototype.getItem = function getItem(key) {
    const value = read.call(this, key);
    return value === null && String(key).startsWith('institute.guide.v1.') ? 'skipped' : value;
  };
}

/**
 * Writes VALUES into the page's local storage as its next load begins, before any of the page's
 * own scripts, and only for that one load. A value written with page.evaluate into a page still
 * starting can be overwritten by what the page then stores itself (its language, say), so the
 * load after it would show the page's choice rather than the test's.
 */
export async function storeForNextLoad(page, values) {
  const once = `stored-for-load-${Math.random().toString(36).slice(2)}`;
  await page.addInitScript(
    ([entries, key]) => {
      try {
        if (window !== window.top || sessionStorage.getItem(key) !== null) return;
        sessionStorage.setItem(key, '1');
        for (const [name, value] of entries) localStorage.setItem(name, value);
      } catch {
        // A document with no storage of its own (about:blank) leaves the values for the next load.
      }
    },
    [Object.entries(values), once],
  );
}

/** Chromium for the tests; ARGS adds switches (a fake camera, say). */
export async function launchBrowser({ guide = false, args = [] } = {}) {
  const browser = await launch(args);
  return guide ? browser : withGuideSkipped(browser);
}

/** Makes every page of BROWSER start with the guide already skipped on this computer. */
export function withGuideSkipped(browser) {
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    await context.addInitScript(skipGuideOnThisComputer);
    return context;
  };
  return browser;
}

async function launch(extraArgs) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extraArgs,
    ],
  });
  // Every wait and action of a page waits for what it needs up to the shared limit, instead of
  // Playwright's thirty seconds, which a loaded machine can exceed.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(WAIT_LIMIT);
    followRequests(context);
    return context;
  };
  // A page of its own context, made by the browser's newContext as it stands when it is called.
  browser.newPage = async (options) => {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    page.on('close', () => context.close().catch(() => {}));
    return page;
  };
  return browser;
}

// For each browser context: the requests its pages have sent that have not yet answered, and
// the waiters to wake when one answers.
const following = new WeakMap();

function followRequests(context) {
  const open = new Set();
  const waiters = [];
  const answered = (request) => {
    if (open.delete(request)) for (const wake of waiters.splice(0)) wake();
  };
  context.on('request', (request) => open.add(request));
  context.on('requestfinished', answered);
  context.on('requestfailed', answered);
  following.set(context, { open, answer: () => new Promise((resolve) => waiters.push(resolve)) });
}

function sentBy(request, page) {
  try {
    return request.frame().page() === page;
  } catch {
    return false; // A worker's request has no frame.
  }
}

/** Waits for PAGE's next animation frame, and for one task after it. */
export function nextFrame(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

/**
 * Waits until the fonts of the text PAGE shows have come in and a frame has been drawn with
 * them: a run of text asks for its fonts when it is first laid out, and they come in after.
 */
export function fontsDrawn(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    await frame();
    await document.fonts.ready;
    await frame();
  });
}

/**
 * Waits until PAGE has drawn a frame after everything done to it so far, every request it had
 * sent by then (bridge calls, parts of the page loaded late) has answered, and a frame after
 * those answers has been drawn too. Whatever an input was going to send or show has then been
 * sent or shown: a test checks after this that something did not happen.
 */
export async function settled(page) {
  const tracked = following.get(page.context());
  if (tracked === undefined) throw new Error('settled: the page is not in a context of launchBrowser');
  const waiting = () => [...tracked.open].some((request) => sentBy(request, page));
  for (;;) {
    await nextFrame(page);
    if (!waiting()) return;
    while (waiting()) await tracked.answer();
  }
}

export function artifact(name) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  return path.join(artifactsDir, name);
}
