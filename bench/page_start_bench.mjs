#!/usr/bin/env node
// Page start-up benchmark: the time from navigation to the sign-in screen being ready (its
// "Sign in" button laid out, visible and enabled) in headless Chromium against the test harness,
// interleaved with two floors measured in the same run, served on 127.0.0.1 by a small Node
// server: a minimal page with one form and one button in plain HTML, and the same form drawn by
// React from a module script (bench/page_floor, built here with the page's own Vite and React),
// which shows how much of the figure React itself takes. Reports the medians and the ratios.
//
//   node bench/page_start_bench.mjs [--harness PATH] [--runs N] [--language en|si|ta]
//
// Each run opens a fresh browser context (no cache, no stored state besides the language), so
// every run fetches and starts the page as on a cold start of the application.
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({
  options: {
    harness: { type: 'string' },
    runs: { type: 'string', default: '15' },
    language: { type: 'string', default: 'en' },
    warmup: { type: 'string', default: '2' },
  },
});
if (options.harness) process.env.QUILLSTEAD_HARNESS = path.resolve(options.harness);
const runs = Number(options.runs);
const warmup = Number(options.warmup);
const language = options.language;
if (!Number.isInteger(runs) || runs < 1 || !Number.isInteger(warmup) || warmup < 0) {
  throw new Error('--runs must be a positive whole number and --warmup a whole number');
}

const { startHarness, launchBrowser } = await import('../tests/e2e/harness.mjs');
const { seedOwner, callOk } = await import('../tests/e2e/session.mjs');
const { wording } = await import('../tests/e2e/receipts-support.mjs');

const buttonText = wording(language, 'Sign in');

// The floor: the least a page can do to show a sign-in button.
const MINIMAL_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in</title></head>
<body><form><label>Email <input name="email" type="email"></label>
<button type="submit">${buttonText}</button></form></body></html>`;

// The React floor, built into a fresh folder with the page's own tool chain and React.
async function buildReactFloor() {
  const web = path.resolve(import.meta.dirname, '../web');
  const { build } = await import(createRequire(path.join(web, 'package.json')).resolve('vite'));
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-page-floor-'));
  await build({ configFile: path.resolve(import.meta.dirname, 'page_floor/vite.config.mjs'), build: { outDir } });
  return outDir;
}

const CONTENT_TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript' };

function startFloorServer(reactFloorDir) {
  const server = http.createServer((request, response) => {
    const { pathname } = new URL(request.url, 'http://floor');
    if (pathname === '/') {
      response.writeHead(200, { 'Content-Type': CONTENT_TYPES['.html'], 'Cache-Control': 'no-store' });
      response.end(MINIMAL_PAGE);
      return;
    }
    // The React floor's own files; nothing outside its folder is served.
    const relative = pathname === '/react/' ? 'index.html' : pathname.slice('/react/'.length);
    const file = path.resolve(reactFloorDir, relative);
    if (!pathname.startsWith('/react/') || !file.startsWith(reactFloorDir + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Runs in the page before any of its scripts: notes performance.now() (milliseconds since the
// navigation started) at the first moment a button with TEXT is laid out, visible and enabled.
// Checked on every change of the document, so the moment is not rounded to a frame.
function watchForButton(text) {
  window.__buttonReadyAt = null;
  const ready = () =>
    Array.from(document.querySelectorAll('button')).some(
      (button) =>
        button.textContent.trim() === text &&
        !button.disabled &&
        button.getClientRects().length > 0 &&
        button.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }),
    );
  const check = () => {
    if (window.__buttonReadyAt !== null || document.documentElement === null) return;
    if (ready()) {
      window.__buttonReadyAt = performance.now();
      observer.disconnect();
    }
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
}

async function measure(browser, url, storedLanguage) {
  const context = await browser.newContext();
  try {
    if (storedLanguage !== 'en') {
      await context.addInitScript((value) => localStorage.setItem('institute.uiLanguage', value), storedLanguage);
    }
    await context.addInitScript(watchForButton, buttonText);
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.__buttonReadyAt !== null, null, { timeout: 20_000, polling: 50 });
    return await page.evaluate(() => window.__buttonReadyAt);
  } finally {
    await context.close();
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const reactFloorDir = await buildReactFloor();
const harness = await startHarness();
const floorServer = await startFloorServer(reactFloorDir);
const browser = await launchBrowser();
try {
  // An account that is signed out: the page opens on the sign-in tab, not the sign-up form.
  await seedOwner(harness);
  await callOk(harness, 'signOut', null);
  const floorOrigin = `http://127.0.0.1:${floorServer.address().port}`;
  const pages = [
    { name: 'sign-in screen', url: harness.url, language },
    { name: 'minimal page', url: `${floorOrigin}/`, language: 'en' },
    { name: 'minimal React page', url: `${floorOrigin}/react/?button=${encodeURIComponent(buttonText)}`, language: 'en' },
  ];
  const times = pages.map(() => []);
  for (let run = 0; run < warmup + runs; run += 1) {
    // Turning the order each run keeps a drift of the machine out of the ratios.
    for (let step = 0; step < pages.length; step += 1) {
      const which = (run + step) % pages.length;
      const took = await measure(browser, pages[which].url, pages[which].language);
      if (run >= warmup) times[which].push(took);
    }
  }
  const medians = times.map(median);
  const format = (value) => value.toFixed(1).padStart(8);
  console.log(`page start to a ready "${buttonText}" button, ${runs} runs each (language ${language})`);
  pages.forEach((page, which) => {
    const list = times[which];
    console.log(`  ${page.name.padEnd(19)} median ${format(medians[which])} ms   min ${format(Math.min(...list))} ms   max ${format(Math.max(...list))} ms`);
  });
  console.log(`  ratio               ${(medians[0] / medians[1]).toFixed(2)}x the minimal page, ${(medians[0] / medians[2]).toFixed(2)}x the minimal React page`);
  console.log(`  React alone         ${(medians[2] / medians[1]).toFixed(2)}x the minimal page`);
} finally {
  await browser.close();
  floorServer.close();
  await harness.stop();
  fs.rmSync(reactFloorDir, { recursive: true, force: true });
}
