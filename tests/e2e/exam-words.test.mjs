// The words of the academics section in three languages: the audit trail of an exam's roster
// change, publication and archiving reads as phrases, and the statistics tiles hold their labels.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser } from './harness.mjs';
import { callOk, newPage, seedOwner } from './session.mjs';
import { switchLanguage } from './look.mjs';
import { lookExams, seedClass } from './exams-support.mjs';
import { wording } from './receipts-support.mjs';

const YEAR = new Date().toISOString().slice(0, 4);
const ENGLISH = {
  addExamStudent: 'Student added to the roster',
  publishExam: 'Results published',
  archiveExam: 'Exam archived',
};

let browser;
let harness;
let exam;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
  await seedOwner(harness);
  const seeded = await seedClass(harness, { students: ['Asha Silva', 'Bima Fernando'] });
  exam = await callOk(harness, 'saveExam', {
    title: 'Term test',
    classId: seeded.classId,
    examDate: `${YEAR}-03-10`,
    academicYear: YEAR,
    maxMarkUnits: 10000,
    description: '',
    reason: '',
  });
  // Enrolled after the roster was built, then added to it; every result scored (one exempt),
  // published and archived: one audit row for each operation.
  const late = await callOk(harness, 'addStudent', { name: 'Gita Raj', classIds: [seeded.classId] });
  exam = await callOk(harness, 'addExamStudent', { id: exam.id, revision: exam.revision, studentId: late.id });
  const roster = await callOk(harness, 'examRoster', { id: exam.id });
  const results = roster.map((row, index) =>
    index === 0 ? { studentId: row.student_id, status: 'exempt', markUnits: null } : { studentId: row.student_id, status: 'scored', markUnits: 6000 + index * 500 },
  );
  exam = await callOk(harness, 'saveExamMarks', { id: exam.id, revision: exam.revision, reason: '', results });
  exam = await callOk(harness, 'publishExam', { id: exam.id, revision: exam.revision });
  exam = await callOk(harness, 'archiveExam', { id: exam.id, revision: exam.revision });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

test('the audit trail of an archived exam names each operation in words, in three languages', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  for (const language of ['en', 'si', 'ta']) {
    const w = (key) => (language === 'en' ? (ENGLISH[key] ?? key) : wording(language, key));
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await page.locator('[data-page="academics"]').click();
    await page.getByLabel(wording(language, 'Show archived')).check();
    const row = page.locator('.exams-table tbody tr', { hasText: 'Term test' });
    await row.getByRole('button', { name: wording(language, 'View marks') }).click();
    const workspace = page.locator('.marks-workspace');
    await workspace.getByText(wording(language, 'Audit history')).click();
    const entries = workspace.locator('.audit-history li');
    await entries.nth(4).waitFor();
    const reasons = (await entries.allTextContents()).map((line) => line.split(' · ').slice(2).join(' · ')).sort();
    const expected = ['Exam details', 'Marks entry', 'addExamStudent', 'publishExam', 'archiveExam'].map(w).sort();
    assert.deepEqual(reasons, expected);
    for (const name of ['addExamStudent', 'publishExam', 'archiveExam']) {
      assert.ok(!reasons.includes(name), `${language} shows ${name} as a phrase`);
    }
    await lookExams(page, `exam-audit-${language}`);
  }
  await switchLanguage(harness, page, 'en');
  assert.deepEqual(failures, []);
});

test('each statistics tile holds its label at 880 px and wider, in three languages', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  for (const language of ['ta', 'si', 'en']) {
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await page.locator('[data-page="academics"]').click();
    await page.getByRole('button', { name: wording(language, 'Statistics & reports') }).click();
    const tiles = page.locator('.analytics-workspace .stats .stat-tile');
    await tiles.nth(4).waitFor();
    for (const [width, theme] of [
      [880, 'light'],
      [1280, 'dark'],
      [1440, 'light'],
    ]) {
      await page.setViewportSize({ width, height: 820 });
      await page.emulateMedia({ colorScheme: theme });
      await page.evaluate(() => document.fonts.ready);
      const outside = await tiles.evaluateAll((elements) =>
        elements.flatMap((tile) => {
          const box = tile.getBoundingClientRect();
          return [...tile.children]
            .filter((child) => {
              const own = child.getBoundingClientRect();
              return own.right > box.right - 1 || own.left < box.left + 1 || child.scrollWidth > child.clientWidth + 1;
            })
            .map((child) => child.textContent);
        }),
      );
      assert.deepEqual(outside, [], `${language} at ${width} px: labels outside their tiles`);
      // Nothing wider than the window: the tiles go onto a second row instead.
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
      await lookExams(page, `exam-tiles-${language}-${width}-${theme}`, '.analytics-workspace');
    }
    await page.emulateMedia({ colorScheme: 'light' });
  }
  await switchLanguage(harness, page, 'en');
  assert.deepEqual(failures, []);
});
