// Seeding and page helpers shared by the page's browser tests. Records go in through the real
// core (the harness's own command route), never through the page under test.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { launchBrowser, startHarness, until } from './harness.mjs';

export const OWNER = { name: 'Olive Owner', email: 'olive@example.lk', password: 'correct horse 1' };

async function ok(harness, method, input) {
  const answer = await harness.call(method, input);
  if (Object.hasOwn(answer, 'error')) throw new Error(`${method}: ${answer.error}`);
  return answer.ok;
}

/** Creates the owner, records the first-login details and leaves the owner signed in. */
export async function seedOwner(harness, who = OWNER) {
  const user = await ok(harness, 'signUp', { ...who, confirmPassword: who.password });
  await ok(harness, 'completeInitialSetup', {
    phone: '+94771234567',
    phoneCountry: 'LK',
    country: 'LK',
    businessType: 'Education institute',
    address: '',
  });
  return user;
}

export async function setPin(harness, pin = '246810', password = OWNER.password) {
  return ok(harness, 'configureAttendancePin', { password, pin, confirmation: pin });
}

export { ok as callOk };

/**
 * Turns the only account into a staff member. No operation makes staff accounts, so the
 * harness is stopped, the stored role changed with the sqlite3 tool, a new harness started on
 * the same folder and the account signed in again.
 */
export async function restartAsStaff(harness, who = OWNER) {
  await harness.stop();
  const database = path.join(harness.dataDir, 'institute.sqlite');
  if (!fs.existsSync(database)) throw new Error(`no database at ${database}`);
  execFileSync('sqlite3', [database, "UPDATE users SET role='staff'"]);
  const again = await startHarness({ dataDir: harness.dataDir });
  const user = await ok(again, 'signIn', { email: who.email, password: who.password });
  if (user.role !== 'staff') throw new Error(`expected a staff account, got ${user.role}`);
  return again;
}

/** Accepts or dismisses the next confirmation box and answers its question. */
export function nextConfirm(page, accept) {
  return new Promise((resolve) => {
    page.once('dialog', async (dialog) => {
      const question = dialog.message();
      await (accept ? dialog.accept() : dialog.dismiss());
      resolve(question);
    });
  });
}

/** Every `window_chrome` action the page sends, in order. */
export function recordWindowActions(page) {
  const actions = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/__command/window_chrome')) actions.push(request.postDataJSON().action);
  });
  return actions;
}

// The owner's page checks for updates on timers and window focus of its own; what a screen
// sends is counted without them unless a test asks for them.
const BACKGROUND_UPDATE_CALLS = new Set(['updateStatus', 'checkForUpdate']);

/** Every `institute_call` the page sends, as {method, input}. */
export function recordCalls(page, { updateChecks = false } = {}) {
  const calls = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/__command/institute_call')) return;
    const call = request.postDataJSON();
    if (updateChecks || !BACKGROUND_UPDATE_CALLS.has(call.method)) calls.push(call);
  });
  return calls;
}

/**
 * Keeps every notice text the page shows from now on. A notice lasts a few seconds and the next
 * one may replace it, which a busy machine can let pass between two looks; the returned function
 * waits until TEXT has been shown at any time since.
 */
export async function recordNotices(page) {
  await page.evaluate(() => {
    const seen = [];
    window.__notices = seen;
    const keep = () => {
      for (const body of document.querySelectorAll('.toast-body')) {
        if (!seen.includes(body.textContent)) seen.push(body.textContent);
      }
    };
    new MutationObserver(keep).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  return async (text) => {
    try {
      await until(() => page.evaluate((wanted) => window.__notices.some((seen) => seen.includes(wanted)), text), `the notice "${text}"`);
    } catch (error) {
      // What the page did show instead is most of the story of a wait that was given up.
      const shown = await page
        .evaluate(() => ({
          notices: window.__notices,
          alerts: Array.from(document.querySelectorAll('[role="alert"]'), (element) => element.textContent),
        }))
        .catch(() => null);
      if (shown !== null) error.message += `; notices shown: ${JSON.stringify(shown.notices)}; alerts: ${JSON.stringify(shown.alerts)}`;
      throw error;
    }
  };
}

/**
 * A fresh harness whose owner is set up and signed in, and a fresh page on BROWSER that has not
 * loaded anything yet; both end with the test T.
 */
export async function ownerStart(t, browser) {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  return { harness, page, failures };
}

/** As ownerStart, with the owner signed out again. */
export async function signedOutStart(t, browser) {
  const start = await ownerStart(t, browser);
  await ok(start.harness, 'signOut', null);
  return start;
}

/** Loads the page from HARNESS and waits for the workspace of the account signed in there. */
export async function openWorkspace(page, harness) {
  await page.goto(harness.url);
  await page.locator('.app-shell').waitFor();
}

/** One browser for all the tests of a file: it starts before the first and closes after the last. */
export function sharedBrowser() {
  const shared = { browser: undefined };
  before(async () => {
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
  });
  return shared;
}

/**
 * One browser and one harness whose owner is set up and signed in, for all the tests of a file:
 * both start before its first test and end after its last. The returned object holds them as
 * `browser` and `harness` once the first test runs.
 */
export function sharedOwnerSession() {
  const shared = { browser: undefined, harness: undefined };
  before(async () => {
    shared.browser = await launchBrowser();
    shared.harness = await startHarness();
    await seedOwner(shared.harness);
  });
  after(async () => {
    await shared.browser?.close();
    await shared.harness?.stop();
  });
  return shared;
}

export async function newPage(browser) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) failures.push(message.text());
  });
  return { page, failures };
}
