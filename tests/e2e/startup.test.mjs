import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser, artifact } from './harness.mjs';

let harness;
let browser;

before(async () => {
  harness = await startHarness();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

test('the start-up screen shows the real appInfo answer', async () => {
  const page = await browser.newPage();
  const violations = [];
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) violations.push(message.text());
  });
  await page.goto(harness.url);
  const status = page.locator('.startup-status');
  // Nobody is signed in on a fresh folder, so the native side refuses appInfo with its own text.
  await status.filter({ hasText: 'Sign in to continue.' }).waitFor({ timeout: 15000 });
  assert.equal(await page.title(), 'Ulvara Institute');
  assert.equal(await page.locator('link[rel="icon"][type="image/png"]').count(), 1);
  assert.deepEqual(violations, []);
  await page.screenshot({ path: artifact('startup.png') });
  await page.close();
});

test('the page runs under the content security policy', async () => {
  const page = await browser.newPage();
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
  await page.close();
});

test('commands need the harness token', async () => {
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
