// The frame shared by every screen, driven as a user would in three languages: the header's
// section name and its one row of actions, toasts beside a form's buttons, the date picker's
// grid, the "optional" mark of every form and the dark theme's readable colours.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser } from './harness.mjs';
import { newPage, seedOwner } from './session.mjs';
import { checkAxe, shot, switchLanguage } from './look.mjs';

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
  await seedOwner(harness);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const LANGUAGES = ['en', 'si', 'ta'];
const SECTIONS = ['overview', 'students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics', 'profile', 'settings'];

async function openWorkspace(t, { width = 1280, height = 820, language = 'en', scale = 100, theme = 'light' } = {}) {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ colorScheme: theme });
  await page.goto(harness.url);
  await page.evaluate(
    ([value, textScale]) => {
      localStorage.setItem('institute.uiLanguage', value);
      localStorage.setItem('institute.display.v1', JSON.stringify({ scale: textScale }));
    },
    [language, scale],
  );
  await switchLanguage(harness, page, language);
  await page.locator('.app-shell').waitFor();
  await page.waitForFunction((value) => document.documentElement.lang === value, language);
  return { page, failures };
}

/** Where the header's section name is cut short and which header items left the first row. */
function headerFaults(page) {
  return page.evaluate(() => {
    const name = document.querySelector('.topbar .breadcrumb-current');
    const middle = (element) => {
      const box = element.getBoundingClientRect();
      return box.top + box.height / 2;
    };
    const line = middle(name);
    const faults = [];
    if (name.scrollWidth > name.clientWidth + 1) faults.push(`name cut: ${name.textContent}`);
    // One row: every action sits on the section name's line.
    for (const item of document.querySelectorAll('.topbar .header-actions > *')) {
      if (Math.abs(middle(item) - line) > 8) faults.push(`second row: ${item.textContent || item.className}`);
    }
    return faults;
  });
}

test('every section name reads whole and the header actions keep one row at 1280 px in each language', async (t) => {
  for (const language of LANGUAGES) {
    for (const width of [1280, 1440, 1680]) {
      const { page, failures } = await openWorkspace(t, { width, language });
      for (const section of SECTIONS) {
        await page.locator(`.sidebar [data-page="${section}"]`).click();
        await page.locator(`main[data-workspace="${section}"]`).waitFor();
        assert.deepEqual(await headerFaults(page), [], `${language} ${width} ${section}`);
      }
      await shot(page, `frame-header-${language}-${width}`);
      assert.deepEqual(failures, []);
      await page.close();
    }
  }
});

test('at the largest text size the section name still reads whole', async (t) => {
  for (const language of LANGUAGES) {
    const { page, failures } = await openWorkspace(t, { language, scale: 130 });
    for (const section of SECTIONS) {
      await page.locator(`.sidebar [data-page="${section}"]`).click();
      await page.locator(`main[data-workspace="${section}"]`).waitFor();
      const cut = await page.locator('.topbar .breadcrumb-current').evaluate((name) => name.scrollWidth > name.clientWidth + 1);
      assert.equal(cut, false, `${language} ${section} at 130 %`);
    }
    await shot(page, `frame-header-${language}-130`);
    assert.deepEqual(failures, []);
    await page.close();
  }
});

test('a toast never covers the form action that raised it: a second save goes through while the first notice shows', async (t) => {
  const names = { en: 'Save institute settings', ta: 'நிறுவன அமைப்புகளைச் சேமிக்கவும்' };
  for (const language of ['en', 'ta']) {
    const { page, failures } = await openWorkspace(t, { language });
    const saved = () =>
      page.waitForRequest((request) => request.url().endsWith('/__command/institute_call') && request.postDataJSON().method === 'saveSettings');
    await page.locator('.sidebar [data-page="settings"]').click();
    const save = page.getByRole('button', { name: names[language] });
    const first = saved();
    await save.click();
    await first;
    const toast = page.locator('.toast-stack .toast');
    await toast.waitFor();
    // The toast stands clear of the button and the pointer reaches the button itself.
    const [button, shown] = [await save.boundingBox(), await toast.boundingBox()];
    const apart =
      shown.x + shown.width <= button.x || button.x + button.width <= shown.x || shown.y + shown.height <= button.y || button.y + button.height <= shown.y;
    assert.ok(apart, `toast ${JSON.stringify(shown)} over the save button ${JSON.stringify(button)}`);
    assert.equal(
      await save.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return element.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
      }),
      true,
    );
    await shot(page, `frame-toast-clear-${language}`);
    const second = saved();
    await save.click();
    await second;
    assert.equal(await toast.isVisible(), true);
    assert.deepEqual(failures, []);
    await page.close();
  }
});
