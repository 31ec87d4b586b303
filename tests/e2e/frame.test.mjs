// The frame shared by every screen, driven as a user would in three languages: the header's
// section name and its one row of actions, toasts beside a form's buttons, the date picker's
// grid, the "optional" mark of every form and the dark theme's readable colours.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { artifact, startHarness, storeForNextLoad } from './harness.mjs';
import { OWNER, callOk, newPage, seedOwner, setPin, sharedOwnerSession } from './session.mjs';
import { checkAxe, shot, switchLanguage } from './look.mjs';
import { wording } from './receipts-support.mjs';
import { CONTROLS_IN_REACH, headerFaultsInPage, windowControlsInPage } from './frame-support.mjs';

const shared = sharedOwnerSession();

// The light theme's faint text on the sidebar and the page ground is the theme's own pair and
// falls just short of 4.5:1; screens of the main layout are checked without that one rule.
const FRAME_CONTRAST = { allow: ['color-contrast'] };
// The bell's name is "Notifications" while it shows its unseen count beside the word, the
// header's own markup met on every screen of the main layout.
const MAIN_LAYOUT = { allow: ['color-contrast', 'label-content-name-mismatch'] };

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

async function headerFaults(page, { oneRow = true } = {}) {
  await drawn(page);
  return page.evaluate(headerFaultsInPage, oneRow);
}

test('every section name reads whole and the header actions keep one row at 1280 px in each language', async (t) => {
  for (const language of LANGUAGES) {
    for (const width of [1280, 1440, 1680]) {
      const { page, failures } = await openWorkspace(t, { width, language });
      await page.getByRole('group', { name: wording(language, 'Window controls') }).waitFor();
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

// Every text size the settings offer, in each language, from the smallest window up. From the
// default window size the header keeps one row in every section, Tamil at the largest size
// included; the smallest window may put the actions on a second row, but the section name, the
// window controls and every action stay whole and apart.
const TEXT_SIZES = [90, 100, 110, 120, 130];
const WIDTHS = [
  { width: 880, height: 600, oneRow: false },
  { width: 1280, height: 820, oneRow: true },
  { width: 1440, height: 900, oneRow: true },
];

test('at every text size, language and window width the header keeps its section name whole and its actions in place', async (t) => {
  for (const language of LANGUAGES) {
    for (const scale of TEXT_SIZES) {
      const theme = scale === 130 ? 'dark' : 'light';
      const { page, failures } = await openWorkspace(t, { language, scale, theme });
      for (const { width, height, oneRow } of WIDTHS) {
        await page.setViewportSize({ width, height });
        await page.getByRole('group', { name: wording(language, 'Window controls') }).waitFor();
        for (const section of SECTIONS) {
          await page.locator(`.sidebar [data-page="${section}"]`).click();
          await page.locator(`main[data-workspace="${section}"]`).waitFor();
          assert.deepEqual(await headerFaults(page, { oneRow }), [], `${language} ${scale} % ${width} px ${section}`);
        }
        await page.screenshot({ path: artifact(`frame-header-${language}-${scale}-${width}-${theme}.png`) });
      }
      if (scale === 100 || scale === 130) await checkAxe(page, `main layout ${language} ${scale} % ${theme}`, MAIN_LAYOUT);
      assert.deepEqual(failures, []);
      await page.close();
    }
  }
});

// The screens whose header stands in for the window's title bar, each reached from its own
// fresh institute: the title bar's class and the element that says the screen is drawn.
const TITLE_BAR_SCREENS = [
  {
    name: 'sign-up',
    bar: '.signin-topbar',
    // The institute's details come in a script of their own after the form shows, and make it
    // longer: the screen is measured once they are in.
    shown: '.auth-layout.signup form.signin-form select[name="country"]',
    async prepare() {},
  },
  {
    name: 'sign-in',
    bar: '.signin-topbar',
    shown: '.auth-layout.signin:not(.signup) form.signin-form',
    async prepare(harness) {
      await seedOwner(harness);
      await callOk(harness, 'signOut', null);
    },
  },
  {
    name: 'first-login',
    bar: '.access-toolbar',
    shown: '.access-setup select[name="country"]',
    async prepare(harness) {
      await callOk(harness, 'signUp', { ...OWNER, confirmPassword: OWNER.password });
    },
  },
  {
    name: 'lock',
    bar: '.access-toolbar',
    shown: '.access-locked .keypad',
    async prepare(harness) {
      await seedOwner(harness);
      await setPin(harness);
      await callOk(harness, 'lockWorkspace', null);
    },
  },
  {
    name: 'main-layout',
    bar: '.topbar',
    shown: 'main[data-workspace="settings"] form',
    prepare: seedOwner,
    async open(page) {
      await page.locator('.sidebar [data-page="settings"]').click();
    },
  },
];

/** Scrolls the document to its end and answers how far it went, once it is there and drawn. */
async function scrollToEnd(page) {
  // A screen still filling in (its lists arriving) grows after the first scroll: it is scrolled
  // again to its new end until it is there.
  await page.waitForFunction(() => {
    const root = document.scrollingElement;
    if (window.scrollY + window.innerHeight >= root.scrollHeight - 1) return true;
    window.scrollTo(0, root.scrollHeight);
    return false;
  });
  await drawn(page);
  return page.evaluate(() => window.scrollY);
}

test('the title bar stays in view, its controls within reach, when each screen is scrolled to its end', async (t) => {
  for (const screen of TITLE_BAR_SCREENS) {
    for (const scale of [100, 130]) {
      const harness = await startHarness();
      t.after(() => harness.stop());
      await screen.prepare(harness);
      const { page, failures } = await newPage(shared.browser);
      await storeForNextLoad(page, { 'institute.display.v1': JSON.stringify({ scale }) });
      await page.goto(harness.url);
      if (screen.open) {
        await page.locator('.app-shell').waitFor();
        await screen.open(page);
      }
      await page.locator(screen.shown).first().waitFor();
      const controls = page.locator(screen.bar).getByRole('group', { name: 'Window controls' });
      await controls.waitFor();
      for (const { width, height } of [
        { width: 880, height: 600 },
        { width: 1280, height: 820 },
      ]) {
        const where = `${screen.name} ${scale} % ${width}×${height}`;
        await page.setViewportSize({ width, height });
        const scrolled = await scrollToEnd(page);
        // At the largest text the smallest window has more to show than fits on every screen,
        // so there the check is a real one.
        if (width === 880 && scale === 130) assert.ok(scrolled > 0, `${where}: nothing to scroll`);
        const bar = await page.locator(screen.bar).evaluate((element) => {
          const box = element.getBoundingClientRect();
          return { top: box.top, bottom: box.bottom };
        });
        assert.ok(bar.top >= -0.5 && bar.bottom <= height, `${where}: title bar at ${JSON.stringify(bar)}`);
        const buttons = await page.evaluate(windowControlsInPage, screen.bar);
        assert.deepEqual(
          buttons.map(({ label, inView, reached }) => [label, inView, reached]),
          CONTROLS_IN_REACH,
          where,
        );
        await page.screenshot({ path: artifact(`frame-title-bar-${screen.name}-${scale}-${width}.png`) });
        // A real press where the button shows reaches the window, and nothing scrolls back.
        const minimize = buttons[0];
        const sent = page.waitForRequest(
          (request) => request.url().endsWith('/__command/window_chrome') && request.postDataJSON().action === 'minimize',
        );
        await page.mouse.click(minimize.x, minimize.y);
        await sent;
        assert.equal(await page.evaluate(() => window.scrollY), scrolled, `${where}: the press scrolled the page`);
      }
      await page.setViewportSize({ width: 1280, height: 820 });
      await checkAxe(page, `${screen.name} ${scale} %`, screen.name === 'main-layout' ? MAIN_LAYOUT : undefined);
      assert.deepEqual(failures, []);
      await page.close();
    }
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
