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

export async function launchBrowser() {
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
