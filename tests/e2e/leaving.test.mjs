// Leaving a screen that holds unsaved work, and closing popups from their search boxes, driven
// through the page against the harness and the real core: every way out of the exam marks asks
// first and keeps the typed marks when the answer is no; the lock keeps them without asking.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser, settled, until } from './harness.mjs';
import { OWNER, callOk, newPage, openWorkspace, seedOwner, setPin } from './session.mjs';
import { lookExams, publishedExam, seedClass } from './exams-support.mjs';

const PIN = '246810';
const QUESTION = 'Discard unsaved changes?';

/**
 * Does ACT, answering the confirmation it raises (accepting or dismissing), and answers the
 * question asked, or null when ACT asked none once the page has settled after it.
 */
async function answered(page, accept, act) {
  let question = null;
  const answer = async (dialog) => {
    question = dialog.message();
    await (accept ? dialog.accept() : dialog.dismiss());
  };
  page.once('dialog', answer);
  try {
    await act();
    await settled(page);
  } finally {
    page.off('dialog', answer);
  }
  return question;
}

let browser;
let harness;
let exam;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
  await seedOwner(harness);
  await setPin(harness, PIN);
  const seeded = await seedClass(harness, { students: ['Asha Silva', 'Bima Fernando'] });
  // A draft whose first mark is stored, so a typed mark replaces one the core holds.
  exam = await publishedExam(harness, {
    classId: seeded.classId,
    title: 'Unit test',
    examDate: '2026-03-02',
    academicYear: '2026',
    maxMarkUnits: 10000,
    marks: { [seeded.students['Asha Silva']]: 4000 },
    publish: false,
  });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

/** A fresh page on the marks of the exam, with a mark typed over the stored one and not saved. */
async function typedMarks(t) {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  // Any question the page asks that a case did not expect is a failure of its own.
  const unexpected = [];
  page.on('dialog', (dialog) => {
    if (page.listenerCount('dialog') === 1) {
      unexpected.push(dialog.message());
      void dialog.dismiss();
    }
  });
  await openWorkspace(page, harness);
  await page.locator('[data-page="academics"]').click();
  await page.locator('.exams-table tbody tr', { hasText: 'Unit test' }).getByRole('button', { name: 'View marks' }).click();
  const workspace = page.locator('.marks-workspace');
  const mark = workspace.getByLabel('Asha Silva Marks');
  await until(async () => (await mark.inputValue()) === '40', 'the stored mark');
  await mark.fill('55');
  await workspace.getByRole('button', { name: 'Save marks' }).and(page.locator(':enabled')).waitFor();
  return { page, failures, unexpected, workspace, mark };
}

async function stillOnMarks(page, workspace, mark, how) {
  assert.equal(await page.locator('main').getAttribute('data-workspace'), 'academics', how);
  assert.equal(await workspace.isVisible(), true, how);
  assert.equal(await mark.inputValue(), '55', how);
}

const signedOut = (page) => page.getByRole('tab', { name: 'Sign in', selected: true }).waitFor();
const inSection = (id) => (page) => page.locator(`main[data-workspace="${id}"]`).waitFor();
const sidebar = (page) => page.getByRole('navigation', { name: 'Main navigation' });

const WAYS = [
  { way: 'another section in the sidebar', leave: (page) => sidebar(page).getByRole('button', { name: 'Students' }).click(), left: inSection('students') },
  { way: 'the overview in the sidebar', leave: (page) => sidebar(page).getByRole('button', { name: 'Overview' }).click(), left: inSection('overview') },
  { way: 'settings in the sidebar', leave: (page) => sidebar(page).getByRole('button', { name: 'Settings' }).click(), left: inSection('settings') },
  { way: 'the account row', leave: (page) => page.locator('.account-row').click(), left: inSection('profile') },
  {
    way: 'My profile in the account menu',
    leave: async (page) => {
      await page.getByRole('button', { name: 'Account menu' }).click();
      await page.locator('.menu-panel').getByRole('button', { name: 'My profile' }).click();
    },
    left: inSection('profile'),
  },
  { way: 'Ctrl+Shift+S', leave: (page) => page.keyboard.press('Control+Shift+S'), left: inSection('students') },
  { way: 'Ctrl+Shift+A', leave: (page) => page.keyboard.press('Control+Shift+A'), left: inSection('attendance') },
  { way: 'Ctrl+Shift+P', leave: (page) => page.keyboard.press('Control+Shift+P'), left: inSection('fees') },
  { way: 'sign out in the header', leave: (page) => page.locator('.header-actions').getByRole('button', { name: 'Sign out', exact: true }).last().click(), left: signedOut, signsOut: true },
  { way: 'sign out in the sidebar', leave: (page) => page.locator('.sidebar').getByRole('button', { name: 'Sign out' }).click(), left: signedOut, signsOut: true },
  {
    way: 'sign out in the account menu',
    leave: async (page) => {
      await page.getByRole('button', { name: 'Account menu' }).click();
      await page.locator('.menu-panel').getByRole('button', { name: 'Sign out' }).click();
    },
    left: signedOut,
    signsOut: true,
  },
];

test('every way out of the typed marks asks first; no keeps the workspace and the marks, yes leaves', async (t) => {
  for (const { way, leave, left, signsOut } of WAYS) {
    await t.test(way, async (t) => {
      const { page, failures, unexpected, workspace, mark } = await typedMarks(t);
      assert.equal(await answered(page, false, () => leave(page)), QUESTION, way);
      await stillOnMarks(page, workspace, mark, way);

      assert.equal(await answered(page, true, () => leave(page)), QUESTION, way);
      await left(page);
      // The page and the harness share one session: a page that signed out signed the harness out too.
      if (signsOut) await callOk(harness, 'signIn', { email: OWNER.email, password: OWNER.password });
      assert.equal(
        (await callOk(harness, 'examRoster', { id: exam.id })).find((row) => row.student_name === 'Asha Silva').mark_units,
        4000,
        'nothing was saved',
      );
      assert.deepEqual(unexpected, []);
      assert.deepEqual(failures, []);
    });
  }
});

test('a student chosen in the student search opens over the marks, which stay without a question', async (t) => {
  const { page, failures, unexpected, workspace, mark } = await typedMarks(t);
  await page.keyboard.press('Control+k');
  const search = page.getByRole('dialog', { name: 'Search students' });
  await search.getByRole('button', { name: /Asha Silva/ }).click();
  const details = page.locator('.student-details-dialog');
  await details.getByRole('heading', { name: 'Asha Silva' }).waitFor();
  await page.keyboard.press('Escape');
  await details.waitFor({ state: 'detached' });
  await page.keyboard.press('Escape');
  await search.waitFor({ state: 'detached' });
  await stillOnMarks(page, workspace, mark, 'after the student search');
  assert.deepEqual(unexpected, []);
  assert.deepEqual(failures, []);
});

test('saved marks leave without a question', async (t) => {
  const { page, failures, unexpected, workspace } = await typedMarks(t);
  await workspace.getByRole('button', { name: 'Save marks' }).click();
  // Saved once the button is off while its fieldset is not: the fieldset alone turns it off
  // while the save is still on its way.
  await workspace.locator('fieldset:not([disabled]) > .marks-actions').getByRole('button', { name: 'Save marks', disabled: true }).waitFor();
  await sidebar(page).getByRole('button', { name: 'Students' }).click();
  await inSection('students')(page);
  assert.deepEqual(unexpected, []);
  // Put the stored mark back for the other tests.
  const saved = (await callOk(harness, 'listExams')).find((row) => row.id === exam.id);
  const roster = await callOk(harness, 'examRoster', { id: exam.id });
  exam = await callOk(harness, 'saveExamMarks', {
    id: exam.id,
    revision: saved.revision,
    reason: '',
    results: roster.map((row) =>
      row.student_name === 'Asha Silva'
        ? { studentId: row.student_id, status: 'scored', markUnits: 4000 }
        : { studentId: row.student_id, status: row.status, markUnits: row.mark_units },
    ),
  });
  assert.deepEqual(failures, []);
});

async function typePin(page) {
  for (const digit of PIN) await page.locator('.keypad').getByRole('button', { name: digit, exact: true }).click();
}

test('the lock keeps the typed marks without asking; they are back after the unlock, still unsaved and still guarded', async (t) => {
  const { page, failures, unexpected, workspace, mark } = await typedMarks(t);
  await page.getByRole('button', { name: 'Lock workspace' }).click();
  await page.locator('.workspace-access-screen.access-locked').waitFor();
  assert.equal(await page.locator('.marks-workspace').count(), 0, 'nothing of the marks shows behind the lock');
  assert.deepEqual(unexpected, [], 'the lock asks nothing');

  // Closing the window while locked still asks, as it would have before the lock.
  let mayClose;
  assert.equal(await answered(page, false, async () => (mayClose = await page.evaluate(() => window.quillsteadMayClose()))), QUESTION);
  assert.equal(mayClose, false);

  await typePin(page);
  await page.getByRole('button', { name: 'Unlock workspace' }).click();
  await until(async () => (await mark.count()) === 1 && (await mark.inputValue()) === '55', 'the typed mark after the unlock');
  await stillOnMarks(page, workspace, mark, 'after the unlock');
  await workspace.getByRole('button', { name: 'Save marks' }).and(page.locator(':enabled')).waitFor();
  await lookExams(page, 'leaving-marks-after-unlock-en');

  assert.equal(await answered(page, false, () => sidebar(page).getByRole('button', { name: 'Students' }).click()), QUESTION);
  await stillOnMarks(page, workspace, mark, 'the unlocked marks are guarded');

  // Back to exams and in again: the held marks were taken back once and are not offered twice.
  assert.equal(await answered(page, true, () => workspace.getByRole('button', { name: 'Back to exams' }).click()), QUESTION);
  await page.locator('.exams-table tbody tr', { hasText: 'Unit test' }).getByRole('button', { name: 'View marks' }).click();
  await until(async () => (await mark.count()) === 1 && (await mark.inputValue()) === '40', 'the stored mark again');
  assert.equal(await page.evaluate(() => window.quillsteadMayClose()), true, 'nothing is left to ask about');
  assert.deepEqual(unexpected, []);
  assert.deepEqual(failures, []);
});

test('signing out from the lock screen asks about the marks the lock keeps', async (t) => {
  const { page, failures, unexpected } = await typedMarks(t);
  await page.getByRole('button', { name: 'Lock workspace' }).click();
  await page.locator('.workspace-access-screen.access-locked').waitFor();
  const signOut = page.locator('.access-toolbar').getByRole('button', { name: 'Sign out' });
  assert.equal(await answered(page, false, () => signOut.click()), QUESTION);
  await page.locator('.workspace-access-screen.access-locked').waitFor();
  assert.equal(await answered(page, true, () => signOut.click()), QUESTION);
  await signedOut(page);
  assert.equal(await page.evaluate(() => window.quillsteadMayClose()), true);
  await callOk(harness, 'signIn', { email: OWNER.email, password: OWNER.password });
  // The lock outlives the session; the next test starts in an open workspace.
  if ((await callOk(harness, 'workspaceSecurityStatus', null)).locked) await callOk(harness, 'unlockWorkspace', { pin: PIN });
  assert.deepEqual(unexpected, []);
  assert.deepEqual(failures, []);
});
