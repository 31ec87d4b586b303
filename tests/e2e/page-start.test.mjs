import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { look } from './look.mjs';
import { wording } from './receipts-support.mjs';
import { signedOutStart } from './session.mjs';

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// Runs before the page's own scripts: keeps every text the page root shows, as it changes.
function recordShownTexts() {
  window.__shownTexts = [];
  new MutationObserver(() => {
    const root = document.getElementById('root');
    const text = root === null ? '' : root.textContent;
    if (text !== '' && window.__shownTexts.at(-1) !== text) window.__shownTexts.push(text);
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

// Texts of the start-up and sign-in screens that each language words differently.
const ENGLISH_TEXTS = ['Checking your local session…', 'Welcome back.', 'Sign in', 'Password', 'Works offline'];

for (const language of ['si', 'ta']) {
  test(`a page last shown in ${language} opens in it, with no English text drawn first`, async (t) => {
    const { harness, page, failures } = await signedOutStart(t, browser);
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

test('a signed-out start draws the sign-in screen first, with no start-up screen before it', async (t) => {
  const { harness, page, failures } = await signedOutStart(t, browser);
  await page.addInitScript(recordShownTexts);

  await page.goto(harness.url);
  await page.getByRole('button', { name: 'Sign in', exact: true }).waitFor();
  const shown = await page.evaluate(() => window.__shownTexts);
  assert.match(shown[0], /Welcome back\./);
  assert.deepEqual(
    shown.filter((text) => /Checking your local session…|Ready for account access/.test(text)),
    [],
  );
  assert.equal(await page.locator('.startup-shell').count(), 0);
  assert.deepEqual(failures, []);
});
