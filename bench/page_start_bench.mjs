#!/usr/bin/env node
// Page start-up benchmark: the time from navigation to the sign-in screen being ready (its
// "Sign in" button laid out, visible and enabled) in headless Chromium against the test harness,
// interleaved with a floor measured in the same run: a minimal page with one form and one button,
// served on 127.0.0.1 by a small Node server. Reports the medians and their ratio.
//
//   node bench/page_start_bench.mjs [--harness PATH] [--runs N] [--language en|si|ta]
//
// Each run opens a fresh browser context (no cache, no stored state besides the language), so
// every run fetches and starts the page as on a cold start of the application.
import http from 'node:http';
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

function startFloorServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(MINIMAL_PAGE);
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

const harness = await startHarness();
const floorServer = await startFloorServer();
const browser = await launchBrowser();
try {
  // An account that is signed out: the page opens on the sign-in tab, not the sign-up form.
  await seedOwner(harness);
  await callOk(harness, 'signOut', null);
  const floorUrl = `http://127.0.0.1:${floorServer.address().port}/`;

  const app = [];
  const floor = [];
  for (let run = 0; run < warmup + runs; run += 1) {
    // Alternating which goes first keeps a drift of the machine out of the ratio.
    const order = run % 2 === 0 ? ['app', 'floor'] : ['floor', 'app'];
    for (const which of order) {
      const took = which === 'app' ? await measure(browser, harness.url, language) : await measure(browser, floorUrl, 'en');
      if (run >= warmup) (which === 'app' ? app : floor).push(took);
    }
  }
  const appMedian = median(app);
  const floorMedian = median(floor);
  const format = (value) => value.toFixed(1).padStart(8);
  console.log(`page start to a ready "${buttonText}" button, ${runs} runs each (language ${language})`);
  console.log(`  sign-in screen  median ${format(appMedian)} ms   min ${format(Math.min(...app))} ms   max ${format(Math.max(...app))} ms`);
  console.log(`  minimal page    median ${format(floorMedian)} ms   min ${format(Math.min(...floor))} ms   max ${format(Math.max(...floor))} ms`);
  console.log(`  ratio           ${(appMedian / floorMedian).toFixed(2)}x the minimal page`);
} finally {
  await browser.close();
  floorServer.close();
  await harness.stop();
}
