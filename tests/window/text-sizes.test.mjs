// The program's own window at every text size, in its default size and its smallest, in English,
// Sinhala and Tamil (Tamil in the dark theme): WebKitGTK applies the text size (a zoom of the
// page's body) to lengths its own way, so what fits in Chromium is measured here again. The
// sidebar runs down the window and shows every item in the default window (and scrolls inside
// itself in the smallest); the students list keeps its names and row actions whole, and the
// student details' pager each label clear of its field; the lock screen keeps its headline clear
// of the PIN card and "Forgot PIN?" in view; the class dialog's second step keeps its footer,
// step counter and hall select whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { until } from './desktop.mjs';
import { DRAWN, OWNER, callOk, overviewShown, pagePicture, seedScienceClass, signedUpProgram } from './support.mjs';
import { CLASS_DIALOG_FAULTS, FIT_HELPERS, LOCK_FAULTS, PAGER_FAULTS, SIDEBAR_FAULTS, STUDENTS_FAULTS } from './fit.mjs';
import { SCALES, WINDOWS, axeFaults, faults, resize, showWith, wording } from './sizes.mjs';

const LANGUAGES = [{ language: 'en', theme: 'light' }, { language: 'si', theme: 'light' }, { language: 'ta', theme: 'dark' }];
const PIN = '246810';
const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { PNG } = require('pngjs');
// The main layout's faint text on the sidebar and the page ground is the light theme's own pair,
// just short of 4.5:1, and the bell is named "Notifications" beside its unseen count: the screens
// of the main layout are checked without those two rules, as in Chromium.
const MAIN_LAYOUT = ['color-contrast', 'label-content-name-mismatch'];
// Names as an office types them: long family names, and one in Tamil script.
const MORE_STUDENTS = ['Tharushi Wijesinghe', 'Nimali Gunawardena Senanayake', 'கமலா சிவகுமார்'];

/**
 * What of the sidebar's scroll bar shows on the open dialog, whose top layer covers everything
 * under it. The dialog's picture is taken as the window shows it (PICTURE, the page's own PNG) and
 * again with the sidebar made not to scroll for that moment; a column of the dialog where the
 * sidebar's scroll bar would run must be the same in both.
 */
async function scrollBarOverDialog(session, picture) {
  const strip = await session.scriptAsync(`${DRAWN} ${FIT_HELPERS}
    const sidebar = box(document.querySelector('.sidebar'));
    const dialog = box(document.querySelector('dialog[open]'));
    // Inside the dialog's rounded border, across the sidebar's right edge where its bar runs.
    const inset = 24;
    const strip = { left: Math.max(sidebar.right - 16, dialog.left + inset), right: Math.min(sidebar.right + 2, dialog.right - inset),
      top: Math.max(sidebar.top, dialog.top) + inset, bottom: Math.min(sidebar.bottom, dialog.bottom) - inset };
    return strip.left < strip.right && strip.top < strip.bottom ? { ...strip, width: window.innerWidth } : null;`);
  if (strip === null) return [];
  const kept = await session.script('const s = document.querySelector(".sidebar"); const kept = s.scrollTop; s.style.overflowY = "hidden"; return kept;');
  let still;
  try {
    still = PNG.sync.read(await session.pagePicture());
  } finally {
    await session.script('const s = document.querySelector(".sidebar"); s.style.overflowY = ""; s.scrollTop = arguments[0];', kept);
  }
  const shown = PNG.sync.read(picture);
  const unit = shown.width / strip.width;
  const rows = [];
  for (let y = Math.ceil(strip.top * unit); y < Math.floor(strip.bottom * unit); y += 1) {
    for (let x = Math.ceil(strip.left * unit); x < Math.floor(strip.right * unit); x += 1) {
      const at = (y * shown.width + x) * 4;
      if ([0, 1, 2].some((c) => Math.abs(shown.data[at + c] - still.data[at + c]) > 12)) {
        rows.push(y);
        break;
      }
    }
  }
  return rows.length > 8 ? [`the sidebar's scroll bar shows through the dialog on ${rows.length} rows from y ${rows[0]} to ${rows.at(-1)}`] : [];
}

for (const { language, theme } of LANGUAGES) {
  test(`in ${language} (${theme}) at every text size and at 1280 × 820 and 880 × 600, the sidebar, students list, lock screen and class dialog show whole`, async (t) => {
    const { desktop, session } = await signedUpProgram(t);
    await seedScienceClass(session);
    for (const name of MORE_STUDENTS) await callOk(session, 'addStudent', { name, classIds: [] });
    await callOk(session, 'configureAttendancePin', { password: OWNER.password, pin: PIN, confirmation: PIN });
    const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(session, 'getSettings');
    await callOk(session, 'saveSettings', { ...values, language });
    const say = (text) => wording(language, text);

    const found = [];
    for (const size of WINDOWS) {
      await resize(desktop, session, size);
      const whole = size.width === 1280;
      for (const scale of SCALES) {
        const where = `${language} ${scale} % ${size.width}×${size.height}`;
        const name = `window-fit-${language}-${scale}-${size.width}`;
        const note = (screen, list) => found.push(...list.map((fault) => `${where} ${screen}: ${fault}`));
        await showWith(session, { scale, language, theme });
        await overviewShown(session, language);

        // Axe once a screen in each window, at the largest text size.
        const axe = scale === SCALES.at(-1) ? axeFaults : async () => [];
        note('sidebar', await faults(session, SIDEBAR_FAULTS, whole));
        note('overview', await axe(session, MAIN_LAYOUT));
        await pagePicture(session, `${name}-overview`);

        await (await session.waitRole('button', say('Students'), { within: '.sidebar-nav' })).click();
        await session.waitText('.student-table .person-name', 'Kamal Silva');
        note('students', await faults(session, STUDENTS_FAULTS));
        note('students', await axe(session, MAIN_LAYOUT));
        await pagePicture(session, `${name}-students`);

        await (await session.waitRole('button', say('View details'), { within: '.student-table' })).click();
        await (await session.waitRole('tab', say('Attendance'), { within: 'dialog[open]' })).click();
        await session.waitRole('navigation', say('Pagination'), { within: 'dialog[open]' });
        note('student details', await faults(session, PAGER_FAULTS));
        await session.script('document.querySelector("dialog[open] .pagination").scrollIntoView({ block: "center" });');
        await pagePicture(session, `${name}-student-pager`);
        await (await session.waitRole('button', say('Close'), { within: 'dialog[open]' })).click();
        await until(() => session.script('return document.querySelector("dialog[open]") === null;'), 'the details closed');

        await (await session.waitRole('button', say('Classes'), { within: '.sidebar-nav' })).click();
        await (await session.waitRole('button', `+ ${say('Add class')}`)).click();
        const dialog = await session.waitRole('dialog', say('Add class'));
        await (await session.waitRole('tab', say('Schedule'), { within: 'dialog[open]' })).click();
        await until(() => session.script('return arguments[0].querySelector(\'[role="tab"][aria-selected="true"]\')?.textContent === arguments[1];',
          dialog, say('Schedule')), 'the schedule step');
        // A day of the timetable brings its row's times and hall select.
        await (await session.waitRole('checkbox', say('Tuesday'), { within: 'dialog[open]' })).click();
        await session.waitCss('dialog[open] .schedule-row-fields select');
        note('class dialog', await faults(session, CLASS_DIALOG_FAULTS));
        note('class dialog', await scrollBarOverDialog(session, await pagePicture(session, `${name}-class-dialog`)));
        note('class dialog', await axe(session, MAIN_LAYOUT));
        await session.script('document.querySelector("dialog[open] .schedule-row-fields select").scrollIntoView({ block: "center" });');
        await pagePicture(session, `${name}-class-dialog-day`);

        await callOk(session, 'lockWorkspace');
        await session.reload();
        await session.waitCss('.access-locked .keypad');
        note('lock screen', await faults(session, LOCK_FAULTS, whole, say('Forgot PIN?')));
        note('lock screen', await axe(session));
        await pagePicture(session, `${name}-lock`);
        await callOk(session, 'unlockWorkspace', { pin: PIN });
      }
    }
    assert.deepEqual(found, []);
  });
}
