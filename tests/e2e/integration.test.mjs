// Where the sections meet: the fee desk opens the students' details dialog, whose tabs are the
// fee and exam screens; the student form creates a class with the classes' short form; the
// check-in shows the fee desk's badges; and the desk and the receipt look-up read the real
// card and receipt codes through the camera.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { startHarness, launchBrowser, artifact } from './harness.mjs';
import { switchLanguage } from './look.mjs';
import { callOk, newPage, openWorkspace, recordCalls, seedOwner, setPin } from './session.mjs';
import { heldInHand, launchCameraBrowser, lookAt as lookAtDesk, openCardView, seedDesk, writeY4m } from './attendance-support.mjs';
import { publishedExam } from './exams-support.mjs';
import { lookFees } from './fees-support.mjs';
import { base64Of, callsOf, imageSize, lookAt as lookAtPeople, rotatedJpeg, saveForNow, until } from './people-support.mjs';
import { pay, seedClass, wording } from './receipts-support.mjs';
import { pickTime } from './teaching-support.mjs';

const YEAR = new Date().toISOString().slice(0, 4);

let browser;
let harness;
let klass;
let amaya;
let nuwan;
let receipt;
// The real codes as the page draws them, for the fake camera's video.
const cardQr = artifact('integration-card-qr.png');
const receiptQr = artifact('integration-receipt-qr.png');
const video = artifact('integration-codes.y4m');

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ fixedTime: `${YEAR}-06-15T10:00:00+00:00` });
  await seedOwner(harness);
  klass = await seedClass(harness, 'Grade 11 Science');
  amaya = await callOk(harness, 'addStudent', {
    name: 'Amaya Perera',
    classIds: [klass.id],
    photo: { name: 'rotated.jpg', data: base64Of(rotatedJpeg()) },
  });
  nuwan = await callOk(harness, 'addStudent', { name: 'Nuwan Silva', classIds: [klass.id] });
  const { current_month: month } = await callOk(harness, 'studentBilling', { studentId: amaya.id });
  receipt = await pay(harness, { student: amaya, klass, month, amountMinor: 200000 });
  await publishedExam(harness, {
    classId: klass.id,
    title: 'Term test',
    examDate: `${YEAR}-06-15`,
    academicYear: YEAR,
    maxMarkUnits: 10000,
    marks: { [amaya.id]: 8150, [nuwan.id]: 6000 },
  });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function openDesk(page) {
  await page.locator('[data-page="fees"]').click();
  await page.locator('[data-scan-input]').waitFor();
}

test('the desk shows the student’s photo and opens the details dialog, whose fee and progress tabs are the real screens', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  await openDesk(page);
  const card = page.getByLabel('Card code');
  await card.fill(amaya.card_code);
  await card.press('Enter');
  const chosen = page.locator('.selected-student');
  await chosen.getByRole('heading', { name: 'Amaya Perera' }).waitFor();
  // The stored photo, upright, in the shared avatar; a student without one shows initials.
  const photo = chosen.locator('.person-avatar.tone-amber img');
  await photo.waitFor();
  const size = await imageSize(chosen.locator('.person-avatar'));
  assert.ok(size.height > size.width, `the photo stands upright: ${JSON.stringify(size)}`);
  await page.getByRole('listbox', { name: 'Select student' }).getByRole('option', { name: 'Nuwan Silva' }).click();
  await chosen.getByRole('heading', { name: 'Nuwan Silva' }).waitFor();
  assert.equal(await chosen.locator('.person-avatar').textContent(), 'NS');
  await page.getByRole('listbox', { name: 'Select student' }).getByRole('option', { name: 'Amaya Perera' }).click();
  await chosen.locator('.person-avatar img').waitFor();
  await lookFees(page, 'integration-desk-photo');

  await chosen.getByRole('button', { name: 'View details' }).click();
  const dialog = page.getByRole('dialog', { name: 'Student details' });
  await dialog.getByRole('heading', { name: 'Amaya Perera' }).waitFor();
  const tabs = dialog.getByRole('tab');
  assert.deepEqual(await tabs.allTextContents(), ['Overview', 'Fees & payments', 'Attendance', 'Progress']);
  // 5,000.00 a month, 2,000.00 paid: the overview's badges are the fee desk's.
  await dialog.locator('.outstanding-badges .badge.outstanding').filter({ hasText: /Outstanding: LKR\s3,000\.00/ }).waitFor();
  await lookFees(page, 'integration-details-overview');

  await dialog.getByRole('tab', { name: 'Fees & payments' }).click();
  const month = dialog.locator('.month-card');
  await dialog.getByLabel('Select class').selectOption({ label: 'Grade 11 Science' });
  await month.locator('.badge.payment-status.status-partially-paid').waitFor();
  assert.deepEqual(
    (await month.locator('.month-amounts dd').allTextContents()).map((text) => text.replace(/\u00a0/g, ' ')),
    ['LKR 5,000.00', 'LKR 2,000.00', 'LKR 3,000.00'],
  );
  await month.getByRole('button', { name: 'Make payment' }).waitFor();
  await lookFees(page, 'integration-details-fees');

  await dialog.getByRole('tab', { name: 'Progress' }).click();
  const summary = dialog.locator('.exam-summary', { hasText: 'Term test' });
  await summary.waitFor();
  await dialog.getByRole('heading', { name: 'Published results' }).waitFor();
  // Fixed to this student: 81.5 % alone, not the class's mean with Nuwan's 60 %.
  await dialog.locator('.stats').getByText('81.50%').first().waitFor();
  await lookFees(page, 'integration-details-progress');

  await dialog.getByRole('button', { name: 'Close' }).first().click();
  await dialog.waitFor({ state: 'detached' });
  await chosen.getByRole('heading', { name: 'Amaya Perera' }).waitFor();
  await page.setViewportSize({ width: 880, height: 820 });
  await lookFees(page, 'integration-desk-narrow');
  await page.setViewportSize({ width: 1280, height: 820 });

  // The same seam in Sinhala and Tamil.
  for (const language of ['si', 'ta']) {
    const w = (key) => wording(language, key);
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await openDesk(page);
    await page.locator('[data-scan-input]').fill(amaya.card_code);
    await page.locator('[data-scan-input]').press('Enter');
    await chosen.getByRole('button', { name: w('View details') }).click();
    const shown = page.getByRole('dialog', { name: w('Student details') });
    await shown.locator('.outstanding-badges .badge.outstanding').waitFor();
    await shown.getByRole('tab', { name: w('Fees & payments') }).click();
    await shown.getByLabel(w('Select class')).selectOption({ label: 'Grade 11 Science' });
    await shown.locator('.month-card .badge.payment-status').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await lookFees(page, `integration-details-fees-${language}`);
    await shown.getByRole('tab', { name: w('Progress') }).click();
    await shown.locator('.exam-summary', { hasText: 'Term test' }).waitFor();
    await lookFees(page, `integration-details-progress-${language}`);
  }
  await switchLanguage(harness, page, 'en');
  assert.deepEqual(failures, []);
});

test('the student form’s Classes tab creates a class with the short class form and enrols the new student in it', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  const calls = recordCalls(page);
  await openWorkspace(page, harness);
  await page.locator('[data-page="students"]').click();
  await page.getByRole('button', { name: '+ Add student' }).click();
  const editor = page.getByRole('dialog', { name: 'Add student' });
  await editor.getByLabel('Full name').fill('Kavindi Fernando');
  await editor.getByRole('tab', { name: 'Classes' }).click();
  const group = editor.getByRole('group', { name: /^Enrol in classes/ });
  await group.getByRole('checkbox', { name: 'Grade 11 Science' }).waitFor();

  await group.getByRole('button', { name: '+ Add class' }).click();
  const classForm = page.getByRole('dialog', { name: 'Add class' });
  await classForm.getByText('This record is saved separately and remains available if you cancel the original form.').waitFor();
  await classForm.getByLabel('Class name').fill('Saturday revision');
  await classForm.getByLabel('Subject', { exact: true }).selectOption({ label: 'Grade 11 Science subject' });
  await classForm.getByLabel('Instructor').selectOption({ label: 'Tara Teacher' });
  await classForm.getByRole('checkbox', { name: 'Saturday' }).check();
  await pickTime(classForm, page, 'Saturday Start', '08:00');
  await pickTime(classForm, page, 'Saturday End', '10:00');
  await lookAtPeople(page, 'integration-student-quick-class');
  await classForm.getByRole('button', { name: 'Save class' }).click();
  await classForm.waitFor({ state: 'detached' });

  // The new class is offered and chosen at once; what was typed on the other tabs stays.
  const created = group.getByRole('checkbox', { name: 'Saturday revision' });
  await until(() => created.isChecked(), 'the new class to be chosen');
  assert.equal(await group.getByRole('checkbox', { name: 'Grade 11 Science' }).isChecked(), false);
  await lookAtPeople(page, 'integration-student-classes-tab');
  await editor.getByRole('tab', { name: 'Profile' }).click();
  assert.equal(await editor.getByLabel('Full name').inputValue(), 'Kavindi Fernando');

  await editor.getByRole('button', { name: 'Add student', exact: true }).click();
  const missing = await saveForNow(page);
  assert.equal(missing.includes('Enrol in classes'), false);
  await editor.waitFor({ state: 'detached' });
  const classes = await callOk(harness, 'listClasses');
  const revision = classes.find((row) => row.name === 'Saturday revision');
  assert.deepEqual(callsOf(calls, 'addStudent')[0].classIds, [revision.id]);
  const students = await callOk(harness, 'listStudents');
  const kavindi = students.find((row) => row.name === 'Kavindi Fernando');
  const enrolments = await callOk(harness, 'listEnrollments');
  assert.ok(enrolments.some((row) => row.student_id === kavindi.id && row.class_id === revision.id));
  assert.deepEqual(failures, []);
});

test('a check-in’s payment status shows the fee desk’s status and outstanding badges', async (t) => {
  // A desk of its own, on the real clock, so a class's check-in window is open now.
  const desk = await startHarness();
  t.after(() => desk.stop());
  await seedOwner(desk);
  const seeded = await seedDesk(desk, ['Ruwan Jayasinghe']);
  await setPin(desk, '246810');
  const [ruwan] = seeded.students;
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(desk.url);
  await page.locator('.app-shell').waitFor();
  await page.locator('[data-page="attendance"]').click();
  await page.getByRole('combobox', { name: 'Class' }).selectOption({ label: 'Morning Physics' });
  await page.getByRole('status').filter({ hasText: /^Open · / }).waitFor();
  await page.getByRole('textbox', { name: 'Card code' }).fill(ruwan.card_code);
  await page.getByRole('textbox', { name: 'Card code' }).press('Enter');
  const pin = page.getByRole('dialog', { name: 'Attendance PIN' }).getByLabel('Six-digit PIN');
  await pin.fill('246810');
  await pin.press('Enter');
  await page.getByText('Checked in: Ruwan Jayasinghe').waitFor();

  // The class has no fee yet: this month is unpaid and needs an amount.
  const block = page.locator('.billing-checkin');
  await block.getByRole('heading', { name: 'Class payment status' }).waitFor();
  assert.deepEqual(await block.locator('.charge-badges .badge').allTextContents(), ['Unpaid', 'Amount needed']);
  assert.equal(await block.locator('.charge-badges .badge.payment-status.status-unpaid').count(), 1);
  assert.deepEqual(await block.locator('.outstanding-badges .badge').allTextContents(), ['Months needing an amount: 1']);
  await lookAtDesk(page, 'integration-checkin-status', { allow: ['label-content-name-mismatch'] });
  assert.deepEqual(failures, []);
});

/** The card's QR as the card view draws it, and the receipt's QR as the receipt dialog draws it. */
async function realCodes() {
  const { page } = await newPage(browser);
  try {
    await openWorkspace(page, harness);
    const cardDialog = await openCardView(page, amaya);
    const qr = cardDialog.getByRole('img', { name: 'Attendance QR code' });
    await qr.waitFor();
    fs.writeFileSync(cardQr, Buffer.from((await qr.getAttribute('src')).split(',')[1], 'base64'));
    await cardDialog.getByRole('button', { name: 'Close' }).first().click();
    await cardDialog.waitFor({ state: 'detached' });

    await openDesk(page);
    await page.getByRole('button', { name: 'Receipt lookup', exact: true }).click();
    await page.getByLabel('Receipt number or QR code').fill(receipt.receipt_number);
    await page.getByRole('button', { name: 'Find receipt' }).click();
    const shown = page.getByRole('dialog', { name: 'Payment receipt' }).getByRole('img', { name: 'Receipt QR code' });
    await shown.waitFor();
    fs.writeFileSync(receiptQr, Buffer.from((await shown.getAttribute('src')).split(',')[1], 'base64'));
  } finally {
    await page.close();
  }
  // Both codes take turns in front of the camera, in each pose of a hand: the card for two
  // seconds, then the receipt for four. The receipt's denser code is held as large as a printed
  // one, each module drawn as a block of whole pixels.
  const large = artifact('integration-receipt-qr-large.png');
  execFileSync('convert', [receiptQr, '-filter', 'point', '-resize', '432x432', large]);
  const cards = heldInHand(cardQr);
  const receipts = heldInHand(large);
  writeY4m(video, cards.flatMap((card, pose) => [card, receipts[pose], receipts[pose]]), 10);
}

let cameraBrowser;

async function camera() {
  if (cameraBrowser === undefined) {
    await realCodes();
    cameraBrowser = await launchCameraBrowser(video);
  }
  return cameraBrowser;
}

after(async () => {
  await cameraBrowser?.close();
});

test('the receipt’s QR shown to the look-up’s camera opens that receipt', async (t) => {
  const { page, failures } = await newPage(await camera());
  t.after(() => page.close());
  const calls = recordCalls(page);
  await openWorkspace(page, harness);
  await openDesk(page);
  await page.getByRole('button', { name: 'Receipt lookup', exact: true }).click();
  await page.getByRole('button', { name: 'Start camera' }).click();
  await page.getByLabel('Camera preview').waitFor();
  const dialog = page.getByRole('dialog', { name: 'Payment receipt' });
  await dialog.waitFor();
  await dialog.getByText(receipt.receipt_number, { exact: true }).first().waitFor();
  // The code went over as the QR carries it: its lower-case ids unchanged; the camera is off.
  assert.ok(callsOf(calls, 'lookupReceipt').some((input) => input.code === receipt.qr));
  assert.equal(await page.getByLabel('Camera preview').count(), 0);
  await lookFees(page, 'integration-receipt-camera');
  assert.deepEqual(failures, []);
});

test('a student’s card shown to the desk’s camera selects that student', async (t) => {
  const { page, failures } = await newPage(await camera());
  t.after(() => page.close());
  const calls = recordCalls(page);
  await openWorkspace(page, harness);
  await openDesk(page);
  await page.getByRole('button', { name: 'Start camera' }).click();
  await page.getByLabel('Camera preview').waitFor();
  await page.locator('.selected-student').getByRole('heading', { name: 'Amaya Perera' }).waitFor();
  assert.ok(callsOf(calls, 'findStudentByCard').some((input) => input.code === amaya.card_code));
  // A found student turns the camera off; nothing else was opened.
  assert.equal(await page.getByLabel('Camera preview').count(), 0);
  assert.equal(await page.getByRole('dialog').count(), 0);
  await lookFees(page, 'integration-desk-camera');
  assert.deepEqual(failures, []);
});
