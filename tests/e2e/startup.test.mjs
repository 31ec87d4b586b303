import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startHarness, artifact, until } from './harness.mjs';
import { OWNER, callOk, newPage, ownerStart, recordCalls, seedOwner, setPin, sharedBrowser, signedOutStart } from './session.mjs';

const shared = sharedBrowser();

// Holds back the answer to one operation until released, so a start-up stage can be seen.
function holdOperation(page, method) {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  let seen;
  const arrived = new Promise((resolve) => {
    seen = resolve;
  });
  page.route('**/__command/institute_call', async (route) => {
    if (route.request().postDataJSON().method === method) {
      seen();
      await released;
    }
    await route.continue();
  });
  return { arrived, release };
}

// Rendered text: until React draws, the page file's start-up screen holds every language's words.
async function statusLine(page) {
  return page.locator('.startup-shell .startup-status').evaluate((line) => line.innerText);
}

async function progress(page) {
  return page.locator('.startup-shell progress').evaluate((bar) => (bar.hasAttribute('value') ? bar.value : null));
}

test('a computer without accounts starts on the sign-up form', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  const hold = holdOperation(page, 'authStatus');
  await page.goto(harness.url);
  await hold.arrived;
  const shell = page.locator('main.startup-shell[aria-label="Ulvara Institute"]');
  await shell.waitFor();
  // The page file carries the line in every language and its style shows the stored one; until
  // the style is in, the line is not yet laid out as shown.
  await until(async () => (await statusLine(page)) === 'Checking your local session…', 'the English status line');
  assert.equal(await progress(page), null);
  await until(
    async () => /ULVARA.*Ulvara Institute.*Desktop edition · v1\.0\.0.*Ulvara Solutions/s.test(await shell.evaluate((screen) => screen.innerText)),
    'the start-up screen in English',
  );
  hold.release();

  await page.getByRole('tab', { name: 'Sign up', selected: true }).waitFor();
  assert.equal(await page.locator('.startup-shell').count(), 0);
  assert.equal(await page.title(), 'Ulvara Institute');
  assert.equal(await page.locator('link[rel="icon"][type="image/png"]').count(), 1);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.deepEqual(failures, []);
  await page.screenshot({ path: artifact('startup-signup.png') });
});

test('a remembered session opens the workspace through the loading stages', async (t) => {
  const { harness, page, failures } = await ownerStart(t, shared.browser);
  const calls = recordCalls(page);
  const hold = holdOperation(page, 'getSettings');
  await page.goto(harness.url);
  await hold.arrived;
  await page.locator('.startup-shell .startup-status', { hasText: 'Loading institute settings and profile…' }).waitFor();
  assert.equal(await progress(page), 1);
  hold.release();

  await page.locator('.app-shell').waitFor();
  await page.locator('.sidebar .account-text', { hasText: OWNER.name }).waitFor();
  await page.locator('.sidebar .account-text', { hasText: 'Owner / admin' }).waitFor();
  assert.equal(await page.locator('[data-page="overview"].active').count(), 1);
  assert.equal(await page.locator('main[data-workspace="overview"]').count(), 1);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.accent), 'violet');

  const methods = calls.map((c) => c.method);
  // authStatus, and for a remembered user workspaceSecurityStatus, leave before the page draws;
  // appInfo is asked once, with the workspace open.
  assert.deepEqual(methods.slice(0, 2), ['authStatus', 'workspaceSecurityStatus']);
  assert.equal(methods.filter((method) => method === 'appInfo').length, 1);
  assert.ok(methods.includes('getSettings') && methods.includes('getProfile'));
  // An operation called without input sends null.
  assert.ok(calls.filter((c) => c.method === 'authStatus').every((c) => c.input === null));
  assert.deepEqual(failures, []);
  await page.screenshot({ path: artifact('startup-workspace.png') });

  // A second load, held nowhere, measures how long the page takes to its first usable screen.
  await page.unroute('**/__command/institute_call');
  await page.reload();
  await page.locator('nav[aria-label="Main navigation"] [data-page="overview"]').waitFor();
  recordLoadTime(t, 'main layout', await page.evaluate(() => performance.now()));
});

function recordLoadTime(t, screen, milliseconds) {
  const line = `${screen}: first interactive screen ${Math.round(milliseconds)} ms after navigation start`;
  t.diagnostic(line);
  fs.writeFileSync(artifact('load-time.txt'), `${line}\n`, { flag: 'a' });
}

test('a remembered session with a locked workspace stops at the lock screen without loading data', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  await setPin(harness);
  await callOk(harness, 'lockWorkspace', null);
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  const calls = recordCalls(page);
  await page.goto(harness.url);
  await page.locator('.workspace-access-screen.access-locked').waitFor();
  await page.getByRole('heading', { name: 'Your workspace is locked.' }).waitFor();
  await page.locator('.access-toolbar').getByRole('button', { name: 'Sign out' }).waitFor();
  const methods = calls.map((c) => c.method);
  assert.deepEqual(methods, ['authStatus', 'workspaceSecurityStatus']);

  // Signing out from here returns to the sign-in screen, on its Sign in tab.
  await page.locator('.access-toolbar').getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('tab', { name: 'Sign in', selected: true }).waitFor();
  assert.deepEqual(failures, []);
});

test('signing in with email and password opens the workspace; signing out returns', async (t) => {
  const { harness, page, failures } = await signedOutStart(t, shared.browser);
  await page.goto(harness.url);
  await page.getByRole('tab', { name: 'Sign in', selected: true }).waitFor();
  recordLoadTime(t, 'sign-in', await page.evaluate(() => performance.now()));

  await page.getByLabel('Email').fill(OWNER.email);
  await page.getByLabel('Password', { exact: true }).fill('wrong password');
  await page.locator('form').getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('alert').filter({ hasText: 'Incorrect email or password.' }).waitFor();

  await page.getByLabel('Password', { exact: true }).fill(OWNER.password);
  await page.locator('form').getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.app-shell').waitFor();

  await page.locator('.sidebar').getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('tab', { name: 'Sign in', selected: true }).waitFor();
  assert.deepEqual(await harness.call('authStatus'), { ok: { setupRequired: false, user: null } });
  assert.deepEqual(failures, []);
});

test('outside the desktop shell the page draws no window controls and reaches nothing', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  const { page } = await newPage(shared.browser);
  t.after(() => page.close());
  const calls = recordCalls(page);
  // Without the injected scripts the page is a plain browser preview.
  await page.route('**/__harness/shell.js', (route) => route.fulfill({ body: '', contentType: 'text/javascript' }));
  await page.goto(harness.url);
  await page.getByRole('alert').filter({ hasText: /Browser preview has no database access\.$/ }).waitFor();
  assert.equal(await page.locator('.window-controls').count(), 0);
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-window-platform')), false);
  await page.locator('.signin-topbar').click({ position: { x: 5, y: 5 } });
  assert.deepEqual(calls, []);
});

test('the page runs under the content security policy', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  const page = await shared.browser.newPage();
  t.after(() => page.close());
  const response = await page.goto(harness.url + 'some/section');
  const policy = response.headers()['content-security-policy'];
  assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+;/);
  assert.match(policy, /style-src 'self' 'unsafe-inline';/);
  // An inline script is refused; an inline style attribute and a data: image are allowed.
  const outcome = await page.evaluate(async () => {
    window.__inlineRan = false;
    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true;';
    document.body.appendChild(script);
    const image = new Image();
    const loaded = new Promise((resolve) => {
      image.onload = () => resolve(true);
      image.onerror = () => resolve(false);
    });
    image.src =
      'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
    const div = document.createElement('div');
    div.setAttribute('style', 'width: 17px');
    document.body.appendChild(div);
    return { inline: window.__inlineRan, image: await loaded, width: div.getBoundingClientRect().width };
  });
  assert.deepEqual(outcome, { inline: false, image: true, width: 17 });
});

test('commands need the harness token', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  const response = await fetch(`${harness.url}__command/institute_call`, {
    method: 'POST',
    body: JSON.stringify({ method: 'authStatus', input: null }),
  });
  assert.equal(response.status, 403);
  const malformed = await fetch(`${harness.url}__command/institute_call`, {
    method: 'POST',
    headers: { 'X-Harness-Token': harness.token },
    body: '{not json',
  });
  assert.equal(malformed.status, 400);
  assert.match((await malformed.json()).error, /JSON/);
  assert.deepEqual(await harness.command('window_chrome', { action: 'Status' }), { error: 'Unknown window action.' });
});

test('a start that did not apply a log left beside the database says so in the bell', async (t) => {
  const saveTo = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-e2e-backup-'));
  t.after(() => fs.rmSync(saveTo, { recursive: true, force: true }));
  // The harness ends without closing its database, as a killed program does: its log stays.
  const first = await startHarness({ saveTo });
  await seedOwner(first);
  await callOk(first, 'addSubject', { name: 'Physics', description: '' });
  const backup = await callOk(first, 'backup', null);
  await callOk(first, 'addSubject', { name: 'Chemistry', description: '' });
  await first.stop();
  const log = path.join(first.dataDir, 'institute.sqlite-wal');
  assert.ok(fs.existsSync(log), 'the stopped program left its log');
  // The backup put back over the file without reading to the end of the steps: the log stays.
  fs.copyFileSync(backup, path.join(first.dataDir, 'institute.sqlite'));

  const again = await startHarness({ dataDir: first.dataDir });
  t.after(() => again.stop());
  const [aside] = fs.readdirSync(first.dataDir).filter((name) => name.startsWith('institute.sqlite-wal.not-replayed-'));
  assert.ok(aside, 'the log was set aside');
  const subjects = await callOk(again, 'listSubjects', null);
  assert.deepEqual(subjects.map((subject) => subject.name), ['Physics']);

  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(again.url);
  await page.locator('.app-shell').waitFor();
  const words = `Changes an earlier run left beside the database did not fit the file there (was a backup put in its place?), so they were not applied. They are kept in ${path.join(first.dataDir, aside)}.`;
  await page.getByRole('button', { name: /Notifications/ }).click();
  await page.locator('.notification-panel li', { hasText: words }).waitFor();
  assert.deepEqual(failures, []);
});
