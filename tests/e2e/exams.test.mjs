// The exams section, the statistics view and the academic report, driven through the page
// against the harness and the real core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startHarness, launchBrowser, artifact } from './harness.mjs';
import { callOk, newPage, nextConfirm, openWorkspace, recordCalls, seedOwner } from './session.mjs';
import { shot, switchLanguage } from './look.mjs';
import { lookExams, pdfText, publishedExam, seedClass } from './exams-support.mjs';
import { pageSizes } from './receipts-support.mjs';

const STUDENTS = ['Asha Silva', 'Bima Fernando', 'Chen Wei', 'Dilan Perera', 'Esha Kumar', 'Farah Nizam'];
const YEAR = new Date().toISOString().slice(0, 4);

let browser;
let harness;
let saveDir;
let seeded;
let termTest;

before(async () => {
  browser = await launchBrowser();
  saveDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-exams-save-'));
  // A fixed clock makes the generated time of two CSV texts the same.
  harness = await startHarness({ fixedTime: `${YEAR}-06-15T10:00:00+00:00`, saveTo: saveDir });
  await seedOwner(harness);
  seeded = await seedClass(harness, { students: STUDENTS });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function openAcademics(page) {
  await openWorkspace(page, harness);
  await page.locator('[data-page="academics"]').click();
  await page.locator('.academics-section').waitFor();
}

async function examRow(page, title) {
  return page.locator('.exams-table tbody tr', { hasText: title });
}

test('an exam for a class of six: created, marked with one absent, published; a stale tab is refused', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openAcademics(page);
  await page.getByText('Create an exam to capture its class roster and enter results.').waitFor();

  await page.getByRole('button', { name: 'Create exam' }).click();
  const form = page.getByRole('dialog', { name: 'Create exam' });
  await form.getByLabel('Exam title').fill('Term test');
  await form.getByLabel('Class').selectOption({ label: 'Grade 10 A' });
  assert.equal(await form.getByLabel('Academic year').inputValue(), YEAR);
  assert.equal(await form.getByLabel('Maximum marks').inputValue(), '100');
  // The number field takes an exponent; the page asks for plain digits.
  await form.getByLabel('Maximum marks').fill('1e2');
  await form.getByRole('button', { name: 'Save exam' }).click();
  await form.getByRole('alert').filter({ hasText: 'Error: Use up to two decimal places.' }).waitFor();
  await form.getByLabel('Maximum marks').fill('80');
  await form.getByRole('button', { name: 'Save exam' }).click();
  await form.waitFor({ state: 'detached' });
  const row = await examRow(page, 'Term test');
  await row.getByRole('cell', { name: 'draft' }).waitFor();
  await lookExams(page, 'exams-list-en');
  termTest = (await callOk(harness, 'listExams')).find((exam) => exam.title === 'Term test');
  assert.equal(termTest.max_mark_units, 8000);

  await row.getByRole('button', { name: 'View marks' }).click();
  const workspace = page.locator('.marks-workspace');
  await workspace.getByText('Maximum marks: 80 · draft').waitFor();
  await workspace.getByLabel('Per page').selectOption('10');
  const publish = workspace.getByRole('button', { name: 'Publish results' });
  assert.equal(await publish.isDisabled(), true);
  assert.equal(await workspace.getByRole('button', { name: 'Save marks' }).isDisabled(), true);

  const status = (name) => workspace.getByLabel(`${name} Result status`);
  const mark = (name) => workspace.getByLabel(`${name} Marks`);
  await status('Asha Silva').selectOption('scored');
  await mark('Asha Silva').fill('7.25');
  // Another status empties the mark; scored again starts from 0.
  await status('Asha Silva').selectOption('absent');
  assert.equal(await mark('Asha Silva').isDisabled(), true);
  await status('Asha Silva').selectOption('scored');
  assert.equal(await mark('Asha Silva').inputValue(), '0');
  await mark('Asha Silva').fill('7.25');
  const marks = { 'Bima Fernando': '9.7', 'Chen Wei': '60', 'Dilan Perera': '72.5', 'Esha Kumar': '40' };
  for (const [name, value] of Object.entries(marks)) {
    await status(name).selectOption('scored');
    await mark(name).fill(value);
  }
  assert.equal(await publish.isDisabled(), true, 'one row is still not entered');
  await status('Farah Nizam').selectOption('absent');
  assert.equal(await publish.isDisabled(), true, 'the marks are not saved yet');
  // Enter moves on to the next mark instead of saving.
  await mark('Asha Silva').press('Enter');
  assert.equal(await mark('Bima Fernando').evaluate((input) => input === document.activeElement), true);

  const question = nextConfirm(page, false);
  await workspace.getByRole('button', { name: 'Back to exams' }).click();
  assert.equal(await question, 'Discard unsaved changes?');
  assert.equal(await workspace.isVisible(), true);
  await lookExams(page, 'exams-marks-en');

  await workspace.getByRole('button', { name: 'Save marks' }).click();
  await workspace.getByRole('button', { name: 'Save marks' }).and(page.locator(':disabled')).waitFor();
  await publish.and(page.locator(':enabled')).waitFor();
  const roster = await callOk(harness, 'examRoster', { id: termTest.id });
  const byName = Object.fromEntries(roster.map((entry) => [entry.student_name, [entry.status, entry.mark_units]]));
  assert.deepEqual(byName, {
    'Asha Silva': ['scored', 725],
    'Bima Fernando': ['scored', 970],
    'Chen Wei': ['scored', 6000],
    'Dilan Perera': ['scored', 7250],
    'Esha Kumar': ['scored', 4000],
    'Farah Nizam': ['absent', null],
  });

  // A second tab opens the same exam, then the first one publishes it.
  const { page: second } = await newPage(browser);
  t.after(() => second.close());
  await openAcademics(second);
  await (await examRow(second, 'Term test')).getByRole('button', { name: 'View marks' }).click();
  const stale = second.locator('.marks-workspace');
  await stale.getByLabel('Chen Wei Marks').waitFor();

  await publish.click();
  await workspace.getByText('Maximum marks: 80 · published').waitFor();
  assert.equal(await publish.isDisabled(), true);
  await workspace.getByLabel('Correction reason').waitFor();
  assert.equal(await workspace.getByRole('button', { name: 'Add to roster' }).count(), 0);

  await stale.getByLabel('Chen Wei Marks').fill('61');
  await stale.getByRole('button', { name: 'Save marks' }).click();
  await stale.getByRole('alert').filter({ hasText: 'CONFLICT: Exam changed. Reload before saving.' }).waitFor();
  assert.equal(await stale.getByLabel('Chen Wei Marks').inputValue(), '61', 'the typed mark stays');
  assert.equal((await callOk(harness, 'examRoster', { id: termTest.id })).find((e) => e.student_name === 'Chen Wei').mark_units, 6000);

  await workspace.getByText('Audit history').click();
  const trail = await workspace.locator('.audit-history li').allTextContents();
  // The harness's clock stands still, so the three entries share one time and their order is the engine's.
  assert.deepEqual(trail.map((line) => line.split(' · ').slice(1).join(' · ')).sort(), [
    'Olive Owner · Exam details',
    'Olive Owner · Marks entry',
    'Olive Owner · Results published',
  ]);

  await workspace.getByRole('button', { name: 'Back to exams' }).click();
  await row.getByRole('cell', { name: 'published' }).waitFor();
  assert.deepEqual(failures, []);
});

test('a late-enrolled student joins a draft\'s roster; archiving asks first and keeps the exam under "Show archived"', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await publishedExam(harness, {
    classId: seeded.classId,
    title: 'Mock paper',
    examDate: `${YEAR}-02-01`,
    academicYear: YEAR,
    maxMarkUnits: 5000,
    marks: {},
    publish: false,
  });
  // Enrolled after the roster was built.
  await callOk(harness, 'addStudent', { name: 'Gita Raj', classIds: [seeded.classId] });
  await openAcademics(page);
  const row = await examRow(page, 'Mock paper');
  await row.getByRole('button', { name: 'View marks' }).click();
  const workspace = page.locator('.marks-workspace');
  await workspace.getByLabel('Per page').selectOption('10');
  assert.equal(await workspace.getByLabel('Gita Raj Result status').count(), 0);
  const candidate = workspace.getByLabel('Add late-enrolled student');
  assert.deepEqual(await candidate.locator('option').allTextContents(), ['Select student', 'Gita Raj']);
  const add = workspace.getByRole('button', { name: 'Add to roster' });
  assert.equal(await add.isDisabled(), true);
  await candidate.selectOption({ label: 'Gita Raj' });
  await add.click();
  assert.equal(await workspace.getByLabel('Gita Raj Result status').inputValue(), 'not_entered');
  assert.deepEqual(await candidate.locator('option').allTextContents(), ['Select student']);
  assert.equal(await workspace.getByRole('button', { name: 'Publish results' }).isDisabled(), true);
  await workspace.getByRole('button', { name: 'Back to exams' }).click();

  let question = nextConfirm(page, false);
  await row.getByRole('button', { name: 'Archive' }).click();
  assert.equal(await question, 'Archive this exam? Results will be retained.');
  assert.equal(await row.count(), 1);

  question = nextConfirm(page, true);
  await row.getByRole('button', { name: 'Archive' }).click();
  await question;
  await row.waitFor({ state: 'detached' });
  await page.getByLabel('Show archived').check();
  await row.getByRole('cell', { name: 'Archived' }).waitFor();
  assert.deepEqual(await row.getByRole('button').allTextContents(), ['View marks']);

  await page.getByLabel('Search exams').fill('grade 10');
  assert.equal(await page.locator('.exams-table tbody tr').count(), 2);
  await page.getByLabel('Search exams').fill('mock');
  assert.equal(await page.locator('.exams-table tbody tr').count(), 1);
  await page.getByLabel('Search exams').fill('');
  await page.setViewportSize({ width: 880, height: 820 });
  await shot(page, 'exams-list-archived-880-en');
  assert.deepEqual(failures, []);
});

test('the statistics match the core summary; a student brings the trend chart; 12.125 % reads 12.13%', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  const ids = seeded.students;
  await publishedExam(harness, {
    classId: seeded.classId,
    title: 'Mid-year test',
    examDate: `${YEAR}-05-10`,
    academicYear: YEAR,
    maxMarkUnits: 10000,
    marks: { [ids['Bima Fernando']]: 7500, [ids['Asha Silva']]: 3000, [ids['Chen Wei']]: 'exempt' },
  });
  const summary = await callOk(harness, 'academicSummary', { academicYear: YEAR });

  await openAcademics(page);
  await page.getByRole('button', { name: 'Statistics & reports' }).click();
  const view = page.locator('.analytics-workspace');
  await view.locator('.stats').waitFor();
  const tile = (label) => view.locator('.stat-tile', { has: page.getByText(label, { exact: true }) }).locator('strong');
  assert.deepEqual(
    [await tile('Mean').textContent(), await tile('Median').textContent()],
    [`${summary.metrics.mean.toFixed(2)}%`, `${summary.metrics.median.toFixed(2)}%`],
  );
  assert.deepEqual(
    [await tile('scored').textContent(), await tile('absent').textContent(), await tile('exempt').textContent()],
    [summary.metrics.scored, summary.metrics.absent, summary.metrics.exempt].map(String),
  );
  assert.deepEqual(await view.locator('.score-distribution strong').allTextContents(), summary.metrics.distribution.map(String));
  assert.deepEqual(await view.locator('.score-band-label').allTextContents(), ['0–<20%', '20–<40%', '40–<60%', '60–<80%', '80–100%']);
  const term = view.locator('.exam-summary', { has: page.getByRole('heading', { name: 'Term test' }) });
  await term.getByRole('row', { name: 'Bima Fernando scored 9.7 / 80 12.13%' }).waitFor();
  // The sixth result is on the second page of the exam's results.
  await term.getByRole('button', { name: 'Next' }).click();
  await term.getByRole('row', { name: 'Farah Nizam absent — —' }).waitFor();
  const group = summary.groups.find((entry) => entry.exam.title === 'Term test');
  await term.getByText(`Mean: ${group.metrics.mean.toFixed(2)}% · Median: ${group.metrics.median.toFixed(2)}% · Students: 6 · scored: 5 · absent: 1 · exempt: 0`).waitFor();
  await view.getByRole('row', { name: `Mathematics 2 7 ${summary.subjects[0].metrics.mean.toFixed(2)}%` }).waitFor();
  assert.equal(await view.locator('.subject-trends').count(), 0);
  await lookExams(page, 'exams-statistics-en');

  await view.locator('.progress-search summary').click();
  await view.getByLabel('Search students').fill('bim');
  await view.getByRole('button', { name: 'Bima Fernando' }).click();
  await view.locator('.progress-search summary', { hasText: 'Bima Fernando' }).waitFor();
  const chart = view.getByRole('img', { name: 'Mathematics: Mid-year test 75.00%, Term test 12.13%' });
  await chart.waitFor();
  assert.equal(await chart.locator('polyline').getAttribute('points'), '20,35 380,97.875');
  assert.deepEqual(await chart.locator('text').allTextContents(), [`${YEAR}-05-10`, termTest.exam_date]);
  await view.getByRole('heading', { name: 'Attendance' }).waitFor();
  await lookExams(page, 'exams-statistics-student-en');
  for (const width of [880, 1440]) {
    await page.setViewportSize({ width, height: 820 });
    await shot(page, `exams-statistics-student-${width}-en`);
  }
  await page.setViewportSize({ width: 1280, height: 820 });
  await page.getByRole('button', { name: 'Dark', exact: true }).click();
  await lookExams(page, 'exams-statistics-student-dark-en');

  await view.getByRole('button', { name: 'All students' }).click();
  await chart.waitFor({ state: 'detached' });
  assert.equal(await view.getByRole('heading', { name: 'Attendance' }).count(), 0);

  // A From date after the To date: the core's refusal as received, and no figures.
  const now = new Date();
  const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
  await view.getByText('More filters').click();
  for (const [label, day] of [['From', '10'], ['To', '05']]) {
    await view.getByRole('button', { name: label, exact: true }).click();
    await page.getByRole('dialog', { name: label }).getByRole('button', { name: `${month}-${day}` }).click();
  }
  await view.getByRole('alert').filter({ hasText: 'VALIDATION: Invalid date range.' }).waitFor();
  assert.equal(await view.locator('.stats').count(), 0);

  assert.deepEqual(failures, []);
});

test('the report prints its filter line on A4 and the CSV written through the save dialog is the core\'s text', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  const calls = recordCalls(page);
  await openAcademics(page);
  await page.getByRole('button', { name: 'Statistics & reports' }).click();
  const view = page.locator('.analytics-workspace');
  await view.locator('.stats').waitFor();
  await view.getByLabel('Class', { exact: true }).selectOption({ label: 'Grade 10 A' });
  await view.locator('.exam-summary').first().waitFor();
  const print = view.getByRole('button', { name: 'Print / PDF' });
  const template = view.getByLabel('Report template');
  await template.selectOption('Class exam results');
  assert.equal(await print.isDisabled(), true, 'no exam chosen');
  await template.selectOption('Student progress');
  assert.equal(await print.isDisabled(), true, 'no student chosen');
  await template.selectOption('Subject / teacher summary');
  await print.click();

  const report = page.locator('body > .receipt-host').getByRole('dialog', { name: 'Subject / teacher summary' });
  await report.waitFor();
  assert.equal(await report.locator('.report-filters').textContent(), `Academic year: ${YEAR} · Class: Grade 10 A`);
  await report.getByRole('heading', { level: 1, name: 'Quillstead' }).waitFor();
  await lookExams(page, 'exams-report-en', 'body > .receipt-host');
  const printAnswer = page.waitForResponse(
    (response) => response.url().endsWith('/__command/institute_call') && response.request().postDataJSON().method === 'printAcademicReport',
  );
  await report.getByRole('button', { name: 'Print / PDF' }).click();
  assert.deepEqual(await (await printAnswer).json(), { ok: true });
  assert.equal(await report.getByRole('alert').count(), 0);

  await page.emulateMedia({ media: 'print' });
  assert.equal(await report.locator('.receipt-actions').isVisible(), false);
  assert.equal(await report.locator('.exam-summary .table-heading').first().isVisible(), true);
  await shot(page, 'exams-report-print-en');
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  fs.writeFileSync(artifact('exams-report.pdf'), pdf);
  await page.emulateMedia({ media: 'screen' });
  const sizes = pageSizes(pdf);
  assert.ok(sizes.length >= 1);
  assert.ok(sizes.every(([w, h]) => w === 210 && h === 297), JSON.stringify(sizes));
  const printed = pdfText(pdf).join('');
  for (const line of [`Academic year: ${YEAR} · Class: Grade 10 A`, 'Subject / teacher summary', 'Term test', 'Bima Fernando', '12.13%']) {
    assert.ok(printed.includes(line.replace(/\s+/g, '')), `the PDF holds ${line}`);
  }
  assert.equal(printed.includes('Print/PDF'), false, 'the action row is not printed');
  assert.equal(printed.includes('KeyboardShortcuts'), false, 'the page behind the report is not printed');
  await report.getByRole('button', { name: 'Close' }).click();
  await page.locator('body > .receipt-host').waitFor({ state: 'detached' });

  // Each export proposes the same name, so the second replaces the first.
  const file = path.join(saveDir, 'academic-report.csv');
  const exportCsv = async () => {
    const answer = page.waitForResponse(
      (response) => response.url().endsWith('/__command/institute_call') && response.request().postDataJSON().method === 'exportAcademicCsv',
    );
    await view.getByRole('button', { name: 'Export CSV' }).click();
    assert.deepEqual(await (await answer).json(), { ok: file });
    return calls.filter((entry) => entry.method === 'exportAcademicCsv').at(-1).input;
  };
  let sent = await exportCsv();
  assert.deepEqual(sent, { academicYear: YEAR, classId: seeded.classId });
  assert.deepEqual(fs.readFileSync(file), Buffer.from(await callOk(harness, 'academicCsv', sent), 'utf8'));

  await view.getByText('More filters').click();
  await view.getByLabel('Result status', { exact: true }).selectOption('absent');
  await view.locator('.exam-summary').first().waitFor();
  sent = await exportCsv();
  assert.deepEqual(sent, { academicYear: YEAR, classId: seeded.classId, status: 'absent' });
  const absentOnly = await callOk(harness, 'academicCsv', sent);
  assert.deepEqual(fs.readFileSync(file), Buffer.from(absentOnly, 'utf8'));
  assert.equal(await view.getByRole('alert').count(), 0);
  assert.deepEqual(failures, []);
});

test('the list, marks entry, statistics and report in Sinhala and Tamil', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  for (const language of ['si', 'ta']) {
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await page.locator('[data-page="academics"]').click();
    const row = await examRow(page, 'Term test');
    await row.waitFor();
    await shot(page, `exams-list-${language}`);
    await row.getByRole('button').first().click();
    const workspace = page.locator('.marks-workspace');
    await workspace.locator('.marks-table').waitFor();
    await shot(page, `exams-marks-${language}`);
    await workspace.locator('.marks-head button').click();
    await page.locator('.academics-head button').nth(1).click();
    await page.locator('.analytics-workspace .exam-summary').first().waitFor();
    await lookExams(page, `exams-statistics-${language}`);
    await page.locator('.report-actions button').first().click();
    const report = page.locator('body > .receipt-host dialog');
    await report.waitFor();
    await shot(page, `exams-report-${language}`);
    await page.keyboard.press('Escape');
    await report.waitFor({ state: 'detached' });
  }
  await switchLanguage(harness, page, 'en');
  assert.deepEqual(failures, []);
});
