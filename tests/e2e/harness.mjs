// Starts the test harness on a fresh data folder and a headless Chromium for the browser tests.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export const harnessPath = process.env.QUILLSTEAD_HARNESS ?? path.resolve('build-test/institute-harness');
export const artifactsDir = process.env.QUILLSTEAD_ARTIFACTS ?? path.join(os.tmpdir(), 'quillstead-e2e');

export async function startHarness({ dataDir, fixedTime, saveTo, extraArgs = [] } = {}) {
  const dir = dataDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'quill-e2e-'));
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
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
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

export async function launchBrowser({ guide = false } = {}) {
  const browser = await launch();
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
  browser.newPage = async (options) => {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    page.on('close', () => context.close().catch(() => {}));
    return page;
  };
  return browser;
}

function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export function artifact(name) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  return path.join(artifactsDir, name);
}
