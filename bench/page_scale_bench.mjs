#!/usr/bin/env node
// Page scale benchmark: the page's screens on an institute of 100,000 students, 200 classes (one
// of 2,000 students with a year of charges and payments), 98,000 enrolments, 100,000 published
// results over 40 exams and 50,000 check-ins, in headless Chromium against the test harness.
//
//   QUILLSTEAD_HARNESS=build-test/institute-harness node bench/page_scale_bench.mjs [--runs N] [--scale F]
//     [--only TEXT]
//
// Each step is timed from its input event (the event's own time stamp) to the animation frame
// in which the page first shows the result, beside its floor measured in the same run: the
// bridge calls that the step makes now, sent from the same page through the same bridge, which
// includes reading the reply, or, for a step that calls nothing, the same work written by hand in
// the page. The longest main-thread task seen during the step is reported too
// (Long Tasks API). Budgets: a view change within 1 s, an answer to a click or a key within
// 100 ms, no task over 200 ms; a view that waits on one long reply (the statistics) within its
// floor + 100 ms, as only the page's own work counts there. The load average is printed beside
// the figures: on a loaded machine tasks stretch with the time the page is not scheduled. --scale shrinks the institute for a quick look (0.1 = 10,000
// students); the figures that count are those of --scale 1. --only TEXT measures just the steps
// whose names hold TEXT, for a quick look at those.
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import { parseArgs } from 'node:util';
import { bridgeFloor, median } from './support/page-steps.mjs';

const { values: options } = parseArgs({
  options: {
    harness: { type: 'string' },
    runs: { type: 'string', default: '10' },
    scale: { type: 'string', default: '1' },
    only: { type: 'string' },
  },
});
if (options.harness) process.env.QUILLSTEAD_HARNESS = path.resolve(options.harness);
const runs = Number(options.runs);
const scale = Number(options.scale);
if (!Number.isInteger(runs) || runs < 1 || !(scale > 0 && scale <= 1)) throw new Error('--runs must be a positive whole number, --scale in (0, 1]');

const { launchBrowser } = await import('../tests/e2e/harness.mjs');
const { INSTITUTE_AT_SCALE, draftExam, seedInstitute, seededStudent } = await import('../tests/e2e/scale-support.mjs');

const sizes = Object.fromEntries(
  Object.entries(INSTITUTE_AT_SCALE).map(([key, value]) => [key, key === 'months' || key === 'marksClassSize' ? value : Math.max(2, Math.round(value * scale))]),
);

// ---- in the page ----

// Arms one step: the first input event starts it; the first frame in which READY holds ends it.
// READY is a selector, optionally with "enabled" and a text the element must contain.
function armStep(ready) {
  const step = { start: null, end: null, longest: 0, tasks: [] };
  window.__step = step;
  const holds = () =>
    Array.from(document.querySelectorAll(ready.selector)).some(
      (element) =>
        element.getClientRects().length > 0 &&
        (!ready.enabled || !element.disabled) &&
        (ready.text === undefined || (element.textContent ?? '').includes(ready.text)),
    );
  const inputs = ['pointerdown', 'keydown', 'input', 'change'];
  const begin = (event) => {
    if (step.start !== null) return;
    step.start = event.timeStamp;
    inputs.forEach((type) => document.removeEventListener(type, begin, true));
  };
  inputs.forEach((type) => document.addEventListener(type, begin, true));
  const tasks = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      // The driver's own work before the input (finding the target by its role and name) runs
      // in the page too, but is no part of the step.
      if (step.start === null || entry.startTime + entry.duration <= step.start) continue;
      step.tasks.push(entry.duration);
      step.longest = Math.max(step.longest, entry.duration);
    }
  });
  tasks.observe({ type: 'longtask' });
  let seen = false;
  const check = () => {
    if (seen || step.start === null || !holds()) return;
    seen = true;
    observer.disconnect();
    // The frame that draws the result: its animation callback, then the end of that frame's work.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        step.end = performance.now();
        // Tasks that ended inside the step are reported a moment later.
        setTimeout(() => tasks.disconnect(), 50);
      };
      channel.port2.postMessage(null);
    });
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  // A result already on screen when the input arrives still waits for the input.
  document.addEventListener('change', check);
  document.addEventListener('keyup', check);
  document.addEventListener('pointerup', check);
}

// The work the "Enrol student" dialog cannot avoid, written by hand over the same student list
// (read once beforehand, not timed): the active students sorted by name with one collator, and a
// search as one pass over the lower-cased names. Answer the milliseconds.
function enrolSortFloor() {
  const started = performance.now();
  const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
  window.__benchStudents
    .filter((student) => student.active === 1 || student.active === true)
    .sort((a, b) => collator.compare(String(a.name ?? ''), String(b.name ?? '')));
  return performance.now() - started;
}

function enrolSearchFloor(text) {
  window.__benchNames ??= window.__benchStudents.map((student) => String(student.name ?? '').toLocaleLowerCase());
  const started = performance.now();
  const wanted = text.trim().toLocaleLowerCase();
  const found = [];
  window.__benchNames.forEach((name, index) => {
    if (name.includes(wanted)) found.push(index);
  });
  return performance.now() - started;
}

// ---- driving ----

async function measure(page, ready, act) {
  await page.evaluate(armStep, ready);
  await act();
  await page.waitForFunction(() => window.__step.end !== null, null, { timeout: 600_000, polling: 50 });
  await page.waitForTimeout(100);
  return page.evaluate(() => ({ took: window.__step.end - window.__step.start, longest: window.__step.longest }));
}

const seedStart = Date.now();
const seeded = await seedInstitute(sizes);
const { harness } = seeded;
const exam = await draftExam(harness, seeded.marksClassId);
const seedSeconds = (Date.now() - seedStart) / 1000;
const browser = await launchBrowser();
const results = [];
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await page.goto(harness.url);
  await page.locator('.app-shell').waitFor({ timeout: 600_000 });
  // The workspace is open once the overview counts the students.
  const studentsText = new Intl.NumberFormat('en').format(sizes.students);
  await page.locator('.overview-count', { hasText: studentsText }).waitFor({ timeout: 600_000 });
  const month = new Date().toISOString().slice(0, 7);
  const year = month.slice(0, 4);
  const nav = (id) => page.locator(`[data-page="${id}"]`);
  const toOverview = async () => {
    await nav('overview').click();
    await page.locator('.overview-page').waitFor();
  };

  const steps = [
    {
      name: 'marks entry of a 300-student exam: "View marks" to editable',
      budget: 1000,
      floor: [['examRoster', { id: exam.id }], ['academicAudit', { id: exam.id }]],
      async before() {
        await toOverview();
        await nav('academics').click();
        await page.locator('.exams-table tbody tr', { hasText: 'Marks entry test' }).waitFor({ timeout: 600_000 });
      },
      ready: { selector: '.marks-table select', enabled: true },
      act: () => page.locator('.exams-table tbody tr', { hasText: 'Marks entry test' }).getByRole('button', { name: 'View marks' }).click(),
    },
    {
      name: 'marks entry: one status change to its mark field enabled',
      budget: 100,
      floor: null,
      async before() {
        const first = page.locator('.marks-table tbody tr').first();
        await first.locator('select').selectOption('not_entered');
        await page.waitForTimeout(50);
      },
      ready: { selector: '.marks-table tbody tr:first-child input:not([disabled])' },
      act: () => page.locator('.marks-table tbody tr').first().locator('select').selectOption('scored'),
    },
    {
      name: 'fee desk: open to ready',
      budget: 1000,
      floor: [['listSubjects'], ['academicCapabilities']],
      reference: [['listStudents']],
      async before() {
        page.once('dialog', (dialog) => void dialog.accept());
        await toOverview();
      },
      ready: { selector: '.student-picker-row' },
      act: () => nav('fees').click(),
    },
    {
      name: 'fee desk: card + Enter to student and billing',
      budget: 100,
      // The look-up answers the student; only then can the billing be asked for.
      floor: [['findStudentByCard', { code: seededStudent(5).card }], ['studentBilling', { studentId: seededStudent(5).id }]],
      sequential: true,
      async before() {
        await page.locator('[data-scan-input]').fill(seededStudent(5).card);
      },
      ready: { selector: '.collection-panel .billing-choice select' },
      act: () => page.locator('[data-scan-input]').press('Enter'),
      async after() {
        await nav('overview').click();
        await page.locator('.overview-page').waitFor();
        await nav('fees').click();
        await page.locator('.student-picker-row').first().waitFor();
      },
    },
    {
      name: 'fee desk: Dues tab with "All"',
      budget: 1000,
      floor: [['billingDues', { classId: '', month }]],
      async before() {
        await page.getByRole('button', { name: 'Collection' }).click();
      },
      ready: { selector: '.dues-table tbody tr' },
      act: () => page.getByRole('button', { name: 'Dues' }).click(),
    },
    {
      name: 'Ctrl+K "Search students": open to list loaded',
      budget: 1000,
      floor: [['listTeachers'], ['listSubjects'], ['academicCapabilities']],
      reference: [['listStudents']],
      async before() {
        await toOverview();
      },
      ready: { selector: '.student-search-result' },
      act: () => page.keyboard.press('Control+k'),
      async after() {
        await page.getByRole('dialog', { name: 'Search students' }).getByRole('button', { name: 'Close' }).click();
      },
    },
    {
      name: 'statistics: open to tiles and tables',
      budget: 1000,
      overFloor: 100,
      floor: [['academicSummary', { academicYear: year }]],
      async before() {
        await toOverview();
        await nav('academics').click();
        await page.getByRole('button', { name: 'Statistics & reports' }).waitFor();
      },
      ready: { selector: '.exam-summaries .exam-summary' },
      act: () => page.getByRole('button', { name: 'Statistics & reports' }).click(),
    },
    {
      name: 'students section: open to rows',
      budget: 1000,
      debounce: 150,
      floor: [['listSubjects'], ['academicCapabilities'], ['queryDirectory', { entity: 'students', page: 1, pageSize: 5, search: '', status: 'active' }]],
      async before() {
        await toOverview();
      },
      ready: { selector: '.student-table .person-name' },
      act: () => nav('students').click(),
    },
    {
      name: '"Enrol student" dialog: open to ready',
      budget: 1000,
      pageFloor: { fn: enrolSortFloor, label: 'active students sorted by hand' },
      async before() {
        if (!(await page.evaluate(() => Array.isArray(window.__benchStudents)))) {
          await page.evaluate(async () => {
            window.__benchStudents = await window.__QUILLSTEAD_INVOKE__('institute_call', { method: 'listStudents', input: null });
          });
        }
        if ((await page.locator('.classes-screen').count()) === 0) {
          await nav('classes').click();
          await page.locator('.class-detail').first().waitFor({ timeout: 600_000 });
        }
      },
      ready: { selector: 'dialog.enrol-dialog .student-picker-row[aria-posinset="2"]' },
      act: () => page.getByRole('button', { name: 'Enrol student', exact: true }).click(),
      async after() {
        await page.locator('dialog.enrol-dialog .popup-close').click();
        await page.locator('dialog.enrol-dialog').waitFor({ state: 'detached' });
      },
    },
    {
      name: '"Enrol student" dialog: typing a name to the list narrowed',
      budget: 100,
      pageFloor: { fn: enrolSearchFloor, arg: seededStudent(sizes.students - 7).name, label: 'one pass over the names by hand' },
      async before() {
        const dialog = page.locator('dialog.enrol-dialog');
        if ((await dialog.count()) === 0) await page.getByRole('button', { name: 'Enrol student', exact: true }).click();
        await dialog.locator('.student-picker input[type="search"]').fill('');
        await dialog.locator(`.student-picker-row[aria-setsize="${sizes.students + 1}"]`).first().waitFor();
      },
      ready: { selector: 'dialog.enrol-dialog .student-picker-row[aria-setsize="2"]', text: seededStudent(sizes.students - 7).name },
      act: () => page.locator('dialog.enrol-dialog .student-picker input[type="search"]').fill(seededStudent(sizes.students - 7).name),
      async after() {
        await page.locator('dialog.enrol-dialog .popup-close').click();
        await page.locator('dialog.enrol-dialog').waitFor({ state: 'detached' });
      },
    },
    {
      name: 'a saved change (a student deactivated) to its notice, the lists read again',
      budget: 1000,
      floor: [
        ['listSubjects'],
        ['academicCapabilities'],
        ['listStudents'],
        ['listClasses'],
        ['listEnrollments'],
        ['attendanceFor', new Date().toISOString().slice(0, 10)],
      ],
      async before() {
        await nav('students').click();
        await page.locator('.student-table .person-name').first().waitFor();
        // A notice from the run before would answer at once.
        await page.locator('.toast').first().waitFor({ state: 'detached', timeout: 60_000 });
      },
      ready: { selector: '.toast', text: 'Saved successfully.' },
      act: () => page.locator('.student-table tbody tr').first().getByRole('button', { name: 'Deactivate' }).click(),
    },
  ];

  for (const step of steps.filter((each) => options.only === undefined || each.name.includes(options.only))) {
    const took = [];
    const longest = [];
    const floors = [];
    const references = [];
    for (let run = 0; run < runs; run += 1) {
      await step.before?.();
      const result = await measure(page, step.ready, step.act);
      took.push(result.took);
      longest.push(result.longest);
      await step.after?.();
      if (step.floor) floors.push(await page.evaluate(bridgeFloor, { calls: step.floor, sequential: step.sequential === true }));
      if (step.pageFloor) floors.push(await page.evaluate(step.pageFloor.fn, step.pageFloor.arg));
      if (step.reference && run < 3) references.push(await page.evaluate(bridgeFloor, { calls: step.reference }));
    }
    results.push({
      name: step.name,
      budget: step.budget,
      overFloor: step.overFloor ?? null,
      debounce: step.debounce ?? 0,
      took: median(took),
      longest: Math.max(...longest),
      floor: floors.length > 0 ? median(floors) : null,
      floorName: step.pageFloor?.label,
      reference: references.length > 0 ? median(references) : null,
      referenceName: step.reference?.map(([method]) => method).join(' + '),
    });
    console.error(`  measured: ${step.name}`);
  }

  // The overview's clock: the longest task over ten ticks.
  await toOverview();
  await page.evaluate(() => {
    window.__ticks = [];
    new PerformanceObserver((list) => list.getEntries().forEach((entry) => window.__ticks.push(entry.duration))).observe({ type: 'longtask' });
  });
  await page.waitForTimeout(10_000);
  const tickTasks = await page.evaluate(() => window.__ticks);

  const ms = (value) => (value === null ? '—' : `${value.toFixed(0)} ms`);
  console.log(
    `page at scale: ${sizes.students} students, ${sizes.classes} classes, ${sizes.enrolments} enrolments, ${sizes.results} results over ${sizes.exams} exams, ${sizes.checkIns} check-ins (seeded in ${seedSeconds.toFixed(0)} s); median of ${runs}; load ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`,
  );
  for (const result of results) {
    const inTime =
      result.overFloor !== null && result.floor !== null
        ? result.took <= result.floor + result.overFloor
        : result.took - result.debounce <= result.budget;
    const verdict = inTime && result.longest <= 200 ? 'within budget' : 'OVER BUDGET';
    const ratio = result.floor === null ? '' : `  ${(result.took / result.floor).toFixed(2)}x the floor`;
    console.log(`  ${result.name}`);
    console.log(
      `    ${ms(result.took)} (budget ${result.overFloor !== null ? `the floor + ${ms(result.overFloor)}` : ms(result.budget)}${result.debounce ? ` + ${result.debounce} ms debounce` : ''})  floor${result.floorName ? ` (${result.floorName})` : ''} ${ms(result.floor)}${ratio}  longest task ${ms(result.longest)}  ${verdict}`,
    );
    if (result.reference !== null) console.log(`    no longer read here: ${result.referenceName} alone ${ms(result.reference)}`);
  }
  console.log(`  overview clock: ${tickTasks.length} tasks over 50 ms in 10 s of ticks${tickTasks.length ? `, longest ${ms(Math.max(...tickTasks))}` : ''}`);
} finally {
  await browser.close();
  await harness.stop();
}
