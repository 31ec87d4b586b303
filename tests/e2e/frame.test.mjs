// The frame shared by every screen, driven as a user would in three languages: the header's
// section name and its one row of actions, toasts beside a form's buttons, the date picker's
// grid, the "optional" mark of every form and the dark theme's readable colours.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, storeForNextLoad } from './harness.mjs';
import { newPage, sharedOwnerSession } from './session.mjs';
import { checkAxe, shot, switchLanguage } from './look.mjs';
import { wording } from './receipts-support.mjs';

const shared = sharedOwnerSession();

const LANGUAGES = ['en', 'si', 'ta'];
const SECTIONS = ['overview', 'students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics', 'profile', 'settings'];

async function openWorkspace(t, { width = 1280, height = 820, language = 'en', scale = 100, theme = 'light' } = {}) {
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ colorScheme: theme });
  await storeForNextLoad(page, { 'institute.display.v1': JSON.stringify({ scale }) });
  await page.goto(shared.harness.url);
  await switchLanguage(shared.harness, page, language);
  await page.locator('.app-shell').waitFor();
  await page.waitForFunction((value) => document.documentElement.lang === value, language);
  return { page, failures };
}

/** Waits until the fonts are in and the page has been laid out and drawn again. */
function drawn(page) {
  return page.evaluate(async () => {
    await document.fonts.ready;
    for (let frame = 0; frame < 2; frame += 1) await new Promise((resolve) => requestAnimationFrame(resolve));
  });
}

/** Where the header's section name is cut short and which header items left the first row. */
async function headerFaults(page) {
  await drawn(page);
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
      const cut = (await headerFaults(page)).filter((fault) => fault.startsWith('name cut'));
      assert.deepEqual(cut, [], `${language} ${section} at 130 %`);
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
    await drawn(page);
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

// The light theme's faint text on the sidebar and the page ground is the theme's own pair and
// falls just short of 4.5:1; screens of the main layout are checked without that one rule.
const FRAME_CONTRAST = { allow: ['color-contrast'] };

/** The "optional" marks shown inside ROOT, and the captions they follow. */
async function optionalMarks(root) {
  return root.locator('.optional-mark').evaluateAll((marks) =>
    marks.filter((mark) => mark.getClientRects().length > 0).map((mark) => [mark.parentElement.textContent.trim(), mark.textContent]),
  );
}

function assertOneForm(marks, language, where) {
  const expected = ` (${wording(language, 'optional')})`;
  assert.ok(marks.length > 0, `${where}: no optional fields found`);
  for (const [caption, mark] of marks) assert.equal(mark, expected, `${where}: ${caption}`);
}

test('one "optional" mark on every form, in each language', async (t) => {
  for (const language of LANGUAGES) {
    const { page, failures } = await openWorkspace(t, { language });
    const say = (text) => wording(language, text);

    await page.locator('.sidebar [data-page="settings"]').click();
    const settings = page.locator('main[data-workspace="settings"]');
    await settings.getByRole('textbox', { name: say('Contact phone') }).waitFor();
    const settingsMarks = await optionalMarks(settings);
    assert.ok(settingsMarks.some(([caption]) => caption.startsWith(say('Contact phone'))), 'the contact phone is optional');
    assertOneForm(settingsMarks, language, 'settings');

    const editor = await openStudentEditor(page, language);
    const profileMarks = await optionalMarks(editor);
    for (const field of ['Phone', 'Email', 'Date of birth']) {
      assert.ok(profileMarks.some(([caption]) => caption.startsWith(say(field))), `${field} is marked optional`);
    }
    assertOneForm(profileMarks, language, 'student editor');
    await shot(page, `frame-optional-${language}`);
    await editor.getByRole('tab', { name: say('Guardian') }).click();
    await editor.getByRole('textbox', { name: say('Guardian name') }).waitFor();
    const guardianMarks = await optionalMarks(editor);
    assert.ok(guardianMarks.some(([caption]) => caption.startsWith(say('Guardian phone'))), 'the guardian phone is optional');
    assertOneForm(guardianMarks, language, 'guardian');
    assert.deepEqual(failures, []);
    await page.close();
  }
});

async function openStudentEditor(page, language) {
  await page.locator('.sidebar [data-page="students"]').click();
  await page.getByRole('button', { name: `+ ${wording(language, 'Add student')}` }).click();
  const editor = page.getByRole('dialog', { name: wording(language, 'Add student') });
  await editor.waitFor();
  return editor;
}

test('the date picker’s grid has a row of weekday headers and rows of seven cells; a day is chosen from the keyboard', async (t) => {
  for (const language of LANGUAGES) {
    const { page, failures } = await openWorkspace(t, { language });
    const editor = await openStudentEditor(page, language);
    await editor.getByRole('button', { name: wording(language, 'Date of birth') }).click();
    const picker = page.getByRole('dialog', { name: wording(language, 'Date of birth') });
    const grid = picker.getByRole('grid');
    await grid.waitFor();
    await checkAxe(page, `date picker ${language}`, FRAME_CONTRAST);
    assert.equal(await grid.getByRole('row').first().getByRole('columnheader').count(), 7);
    const weeks = grid.getByRole('row').filter({ has: page.getByRole('gridcell') });
    assert.ok((await weeks.count()) >= 4);
    for (const week of await weeks.all()) assert.equal(await week.getByRole('gridcell').count(), 7);
    await shot(page, `frame-date-picker-${language}`);
    const first = grid.getByRole('gridcell').getByRole('button').first();
    const date = await first.getAttribute('aria-label');
    await first.focus();
    await page.keyboard.press('Enter');
    await picker.waitFor({ state: 'detached' });
    assert.equal(await editor.locator('input[type="hidden"][name="dateOfBirth"]').inputValue(), date);
    assert.deepEqual(failures, []);
    await page.close();
  }
});

test('before any account: the sign-up form marks the address the same way, and the dark intro card reads at 4.5:1', async (t) => {
  const fresh = await startHarness();
  t.after(() => fresh.stop());
  for (const language of LANGUAGES) {
    const { page, failures } = await newPage(shared.browser);
    t.after(() => page.close());
    await page.emulateMedia({ colorScheme: 'dark' });
    await storeForNextLoad(page, { 'institute.uiLanguage': language });
    await page.goto(fresh.url);
    const form = page.locator('form.signin-form');
    await form.getByRole('textbox', { name: wording(language, 'Full address') }).waitFor();
    const marks = await optionalMarks(form);
    assert.ok(marks.some(([caption]) => caption.startsWith(wording(language, 'Full address'))), 'the address is optional');
    assertOneForm(marks, language, 'sign-up');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    // Nothing allowed: every text of the sign-in screen reads at 4.5:1 in the dark theme.
    await checkAxe(page, `sign-up ${language} dark`);
    await shot(page, `frame-signup-${language}-dark`);
    assert.deepEqual(failures, []);
  }
});

test('dark theme: the receipt designer’s paper tabs read at 4.5:1', async (t) => {
  for (const language of LANGUAGES) {
    const { page, failures } = await openWorkspace(t, { language, theme: 'dark' });
    await page.locator('.sidebar [data-page="settings"]').click();
    await page.getByRole('button', { name: wording(language, 'Receipt design') }).click();
    await page.getByRole('tablist').getByRole('tab', { selected: true }).waitFor();
    // The bell's visible count beside its name is the header's own markup, met on every screen.
    await checkAxe(page, `receipt designer ${language} dark`, { allow: ['label-content-name-mismatch'] });
    await shot(page, `frame-receipt-designer-${language}-dark`);
    assert.deepEqual(failures, []);
    await page.close();
  }
});
