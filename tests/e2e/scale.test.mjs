// The page on a large institute: marks entry of a long roster, the fee desk with thousands of
// students, the student search and the record lists shared between them; and the faults met on
// those screens (the search field's focus, paging a read-only roster, a payment whose reply was
// lost). Speed is the benchmark's business (bench/page_scale_bench.mjs); these tests check that
// the screens work and show what the core holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, storeForNextLoad } from './harness.mjs';
import { callOk, newPage, openWorkspace, recordCalls } from './session.mjs';
import { checkAxe, look, shot, switchLanguage } from './look.mjs';
import { lookExams } from './exams-support.mjs';
import { draftExam, seedInstitute, seededStudent } from './scale-support.mjs';

// Large enough that the lists are long and every screen pages or draws part of them; small
// enough to seed in a few seconds.
const SIZES = {
  students: 3_000,
  classes: 12,
  feeClassSize: 300,
  marksClassSize: 300,
  enrolments: 2_900,
  exams: 4,
  results: 3_000,
  checkIns: 1_000,
  months: 12,
};

let browser;
let seeded;
let harness;

before(async () => {
  browser = await launchBrowser();
  seeded = await seedInstitute(SIZES);
  harness = seeded.harness;
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function openSection(page, id) {
  await page.locator(`[data-page="${id}"]`).click();
  await page.locator(`.workspace-main[data-workspace="${id}"]`).waitFor();
}

/** An open workspace on a page whose test changes the language; the institute is English again after it. */
async function multilingualWorkspace(t) {
  const opened = await newPage(browser);
  t.after(async () => {
    await switchLanguage(harness, opened.page, 'en');
    await opened.page.close();
  });
  await openWorkspace(opened.page, harness);
  return opened;
}

test('marks entry of a 300-student roster: a status change enables its mark, the marks are stored, a late enrolment is offered', async (t) => {
  const exam = await draftExam(harness, seeded.marksClassId);
  // Enrolled after the roster was taken: the one candidate for a late addition.
  const late = seededStudent(SIZES.enrolments + 1);
  await callOk(harness, 'enroll', { studentId: late.id, classId: seeded.marksClassId });
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  await openSection(page, 'academics');
  const row = page.locator('.exams-table tbody tr', { hasText: 'Marks entry test' });
  await row.getByRole('button', { name: 'View marks' }).click();
  const workspace = page.locator('.marks-workspace');
  const first = seededStudent(SIZES.feeClassSize);
  const status = workspace.getByLabel(`${first.name} Result status`);
  const mark = workspace.getByLabel(`${first.name} Marks`);
  await status.waitFor();
  assert.equal(await mark.isDisabled(), true);
  await status.selectOption('scored');
  assert.equal(await mark.isEnabled(), true);
  await mark.fill('72.5');
  // Only the late enrolment is offered: everyone else of the class is on the roster already.
  const candidates = workspace.getByLabel('Add late-enrolled student');
  assert.deepEqual(await candidates.locator('option').allTextContents(), ['Select student', late.name]);
  await lookExams(page, 'scale-marks-entry-en');
  await workspace.getByRole('button', { name: 'Save marks' }).click();
  // Saved once the button is off while its fieldset is not: the fieldset alone turns it off
  // while the save is still on its way.
  await workspace.locator('fieldset:not([disabled]) > .marks-actions').getByRole('button', { name: 'Save marks', disabled: true }).waitFor();
  const roster = await callOk(harness, 'examRoster', { id: exam.id });
  assert.equal(roster.length, SIZES.marksClassSize);
  const stored = roster.find((entry) => entry.student_id === first.id);
  assert.deepEqual([stored.status, stored.mark_units], ['scored', 7250]);
  assert.deepEqual(failures, []);
});

test('an archived exam pages through its whole roster', async (t) => {
  // Eleven students: three pages of five.
  const small = await callOk(harness, 'addClass', {
    name: 'Eleven class',
    subjectId: seeded.subjectId,
    instructorId: seeded.teacherId,
    timeZone: 'Asia/Colombo',
    classType: 'physical',
    schedules: [{ weekday: 3, startTime: '11:00', endTime: '12:00' }],
  });
  const names = [];
  for (let n = 0; n < 11; n += 1) {
    const student = seededStudent(SIZES.students - 1 - n);
    await callOk(harness, 'enroll', { studentId: student.id, classId: small.id });
    names.push(student.name);
  }
  const exam = await draftExam(harness, small.id, 'Archived roster');
  await callOk(harness, 'archiveExam', { id: exam.id, revision: exam.revision });
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  await page.evaluate(() => localStorage.removeItem('institute.pageSize.marks'));
  await openSection(page, 'academics');
  await page.getByLabel('Show archived').check();
  await page.locator('.exams-table tbody tr', { hasText: 'Archived roster' }).getByRole('button', { name: 'View marks' }).click();
  const workspace = page.locator('.marks-workspace');
  const pager = workspace.getByRole('navigation', { name: 'Pagination' });
  await pager.waitFor();
  const roster = await callOk(harness, 'examRoster', { id: exam.id });
  const shownOn = async () => workspace.locator('.marks-table tbody tr td:first-child').allTextContents();
  assert.deepEqual(await shownOn(), roster.slice(0, 5).map((entry) => entry.student_name));
  // The form stays read-only while the pages turn.
  assert.equal(await workspace.getByRole('button', { name: 'Save marks' }).isDisabled(), true);
  const next = pager.getByRole('button', { name: 'Next' });
  assert.equal(await next.isEnabled(), true);
  await next.click();
  await workspace.getByRole('cell', { name: roster[5].student_name }).waitFor();
  assert.deepEqual(await shownOn(), roster.slice(5, 10).map((entry) => entry.student_name));
  await next.click();
  await workspace.getByRole('cell', { name: roster[10].student_name }).waitFor();
  assert.equal(await next.isDisabled(), true);
  assert.equal(await workspace.getByLabel(`${roster[10].student_name} Result status`).isDisabled(), true);
  assert.deepEqual(names.sort(), roster.map((entry) => entry.student_name).sort());
  await lookExams(page, 'scale-archived-roster-en');
  assert.deepEqual(failures, []);
});

test('the fee desk of a large institute: the picker draws what is seen, a card finds its student, dues lead to a month', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  await openSection(page, 'fees');
  const picker = page.getByRole('listbox', { name: 'Select student' });
  await picker.getByRole('option', { name: 'Choose a student' }).waitFor();
  // Thousands of students, a few rows drawn.
  const drawn = await picker.getByRole('option').count();
  assert.ok(drawn > 5 && drawn < 40, `${drawn} rows drawn`);
  assert.equal(await picker.getByRole('option').first().getAttribute('aria-setsize'), String(SIZES.students + 1));
  await lookExams(page, 'scale-desk-en');
  await page.emulateMedia({ colorScheme: 'dark' });
  await lookExams(page, 'scale-desk-dark-en');
  await page.emulateMedia({ colorScheme: 'light' });

  // Narrowing by name, then choosing with the keyboard.
  const wanted = seededStudent(42);
  await page.locator('.student-picker').getByRole('searchbox', { name: 'Search' }).fill(wanted.name);
  await picker.getByRole('option', { name: wanted.name }).waitFor();
  assert.equal(await picker.getByRole('option').count(), 2);
  await picker.focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  const panel = page.locator('.collection-panel');
  await panel.getByRole('heading', { name: wanted.name }).waitFor();
  assert.equal(await picker.getByRole('option', { name: wanted.name }).getAttribute('aria-selected'), 'true');
  await panel.getByLabel('Select class').selectOption({ label: 'Fee class' });
  await panel.locator('.month-card').waitFor();

  // A card typed and sent with Enter.
  const carded = seededStudent(7);
  await page.locator('[data-scan-input]').fill(carded.card);
  await page.locator('[data-scan-input]').press('Enter');
  await panel.getByRole('heading', { name: carded.name }).waitFor();

  // Dues of every class for this month: the current month is unpaid for every enrolment.
  await page.getByRole('button', { name: 'Dues' }).click();
  const dues = page.locator('.dues-panel');
  await dues.locator('.dues-table').waitFor();
  const bar = dues.getByRole('navigation', { name: 'Pagination' });
  const owed = await callOk(harness, 'billingDues', { classId: '', month: new Date().toISOString().slice(0, 7) });
  assert.ok(owed.length >= SIZES.enrolments);
  assert.match((await bar.textContent()) ?? '', new RegExp(`/ ${owed.length}(?!\\d)`));
  const firstDue = dues.locator('.dues-table tbody tr').first();
  const dueName = (await firstDue.locator('td').first().textContent())?.trim();
  await firstDue.getByRole('button', { name: 'Make payment' }).click();
  await panel.getByRole('heading', { name: dueName }).waitFor();
  await panel.locator('.month-card').waitFor();
  assert.deepEqual(failures, []);
});

test('moving between sections and the student search reads no record list the workspace already holds', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  // The page root's lists are in once the overview counts every student.
  await page.locator('.overview-count', { hasText: SIZES.students.toLocaleString('en') }).waitFor();
  const calls = recordCalls(page);
  await openSection(page, 'fees');
  await page.getByRole('listbox', { name: 'Select student' }).waitFor();
  await openSection(page, 'academics');
  await page.locator('.exams-table').waitFor();
  await openSection(page, 'students');
  await page.locator('.student-table tbody tr .person-name').first().waitFor();
  await page.keyboard.press('Control+k');
  const dialog = page.getByRole('dialog', { name: 'Search students' });
  await dialog.locator('.student-search-result').first().waitFor();
  const reads = calls.filter((call) => ['listStudents', 'listEnrollments', 'listClasses'].includes(call.method));
  assert.deepEqual(reads, []);
  assert.deepEqual(failures, []);
});

test('Ctrl+K puts the focus in the search field every time it opens; the name typed finds the student', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  const dialog = page.getByRole('dialog', { name: 'Search students' });
  const field = dialog.getByRole('searchbox', { name: 'Search students' });
  for (const round of [1, 2, 3]) {
    await page.keyboard.press('Control+k');
    await dialog.waitFor();
    await page.waitForFunction(() => document.activeElement?.matches('.student-search-dialog input[type="search"]') === true);
    const wanted = seededStudent(100 + round);
    await page.keyboard.type(wanted.name);
    assert.equal(await field.inputValue(), wanted.name);
    await dialog.getByRole('button', { name: new RegExp(`^${wanted.name}`) }).waitFor();
    if (round === 1) {
      await shot(page, 'scale-search-en');
      await checkAxe(page, 'scale-search-en');
    }
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
  }
  assert.deepEqual(failures, []);
});

/** Makes the next payment reach the core but its reply never reach the page. */
async function loseNextPaymentReply(page) {
  let armed = true;
  await page.route('**/__command/institute_call', async (route) => {
    if (armed && route.request().postDataJSON()?.method === 'recordMonthlyPayment') {
      armed = false;
      await route.fetch();
      await route.abort('failed');
      return;
    }
    await route.continue();
  });
}

const LOST_TEXT = {
  en: 'The connection was lost. The payment may have been recorded: the billing has been read again, check it before paying again.',
  si: 'සම්බන්ධතාවය නැති විය. ගෙවීම සටහන් වී තිබිය හැක: බිල්පත් තොරතුරු නැවත කියවා ඇත, නැවත ගෙවීමට පෙර එය පරීක්ෂා කරන්න.',
  ta: 'இணைப்பு துண்டிக்கப்பட்டது. கொடுப்பனவு பதிவாகியிருக்கலாம்: கட்டண விவரங்கள் மீண்டும் படிக்கப்பட்டன, மீண்டும் செலுத்தும் முன் அவற்றைச் சரிபார்க்கவும்.',
};
const WORDS = { review: 'Review payment', confirm: 'Confirm payment', back: 'Back', used: 'Payment request already used.', paying: 'Paying now', klass: 'Select class', pay: 'Make payment' };

test('a payment whose reply is lost: the desk says it may be recorded and shows the stored month; a changed retry is refused and the month stays paid', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  const words = WORDS;
  const student = seededStudent(11);
  await openSection(page, 'fees');
  await page.locator('[data-scan-input]').fill(student.card);
  await page.locator('[data-scan-input]').press('Enter');
  const panel = page.locator('.collection-panel');
  await panel.getByRole('heading', { name: student.name }).waitFor();
  await panel.getByLabel(words.klass).selectOption({ label: 'Fee class' });
  const card = panel.locator('.month-card');
  await card.getByRole('button', { name: words.pay }).click();
  const dialog = page.getByRole('dialog', { name: 'Record payment' });
  await dialog.getByRole('button', { name: words.review }).click();
  await loseNextPaymentReply(page);
  await dialog.getByRole('button', { name: words.confirm }).click();
  await dialog.getByRole('alert').filter({ hasText: LOST_TEXT.en }).waitFor();
  assert.doesNotMatch((await dialog.getByRole('alert').textContent()) ?? '', /Failed to fetch/);
  // Behind the dialog the month was read again: the core holds the payment.
  await card.locator('.payment-status.status-paid').waitFor();
  await shot(page, 'scale-payment-lost-en');
  await checkAxe(page, 'scale-payment-lost-en');

  // The same request with another amount is refused; the month stays as stored.
  await dialog.getByRole('button', { name: words.back }).click();
  await dialog.getByLabel(words.paying).fill('1000');
  await dialog.getByRole('button', { name: words.review }).click();
  await dialog.getByRole('button', { name: words.confirm }).click();
  await dialog.getByRole('alert').filter({ hasText: words.used }).waitFor();
  await card.locator('.payment-status.status-paid').waitFor();
  const billing = await callOk(harness, 'studentBilling', { studentId: student.id, classId: seeded.feeClassId });
  const current = billing.months.find((row) => row.class_id === seeded.feeClassId && row.month === billing.current_month);
  assert.equal(current.status, 'Paid');
  assert.equal(current.paid_minor, 250000);
  assert.deepEqual(failures, []);
});

test('the lost-reply text in Sinhala and Tamil', async (t) => {
  const { page, failures } = await multilingualWorkspace(t);
  for (const [language, n] of [['si', 12], ['ta', 13]]) {
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    const student = seededStudent(n);
    await page.locator('[data-page="fees"]').click();
    await page.locator('[data-scan-input]').fill(student.card);
    await page.locator('[data-scan-input]').press('Enter');
    const panel = page.locator('.collection-panel');
    await panel.getByRole('heading', { name: student.name }).waitFor();
    await panel.locator('.billing-choice select').selectOption({ label: 'Fee class' });
    const card = panel.locator('.month-card');
    await card.locator('.month-actions .primary').click();
    const dialog = page.locator('dialog.payment-dialog');
    await dialog.locator('.payment-form button[type="submit"]').click();
    await loseNextPaymentReply(page);
    await dialog.locator('.payment-confirmation .dialog-actions .primary').click();
    await dialog.getByRole('alert').filter({ hasText: LOST_TEXT[language] }).waitFor();
    await card.locator('.payment-status.status-paid').waitFor();
    await shot(page, `scale-payment-lost-${language}`);
    await page.unroute('**/__command/institute_call');
    await page.keyboard.press('Escape');
  }
  assert.deepEqual(failures, []);
});

test('"Enrol student" on a large institute: a student found by typing and a class chosen are enrolled; an inactive student is not offered', async (t) => {
  const klass = await callOk(harness, 'addClass', {
    name: 'Enrolment class',
    subjectId: seeded.subjectId,
    instructorId: seeded.teacherId,
    timeZone: 'Asia/Colombo',
    classType: 'physical',
    schedules: [{ weekday: 4, startTime: '15:00', endTime: '16:00' }],
  });
  const inactive = seededStudent(SIZES.students - 20);
  await callOk(harness, 'setStudentActive', { id: inactive.id, active: false });
  const wanted = seededStudent(SIZES.students - 21);
  const { page, failures } = await newPage(browser);
  t.after(async () => {
    await callOk(harness, 'unenroll', { studentId: wanted.id, classId: klass.id });
    await callOk(harness, 'setStudentActive', { id: inactive.id, active: true });
    await page.close();
  });
  await openWorkspace(page, harness);
  await openSection(page, 'classes');
  await page.getByRole('button', { name: 'Enrol student', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Enrol student' });
  const students = dialog.getByRole('listbox', { name: 'Student' });
  const search = dialog.getByRole('searchbox', { name: 'Search' });
  await students.getByRole('option', { name: 'Choose a student' }).waitFor();
  // Every active student is offered and a few rows are drawn, the first by name.
  const drawn = await students.getByRole('option').count();
  assert.ok(drawn > 5 && drawn < 40, `${drawn} rows drawn`);
  assert.equal(await students.getByRole('option').first().getAttribute('aria-setsize'), String(SIZES.students));
  const byName = (await callOk(harness, 'listStudents'))
    .filter((row) => row.active === 1)
    .map((row) => row.name)
    .sort(new Intl.Collator(undefined, { sensitivity: 'base' }).compare);
  assert.deepEqual((await students.getByRole('option').allTextContents()).slice(1, 4), byName.slice(0, 3));

  await search.fill(inactive.name);
  await students.getByRole('option', { name: 'Choose a student' }).and(page.locator('[aria-setsize="1"]')).waitFor();
  assert.deepEqual(await students.getByRole('option').allTextContents(), ['Choose a student']);

  await search.fill(wanted.name);
  await students.getByRole('option', { name: wanted.name }).click();
  await students.getByRole('option', { name: wanted.name, selected: true }).waitFor();
  assert.equal(await students.getByRole('option').count(), 2);
  await dialog.getByLabel('Class', { exact: true }).selectOption({ label: 'Enrolment class' });
  await look(page, 'scale-enrol-dialog-en');
  await dialog.getByRole('button', { name: 'Enrol', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });

  await page.locator('.workspace-toolbar').getByRole('searchbox', { name: 'Search' }).fill('Enrolment class');
  const block = page.locator('.class-detail', { hasText: 'Enrolment class' });
  await block.getByText('Enrolled students (1)').click();
  await block.locator('.enrolment-row', { hasText: wanted.name }).waitFor();
  const enrolled = (await callOk(harness, 'listEnrollments')).filter((row) => row.class_id === klass.id && row.active === 1);
  assert.deepEqual(enrolled.map((row) => row.student_id), [wanted.id]);
  assert.deepEqual(failures, []);
});

test('"Enrol student" on a large institute in Sinhala and Tamil, at 880 px and in the dark theme', async (t) => {
  const { page, failures } = await multilingualWorkspace(t);
  const wanted = seededStudent(64);
  for (const [language, width, appearance] of [
    ['en', 880, 'dark'],
    ['si', 1280, 'light'],
    ['si', 880, 'dark'],
    ['ta', 1280, 'dark'],
    ['ta', 880, 'light'],
  ]) {
    await page.setViewportSize({ width, height: 820 });
    await storeForNextLoad(page, { 'institute.appearance': appearance });
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await openSection(page, 'classes');
    await page.locator('.workspace-toolbar button.secondary').click();
    const dialog = page.locator('dialog.enrol-dialog');
    await dialog.locator('[role="option"][aria-posinset="1"]').waitFor();
    await dialog.locator('.student-picker input[type="search"]').fill(wanted.name.split(' ').slice(0, 2).join(' '));
    await dialog.locator('[role="option"]', { hasText: wanted.name }).click();
    await dialog.locator('[role="option"][aria-selected="true"]', { hasText: wanted.name }).waitFor();
    await look(page, `scale-enrol-dialog-${language}-${width}-${appearance}`);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
  assert.deepEqual(failures, []);
});

test('a student added from "Enrol student" on a large institute is chosen and brought into view, past the search that hid it', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  await openSection(page, 'classes');
  await page.getByRole('button', { name: 'Enrol student', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Enrol student' });
  const students = dialog.getByRole('listbox', { name: 'Student' });
  await students.getByRole('option', { name: 'Choose a student' }).waitFor();
  await dialog.getByRole('searchbox', { name: 'Search' }).fill('Asha');
  await students.getByRole('option', { name: /^Asha / }).first().waitFor();

  await dialog.getByRole('button', { name: '+ Add student' }).click();
  const studentForm = page.getByRole('dialog', { name: 'Add student' });
  await studentForm.getByLabel('Full name').fill('Malik Zed');
  await studentForm.getByRole('button', { name: 'Save', exact: true }).click();
  await studentForm.waitFor({ state: 'detached' });
  // Hundreds of students sort before the new one: it is drawn only if the list went to it.
  await students.getByRole('option', { name: 'Malik Zed', selected: true }).waitFor();
  assert.equal(await dialog.getByRole('searchbox', { name: 'Search' }).inputValue(), '');
  assert.ok(Number(await students.getByRole('option', { name: 'Malik Zed' }).getAttribute('aria-posinset')) > 100);
  await students.getByRole('option', { name: 'Malik Zed' }).evaluate((row) => {
    const list = row.closest('[role="listbox"]').getBoundingClientRect();
    const box = row.getBoundingClientRect();
    if (box.top < list.top || box.bottom > list.bottom) throw new Error('the chosen student is outside the list view');
  });
  await look(page, 'scale-enrol-dialog-added-en');
  assert.deepEqual(failures, []);
});
