// Helpers of the teaching screens' browser tests: opening the workspace, seeding subjects,
// teachers, halls, classes and students through the harness, and driving the time pickers.
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';
import { loadAxe, MEANT_FINDINGS, shot } from './look.mjs';
import { callOk, newPage, openWorkspace, recordCalls, restartAsStaff, seedOwner } from './session.mjs';

/** A fresh institute with its owner signed in (or turned into staff), and a page on it. */
export async function openInstitute(t, browser, { staff = false, seed, viewport, fixedTime } = {}) {
  let harness = await startHarness({ fixedTime });
  await seedOwner(harness);
  const seeded = seed ? await seed(harness) : undefined;
  if (staff) harness = await restartAsStaff(harness);
  t.after(() => harness.stop());
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  if (viewport) await page.setViewportSize(viewport);
  const calls = recordCalls(page);
  await openWorkspace(page, harness);
  return { harness, page, failures, calls, seeded };
}

export async function openSection(page, id) {
  await page.locator(`[data-page="${id}"]`).click();
  await page.locator(`main[data-workspace="${id}"] .${id}-screen`).waitFor();
}

export const sent = (calls, method) => calls.filter((c) => c.method === method).map((c) => c.input);

export { until } from './harness.mjs';

export async function seedSubject(harness, name = 'Mathematics', description = '') {
  return callOk(harness, 'addSubject', { name, description });
}

/** A teacher made through the harness, linked to the given subjects. */
export async function seedTeacher(harness, name, subjectIds) {
  const slug = name.toLowerCase().replace(/[^a-z]+/g, '.');
  return callOk(harness, 'addTeacher', {
    name,
    email: `${slug}@example.lk`,
    phone: '+94771234568',
    phoneCountry: 'LK',
    subjectIds,
    qualifications: [],
  });
}

export async function seedHall(harness, name = 'Main hall') {
  return callOk(harness, 'saveHall', { name, location: 'Ground floor', description: '' });
}

export async function seedClass(harness, { name, subjectId, instructorId, schedules, feeMinor = null, feeCurrency }) {
  const input = {
    name,
    description: '',
    subjectId,
    instructorId,
    classType: 'physical',
    meetingUrl: '',
    timeZone: 'Asia/Colombo',
    schedules,
    feeMinor,
  };
  if (feeCurrency) input.feeCurrency = feeCurrency;
  return callOk(harness, 'addClass', input);
}

export async function seedStudent(harness, name, { active = true } = {}) {
  const student = await callOk(harness, 'addStudent', { name });
  if (!active) await callOk(harness, 'setStudentActive', { id: student.id, active: false });
  return student;
}

/** One subject, one teacher of it, the main hall and a Monday class meeting there. */
export async function seedTeaching(harness) {
  await useColomboTime(harness);
  const subject = await seedSubject(harness);
  const teacher = await seedTeacher(harness, 'Nimal Perera', [subject.id]);
  const hall = await seedHall(harness);
  const lesson = await seedClass(harness, {
    name: 'Class A',
    subjectId: subject.id,
    instructorId: teacher.id,
    schedules: [{ weekday: 1, startTime: '09:00', endTime: '10:00', hallId: hall.id }],
  });
  return { subject, teacher, hall, lesson };
}

export async function useColomboTime(harness) {
  await callOk(harness, 'saveSettings', { ...(await settingsOf(harness)), timeZone: 'Asia/Colombo' });
}

export async function settingsOf(harness) {
  const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(harness, 'getSettings');
  return values;
}

/** Chooses a time in the time picker whose accessible name is NAME. */
export async function pickTime(scope, page, name, time) {
  await scope.getByRole('button', { name, exact: true }).click();
  const panel = page.getByRole('dialog', { name, exact: true });
  await panel.getByLabel('Hours').selectOption(time.slice(0, 2));
  await panel.getByLabel('Minutes').selectOption(time.slice(3));
  await panel.getByRole('button', { name: 'Done' }).click();
  await panel.waitFor({ state: 'detached' });
}

/** The options of a select that can still be chosen. */
export async function enabledOptions(select) {
  return select.locator('option:not([disabled])').evaluateAll((options) => options.map((o) => o.value));
}

export async function optionLabels(select) {
  return select.locator('option').evaluateAll((options) => options.map((o) => o.textContent));
}

// The side bar and the header belong to the main layout and are checked with it.
const FRAME = ['.sidebar', '.topbar'];
// Status badges, error lines, notices and the timetable's error text are drawn in the theme's
// own success, error and faint colours, which the visual theme fixes; their contrast is the
// theme's and not a screen's.
const THEME_COLOURED = '.badge, .notice.error, .toast, .schedule-row-error';

/**
 * A screenshot of the screen as it stands and an axe-core check of everything but the main
 * layout's frame; a serious or critical finding fails the test.
 */
export async function lookAtScreen(page, name) {
  await shot(page, name);
  await loadAxe(page);
  const violations = await page.evaluate(
    async ([exclude, themeColoured, meant]) => {
      const result = await window.axe.run({ exclude: exclude.map((selector) => [selector]) }, { resultTypes: ['violations'] });
      const themed = (node) =>
        node.target.length === 1 && document.querySelector(node.target[0])?.closest(themeColoured) != null;
      const isMeant = (id, node) =>
        meant.some(([rule, selector]) => rule === id && document.querySelector(node.target.join(' '))?.matches(selector) === true);
      return result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => ({ ...v, nodes: v.nodes.filter((n) => !(v.id === 'color-contrast' && themed(n)) && !isMeant(v.id, n)) }))
        .filter((v) => v.nodes.length > 0)
        .map((v) => `${v.impact} ${v.id}: ${v.help} at ${v.nodes.slice(0, 5).map((n) => n.target.join(' ')).join(', ')}`);
    },
    [FRAME, THEME_COLOURED, MEANT_FINDINGS],
  );
  assert.deepEqual(violations, [], `axe on ${name}`);
}
