import { test } from 'node:test';
import assert from 'node:assert/strict';
import { look } from './look.mjs';
import { wording } from './receipts-support.mjs';
import { sharedBrowser, signedOutStart } from './session.mjs';

const shared = sharedBrowser();

// Runs before the page's own scripts: keeps every text the page root shows, as it changes
// (its rendered text: the page file's start-up screen holds its words in every language and
// shows the one of the stored language).
function recordShownTexts() {
  window.__shownTexts = [];
  new MutationObserver(() => {
    const root = document.getElementById('root');
    const text = root === null ? '' : root.innerText;
    if (text !== '' && window.__shownTexts.at(-1) !== text) window.__shownTexts.push(text);
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

// Texts of the start-up and sign-in screens that each language words differently.
const ENGLISH_TEXTS = ['Checking your local session…', 'Welcome back.', 'Sign in', 'Password', 'Works offline'];

for (const language of ['si', 'ta']) {
  test(`a page last shown in ${language} opens in it, with no English text drawn first`, async (t) => {
    const { harness, page, failures } = await signedOutStart(t, shared.browser);
    await page.addInitScript((value) => localStorage.setItem('institute.uiLanguage', value), language);
    await page.addInitScript(recordShownTexts);

    await page.goto(harness.url);
    await page.getByRole('tab', { name: wording(language, 'Sign in'), selected: true }).waitFor();
    await page.getByRole('button', { name: wording(language, 'Sign in'), exact: true }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), language);
    const shown = await page.evaluate(() => window.__shownTexts);
    assert.ok(shown.length > 0);
    for (const english of ENGLISH_TEXTS) {
      assert.notEqual(wording(language, english), english);
      assert.deepEqual(
        shown.filter((text) => text.includes(english)),
        [],
        `"${english}" was shown`,
      );
    }
    await look(page, `page-start-signin-${language}`);

    // The institute details of the sign-up tab load with it, in the same language.
    await page.getByRole('tab', { name: wording(language, 'Sign up') }).click();
    await page.getByLabel(wording(language, 'Country'), { exact: true }).waitFor();
    await page.getByLabel(wording(language, 'Contact number'), { exact: true }).waitFor();
    await look(page, `page-start-signup-${language}`);
    assert.deepEqual(failures, []);
  });
}

test('a signed-out start shows the start-up screen from the first paint, then the sign-in screen', async (t) => {
  const { harness, page, failures } = await signedOutStart(t, shared.browser);
  await page.addInitScript(recordShownTexts);

  await page.goto(harness.url);
  await page.getByRole('button', { name: 'Sign in', exact: true }).waitFor();
  const shown = await page.evaluate(() => window.__shownTexts);
  // The page file's start-up screen, as the parser puts it in, before any script of the page.
  assert.match(shown[0], /ULVARA\s*Ulvara Institute\s*Desktop edition · v1\.0\.0\s*Checking your local session…\s*Ulvara Solutions/);
  assert.match(shown.at(-1), /Welcome back\./);
  // React draws the sign-in screen in its place: no start-up stage of its own between them.
  assert.deepEqual(
    shown.filter((text) => /Ready for account access|Loading institute settings/.test(text)),
    [],
  );
  assert.equal(await page.locator('.startup-shell').count(), 0);
  assert.equal(await page.getByRole('main').count(), 1);
  assert.deepEqual(failures, []);
});

// Leaves the page with its file alone: its entry script answers empty, so nothing of React runs.
async function withoutPageScript(page) {
  await page.route(/\/assets\/index-[^/]*\.js$/, (route) => route.fulfill({ body: '', contentType: 'text/javascript' }));
}

const STORED = [
  { language: 'en', appearance: 'light', scale: 100 },
  { language: 'si', appearance: 'dark', scale: 120 },
  { language: 'ta', appearance: 'light', scale: 90 },
];

for (const { language, appearance, scale } of STORED) {
  test(`the page file itself is the start-up screen, in the stored ${language}, ${appearance} and ${scale}% text`, async (t) => {
    const { harness, page, failures } = await signedOutStart(t, shared.browser);
    await withoutPageScript(page);
    await page.addInitScript(
      (stored) => {
        localStorage.setItem('institute.uiLanguage', stored.language);
        localStorage.setItem('institute.appearance', stored.appearance);
        localStorage.setItem('institute.display.v1', JSON.stringify({ scale: stored.scale, direction: 'ltr', shortcuts: true }));
      },
      { language, appearance, scale },
    );
    const calls = [];
    page.on('request', (request) => {
      if (request.url().includes('/__command/')) calls.push(request.url());
    });

    await page.goto(harness.url);
    const screen = page.getByRole('main', { name: 'Ulvara Institute' });
    await screen.waitFor();
    assert.equal(await screen.getByRole('heading', { level: 1 }).textContent(), 'Ulvara Institute');
    const status = wording(language, 'Checking your local session…');
    assert.equal(await screen.getByRole('status').evaluate((line) => line.innerText), status);
    await screen.getByRole('progressbar', { name: status }).waitFor();
    assert.equal(
      await screen.locator('.startup-edition').evaluate((line) => line.innerText),
      `${wording(language, 'Desktop edition')} · v1.0.0`,
    );
    assert.deepEqual(
      await page.evaluate(() => ({
        lang: document.documentElement.lang,
        theme: document.documentElement.dataset.theme,
        scale: document.documentElement.style.getPropertyValue('--reading-scale'),
      })),
      { lang: language, theme: appearance, scale: String(scale / 100) },
    );
    // Drawn by the page file alone: no call was made and React never ran.
    assert.deepEqual(calls, []);
    await look(page, `page-start-file-${language}-${appearance}`);
    assert.deepEqual(failures, []);
  });
}

test('React takes the start-up screen over from the page file without a second one', async (t) => {
  const { harness, page, failures } = await signedOutStart(t, shared.browser);
  // authStatus held: React draws its own start-up screen in place of the page file's.
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  await page.route('**/__command/institute_call', async (route) => {
    if (route.request().postDataJSON().method === 'authStatus') await released;
    await route.continue();
  });
  await page.goto(harness.url);
  // React names the bar by its own label; the page file's names it by the status line.
  await page.locator('.startup-shell progress[aria-label="Checking your local session…"]').waitFor();
  assert.equal(await page.getByRole('main').count(), 1);
  assert.equal(await page.locator('.startup-shell').count(), 1);
  assert.equal(await page.locator('#startup-status, .startup-shell span[lang]').count(), 0);
  await look(page, 'page-start-react-startup');
  release();
  await page.getByRole('tab', { name: 'Sign in', selected: true }).waitFor();
  assert.equal(await page.getByRole('main').count(), 1);
  assert.deepEqual(failures, []);
});
