// Seeding and page helpers of the fee desk tests. The institute is set up through the real core
// on a clock held in January; the desk is then opened on a clock held later in the year.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startHarness } from './harness.mjs';
import { seriousFindings, shot } from './look.mjs';
import { OWNER, callOk, newPage, openWorkspace, seedOwner } from './session.mjs';

export const JANUARY = '2026-01-10T05:00:00+00:00';
export const MARCH = '2026-03-15T05:00:00+00:00';

/**
 * A subject, a teacher and the classes, then the students with their enrolments, all on the
 * harness's own clock. Each class is {name, feeMinor?, feeCurrency?}; each student is
 * {name, classes: [class names]}. Answers the ids by name and each student's card code.
 */
export async function seedInstitute(harness, { classes, students }) {
  const subject = await callOk(harness, 'addSubject', { name: 'Science' });
  const teacher = await callOk(harness, 'addTeacher', { name: 'Tara Teacher', email: 'tara@example.lk', phone: '+94771234568', phoneCountry: 'LK', subjectIds: [subject.id] });
  const hall = await callOk(harness, 'saveHall', { name: 'Main Hall' });
  const classIds = {};
  for (const [index, item] of classes.entries()) {
    const saved = await callOk(harness, 'addClass', {
      name: item.name,
      subjectId: subject.id,
      instructorId: teacher.id,
      timeZone: 'Etc/UTC',
      // A weekday of its own for each class, so no two share the hall at once.
      schedules: [{ weekday: (index % 7) + 1, startTime: '09:00', endTime: '10:00', hallId: hall.id }],
      ...(item.feeMinor === undefined ? {} : { feeMinor: item.feeMinor, feeCurrency: item.feeCurrency ?? 'LKR' }),
    });
    classIds[item.name] = saved.id;
  }
  const studentIds = {};
  const cards = {};
  for (const item of students) {
    const saved = await callOk(harness, 'addStudent', {
      name: item.name,
      classIds: (item.classes ?? []).map((name) => classIds[name]),
    });
    const row = (await callOk(harness, 'listStudents')).find((s) => s.id === saved.id);
    studentIds[item.name] = saved.id;
    cards[item.name] = row.card_code;
  }
  return { classIds, studentIds, cards };
}

/**
 * A harness whose stop may be asked for more than once (a test that restarts it stops it
 * itself, and the test's clean-up stops it again): every later stop waits for the first.
 */
export async function startFeeHarness(options) {
  const harness = await startHarness(options);
  const stop = harness.stop;
  let stopping;
  harness.stop = () => {
    stopping ??= stop();
    return stopping;
  };
  return harness;
}

/**
 * Sets the institute up in January with an owner, then starts a harness on the same data folder
 * held at `at` with the owner signed in again. `between` runs on the January harness after the
 * seeding (to withdraw an enrolment, say).
 */
export async function institute(t, seed, { at = MARCH, setupAt = JANUARY, between } = {}) {
  const first = await startFeeHarness({ fixedTime: setupAt });
  let seeded;
  try {
    await seedOwner(first);
    seeded = await seedInstitute(first, seed);
    if (between) await between(first, seeded);
  } finally {
    await first.stop();
  }
  const harness = await startFeeHarness({ dataDir: first.dataDir, fixedTime: at });
  t.after(() => harness.stop());
  await callOk(harness, 'signIn', { email: OWNER.email, password: OWNER.password });
  return { harness, ...seeded, at };
}

/** The only account turned into staff, on a harness held at `at` over the same data. */
export async function restartAsStaffAt(harness, at) {
  await harness.stop();
  execFileSync('sqlite3', [path.join(harness.dataDir, 'institute.sqlite'), "UPDATE users SET role='staff'"]);
  const again = await startFeeHarness({ dataDir: harness.dataDir, fixedTime: at });
  const user = await callOk(again, 'signIn', { email: OWNER.email, password: OWNER.password });
  assert.equal(user.role, 'staff');
  return again;
}

/** A page whose clock is held at the same instant as the core's. */
export async function openPage(t, browser, harness, at) {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.clock.setFixedTime(new Date(at));
  await openWorkspace(page, harness);
  return { page, failures };
}

export async function openDesk(page) {
  await page.locator('[data-page="fees"]').click();
  await page.getByLabel('Card code').waitFor();
}

/** Finds a student at the desk by the card field, as a keyboard scanner would type it. */
export async function findByCard(page, code, name) {
  await page.getByLabel('Card code').fill(code);
  await page.getByLabel('Card code').press('Enter');
  await page.locator('.selected-student h2', { hasText: name }).waitFor();
}

export function monthCard(page) {
  return page.locator('.month-card');
}

/** The three amounts of the month card, as shown. */
export async function amounts(page) {
  return page.locator('.month-amounts dd').allTextContents();
}

export async function chooseMonth(page, month, label = 'Month') {
  await page.getByRole('button', { name: label, exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Select month' });
  const year = Number(month.slice(0, 4));
  for (let i = 0; i < 20; i += 1) {
    const shown = Number(await dialog.locator('.picker-year').textContent());
    if (shown === year) break;
    await dialog.getByRole('button', { name: shown < year ? 'Next year' : 'Previous year' }).click();
  }
  await dialog.getByRole('button', { name: month }).click();
}

export function paymentDialog(page) {
  return page.getByRole('dialog', { name: 'Record payment' });
}

/**
 * After a payment the desk names the receipt and opens the receipt dialog over the desk;
 * the dialog is closed so the desk can be used again.
 */
export async function afterPayment(page) {
  await page.locator('.receipt-saved').waitFor();
  const receipt = page.getByRole('dialog', { name: 'Payment receipt' });
  if ((await receipt.count()) > 0) {
    await receipt.getByRole('button', { name: 'Close' }).first().click();
    await receipt.waitFor({ state: 'detached' });
  }
}

/** Saves the institute's time zone through the real core. */
export async function setInstituteZone(harness, timeZone) {
  const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(harness, 'getSettings');
  await callOk(harness, 'saveSettings', { ...values, timeZone });
}

/** Every payment of the student as the core lists it. */
export async function payments(harness, studentId) {
  return callOk(harness, 'listPayments', { studentId });
}

/** Every recordMonthlyPayment input the page sent, in order. */
export function paymentRequests(calls) {
  return calls.filter((c) => c.method === 'recordMonthlyPayment').map((c) => c.input);
}

export { until } from './harness.mjs';

/**
 * A screenshot of the whole page and an axe check of what the fee screens draw: the section
 * and any open dialog. The frame around them (sidebar, header) has tests of its own.
 */
export async function lookFees(page, name) {
  await shot(page, name);
  const wanted = await page.evaluate(() =>
    ['.workspace-main', ...[...document.querySelectorAll('dialog[open]')].map((_, i) => `dialog[open]:nth-of-type(${i + 1})`)].filter(
      (selector) => document.querySelector(selector) !== null,
    ),
  );
  const serious = await seriousFindings(page, wanted);
  assert.deepEqual(serious, [], `axe on ${name}`);
}
