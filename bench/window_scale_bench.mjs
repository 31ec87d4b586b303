#!/usr/bin/env node
// Real-window scale benchmark: the page's steps on the institute of the page scale benchmark
// (100,000 students, 98,000 enrolments, 100,000 results), in the real program's window driven
// through WebKitWebDriver under Xvfb and openbox.
//
//   QUILLSTEAD_HARNESS=build-test/institute-harness QUILLSTEAD_PROGRAM=build-test/quillstead \
//     node bench/window_scale_bench.mjs [--runs N] [--scale F] [--saves N] [--only TEXT]
//       [--only-memory] [--idle S]
//
// Each step is timed from its input event (the event's own time stamp) to the frame in which the
// page first shows the result, beside its floors measured in the same run: the bridge calls the
// step makes, sent from the same page through the same bridge (reading the reply included), and
// the window's idle frame gap (the longest time between two animation frames while nothing
// happens). WebKit has no long-task observer, so the page's freezes are read as the longest gap
// between animation frames during the step. Budgets: the result within the bridge calls +
// 100 ms, no frame gap above the idle gap + 100 ms. Then the resident memory of the program and
// of its web process, and the web process's growth over repeated saves. --scale shrinks the
// institute for a quick look; the figures that count are those of --scale 1. --only TEXT measures
// just the steps whose names hold TEXT (and not the memory over saves), for a quick look at those.
// --only-memory measures just the web process over repeated saves, with its level after each;
// --idle S then leaves the window alone S seconds and measures it again, to tell memory the page
// still holds from memory the engine has not yet given back.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import { parseArgs } from 'node:util';
import { bridgeFloor, median } from './support/page-steps.mjs';

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    scale: { type: 'string', default: '1' },
    saves: { type: 'string', default: '10' },
    only: { type: 'string' },
    'only-memory': { type: 'boolean', default: false },
    idle: { type: 'string', default: '0' },
  },
});
const runs = Number(options.runs);
const scale = Number(options.scale);
const saves = Number(options.saves);
const onlyMemory = options['only-memory'];
const idleSeconds = Number(options.idle);
if (!(idleSeconds >= 0) || (onlyMemory && options.only !== undefined)) {
  throw new Error('--idle must be a number of seconds, and --only-memory goes without --only');
}
if (!Number.isInteger(runs) || runs < 1 || !Number.isInteger(saves) || saves < 2 || !(scale > 0 && scale <= 1)) {
  throw new Error('--runs must be a positive whole number, --saves at least 2, --scale in (0, 1]');
}
for (const variable of ['QUILLSTEAD_HARNESS', 'QUILLSTEAD_PROGRAM']) {
  if (!process.env[variable]) throw new Error(`${variable} names the harness and the program`);
  process.env[variable] = path.resolve(process.env[variable]);
}
const PROGRAM = process.env.QUILLSTEAD_PROGRAM;

const { startDesktop, until } = await import('../tests/window/desktop.mjs');
const { startProgram } = await import('../tests/window/webdriver.mjs');
const { INSTITUTE_AT_SCALE, draftExam, seedInstitute, seededStudent } = await import('../tests/e2e/scale-support.mjs');
const { OWNER } = await import('../tests/e2e/session.mjs');

const sizes = Object.fromEntries(
  Object.entries(INSTITUTE_AT_SCALE).map(([key, value]) => [key, key === 'months' || key === 'marksClassSize' ? value : Math.max(2, Math.round(value * scale))]),
);

// ---- in the page ----

// Runs FN (a plain function) in the page with ARGS and answers its value.
const inPage = (session, fn, ...args) => session.script(`return (${fn})(...arguments);`, ...args);
const inPageAsync = (session, fn, ...args) => session.scriptAsync(`return (${fn})(...args);`, ...args);

// Keeps a log of animation frame times for as long as the page lives; a step reads the frames
// from its own start. Each message to the native side is logged too, with the time its reply
// reached the page, so a step's time can be split into the page's own work and the waits for
// replies.
function keepFrameLog() {
  if (window.__frameLog) return;
  window.__frameLog = [];
  window.__callLog = [];
  const channel = window.webkit.messageHandlers.quillstead;
  const post = channel.postMessage.bind(channel);
  channel.postMessage = (message) => {
    const entry = { sent: performance.now(), back: null };
    window.__callLog.push(entry);
    if (window.__callLog.length > 200) window.__callLog.splice(0, 100);
    return post(message).then((reply) => {
      entry.back = performance.now();
      return reply;
    });
  };
  const next = (time) => {
    window.__frameLog.push(time);
    if (window.__frameLog.length > 4000) window.__frameLog.splice(0, 2000);
    requestAnimationFrame(next);
  };
  requestAnimationFrame(next);
}

// The longest gap between frames over the last MS milliseconds of a window left alone.
function idleGap(ms) {
  const from = performance.now();
  return new Promise((resolve) => {
    setTimeout(() => {
      const frames = window.__frameLog.filter((time) => time >= from - 100);
      let longest = 0;
      for (let i = 1; i < frames.length; i += 1) longest = Math.max(longest, frames[i] - frames[i - 1]);
      resolve({ longest, frames: frames.length });
    }, ms);
  });
}

// Arms one step: the first input event starts it; the first frame in which READY holds ends it.
// READY is a selector, optionally with "enabled" and a text the element must contain.
function armStep(ready) {
  const step = { start: null, end: null, gap: 0 };
  window.__step = step;
  const holds = () =>
    Array.from(document.querySelectorAll(ready.selector)).some(
      (element) =>
        element.getClientRects().length > 0 &&
        (!ready.enabled || !element.disabled) &&
        (ready.text === undefined || (element.textContent ?? '').includes(ready.text)),
    );
  const inputs = ['pointerdown', 'mousedown', 'keydown', 'input', 'change'];
  const begin = (event) => {
    if (step.start !== null) return;
    step.start = event.timeStamp;
    inputs.forEach((type) => document.removeEventListener(type, begin, true));
  };
  inputs.forEach((type) => document.addEventListener(type, begin, true));
  let seen = false;
  const check = () => {
    if (seen || step.start === null || !holds()) return;
    seen = true;
    observer.disconnect();
    // The frame that draws the result: its animation callback, then the end of that frame's work.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const end = performance.now();
        // The gaps are read once the next frame has come, so the last one counts too.
        requestAnimationFrame(() => {
          const log = window.__frameLog;
          let longest = 0;
          for (let i = 1; i < log.length; i += 1) {
            if (log[i] >= step.start && log[i - 1] <= end) longest = Math.max(longest, log[i] - log[i - 1]);
          }
          step.gap = longest;
          // The time covered by replies awaited between the input and the result.
          const calls = window.__callLog.filter((entry) => entry.sent >= step.start && entry.back !== null && entry.back <= end);
          let waiting = 0;
          let reached = step.start;
          for (const { sent, back } of calls.sort((a, b) => a.sent - b.sent)) {
            waiting += Math.max(0, back - Math.max(sent, reached));
            reached = Math.max(reached, back);
          }
          step.firstCall = calls.length > 0 ? calls[0].sent - step.start : null;
          step.waiting = waiting;
          step.calls = calls.length;
          step.end = end;
        });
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
  document.addEventListener('mouseup', check);
}

// ---- the program's processes ----

function children(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function descendants(pid) {
  const found = [];
  const queue = [pid];
  while (queue.length > 0) {
    const next = queue.shift();
    for (const child of children(next)) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

const command = (pid) => fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
const rssMiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

function processes(session) {
  const all = descendants(session.driver.pid);
  const program = all.find((pid) => command(pid) === path.basename(PROGRAM).slice(0, 15));
  const web = all.find((pid) => command(pid).startsWith('WebKitWebProces'));
  if (program === undefined || web === undefined) throw new Error('the program or its web process was not found');
  return { program, web };
}

// ---- driving ----

// The first shown element matching SELECTOR (containing TEXT, when given).
function findShown(session, selector, text) {
  return until(() => session.script(`return Array.from(document.querySelectorAll(arguments[0])).find((e) =>
      e.getClientRects().length > 0 && (arguments[1] === null || e.textContent.includes(arguments[1]))) || null;`, selector, text ?? null),
  `"${selector}"${text ? ` with "${text}"` : ''}`, { limit: 600_000 });
}

// Presses keys (WebDriver key values) together, as a chord, on whatever has the focus.
async function chord(session, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))];
  await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.command('DELETE', '/actions');
}

const ENTER = '\uE007';
const CONTROL = '\uE009';

const ms = (value) => (value === null ? '—' : `${value.toFixed(0)} ms`);
const mib = (value) => `${value.toFixed(0)} MiB`;

// Prints a step's figures as soon as they are measured, beside the idle frame gap so far.
function report(result, idleFloor) {
  const withinTime = result.floor === null || result.took <= result.floor + 100;
  const withinGap = result.gap <= idleFloor + 100;
  const ratio = result.floor === null ? '' : ` = ${(result.took / result.floor).toFixed(2)}x`;
  console.log(`  ${result.name}`);
  console.log(
    `    to result ${ms(result.took)}  bridge calls ${ms(result.floor)}${ratio}  longest frame gap ${ms(result.gap)} (worst ${ms(result.worstGap)}) = ${(result.gap / idleFloor).toFixed(2)}x the idle gap ${ms(idleFloor)}  ${withinTime && withinGap ? 'within budget' : 'OVER BUDGET'}`,
  );
  console.log(
    `    of which: first call sent ${ms(result.firstCall)} after the input; waiting on replies ${ms(result.waiting)}; the page's own work (parsing, rendering, drawing) ${ms(result.took - result.waiting)}`,
  );
}

const seedStart = Date.now();
const seeded = await seedInstitute(sizes);
const exam = await draftExam(seeded.harness, seeded.marksClassId);
const dataDir = seeded.harness.dataDir;
await seeded.harness.stop();
const seedSeconds = (Date.now() - seedStart) / 1000;

console.log(
  `real window at scale: ${sizes.students} students, ${sizes.classes} classes, ${sizes.enrolments} enrolments, ${sizes.results} results (seeded in ${seedSeconds.toFixed(0)} s); median of ${runs}; load ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`,
);
const desktop = await startDesktop();
let session;
try {
  // The program's data folder holds the seeded database.
  const dataFolder = path.join(desktop.env.XDG_DATA_HOME, 'app.ulvara.institute');
  fs.mkdirSync(dataFolder, { recursive: true, mode: 0o700 });
  for (const name of fs.readdirSync(dataDir)) {
    if (name.startsWith('institute.sqlite')) fs.copyFileSync(path.join(dataDir, name), path.join(dataFolder, name));
  }
  session = await startProgram(desktop, PROGRAM, { log: 'bench' });
  // The statistics of a whole institute are read for longer than the driver's own half minute.
  await session.command('POST', '/timeouts', { script: 1_800_000 });
  await session.waitCss('.signin-brand, .app-shell');
  if ((await session.css('.app-shell')) === null) {
    const answer = await session.call('signIn', { email: OWNER.email, password: OWNER.password });
    if (Object.hasOwn(answer, 'error')) throw new Error(`signIn: ${answer.error}`);
    await session.reload();
  }
  await session.waitCss('.app-shell');
  const studentsText = new Intl.NumberFormat('en').format(sizes.students);
  await findShown(session, '.overview-count', studentsText);
  const skip = await session.script(`return Array.from(document.querySelectorAll('button')).find((b) =>
      b.textContent.trim() === 'Skip guide' && b.getClientRects().length > 0) || null;`);
  if (skip) await skip.click();
  await inPage(session, keepFrameLog);

  const month = new Date().toISOString().slice(0, 7);
  const year = month.slice(0, 4);
  const nav = async (id, ready) => {
    await (await findShown(session, `[data-page="${id}"]`)).click();
    // Leaving unsaved marks asks first; the question is answered yes.
    await until(async () => {
      try {
        await session.command('POST', '/alert/accept', {});
      } catch {
        // No question is open.
      }
      return session.script('const e = document.querySelector(arguments[0]); return e !== null && e.getClientRects().length > 0;', ready);
    }, ready, { limit: 600_000 });
  };
  const toOverview = () => nav('overview', '.overview-page');
  const click = async (selector, text) => (await findShown(session, selector, text)).click();
  const button = async (name, within = 'body') => (await session.waitRole('button', name, { within })).click();

  const idle = async () => (await inPageAsync(session, idleGap, 2000)).longest;
  const idleGaps = [];

  const steps = [
    {
      name: 'marks entry of a 300-student exam: "View marks" to editable',
      floor: [['examRoster', { id: exam.id }], ['academicAudit', { id: exam.id }]],
      async before() {
        await toOverview();
        await nav('academics', '.exams-table');
        await findShown(session, '.exams-table tbody tr', 'Marks entry test');
        return session.script(`return Array.from(Array.from(document.querySelectorAll('.exams-table tbody tr'))
          .find((r) => r.textContent.includes('Marks entry test')).querySelectorAll('button'))
          .find((b) => b.textContent.trim() === 'View marks');`);
      },
      ready: { selector: '.marks-table select', enabled: true },
      act: (target) => target.click(),
    },
    {
      name: 'marks entry: one status change to its mark field enabled',
      floor: null,
      async before() {
        const select = await findShown(session, '.marks-table tbody tr:first-child select');
        await select.select('not_entered');
        await findShown(session, '.marks-table tbody tr:first-child input[disabled]');
        return select;
      },
      ready: { selector: '.marks-table tbody tr:first-child input:not([disabled])' },
      act: (select) => select.select('scored'),
    },
    {
      name: 'fee desk: open to ready',
      floor: [['listSubjects'], ['academicCapabilities']],
      async before() {
        await toOverview();
        return findShown(session, '[data-page="fees"]');
      },
      ready: { selector: '.student-picker-row' },
      act: (target) => target.click(),
    },
    {
      name: 'fee desk: card + Enter to student and billing',
      // The look-up answers the student; only then can the billing be asked for.
      floor: [['findStudentByCard', { code: seededStudent(5).card }], ['studentBilling', { studentId: seededStudent(5).id }]],
      sequential: true,
      async before() {
        await toOverview();
        await nav('fees', '.student-picker-row');
        const field = await findShown(session, '[data-scan-input]');
        await field.fill(seededStudent(5).card);
        return field;
      },
      ready: { selector: '.collection-panel .billing-choice select' },
      act: (field) => session.command('POST', `/element/${field.id}/value`, { text: ENTER }),
    },
    {
      name: 'Ctrl+K "Search students": open to list loaded',
      floor: [['listTeachers'], ['listSubjects'], ['academicCapabilities']],
      async before() {
        await toOverview();
        await inPage(session, () => document.activeElement?.blur());
      },
      ready: { selector: '.student-search-result' },
      act: () => chord(session, CONTROL, 'k'),
      async after() {
        await button('Close', '[role="dialog"], dialog[open]');
      },
    },
    {
      name: 'statistics: open to tiles and tables',
      floor: [['academicSummary', { academicYear: year }]],
      async before() {
        await toOverview();
        await nav('academics', '.academics-head');
        return session.waitRole('button', 'Statistics & reports');
      },
      ready: { selector: '.exam-summaries .exam-summary' },
      act: (target) => target.click(),
    },
    {
      name: 'students section: open to rows',
      floor: [['listSubjects'], ['academicCapabilities'], ['queryDirectory', { entity: 'students', page: 1, pageSize: 5, search: '', status: 'active' }]],
      async before() {
        await toOverview();
        return findShown(session, '[data-page="students"]');
      },
      ready: { selector: '.student-table .person-name' },
      act: (target) => target.click(),
    },
    {
      name: 'a saved change (a student deactivated) to its notice, the lists read again',
      floor: [
        ['listSubjects'],
        ['academicCapabilities'],
        ['listStudents'],
        ['listClasses'],
        ['listEnrollments'],
        ['attendanceFor', new Date().toISOString().slice(0, 10)],
      ],
      async before() {
        await nav('students', '.student-table .person-name');
        // A notice from the run before would answer at once.
        await until(() => session.script('return document.querySelector(".toast") === null;'), 'the last notice to go', { limit: 600_000 });
        return session.script(`return Array.from(document.querySelector('.student-table tbody tr').querySelectorAll('button'))
          .find((b) => b.textContent.trim() === 'Deactivate') || null;`);
      },
      ready: { selector: '.toast', text: 'Saved successfully.' },
      act: (target) => target.click(),
    },
    // Last: the dues of a whole institute take the core minutes at this scale.
    {
      name: 'fee desk: Dues tab with "All"',
      floor: [['billingDues', { classId: '', month }]],
      async before() {
        await toOverview();
        await nav('fees', '.student-picker-row');
        return session.waitRole('button', 'Dues');
      },
      ready: { selector: '.dues-table tbody tr' },
      act: (target) => target.click(),
    },
  ];

  idleGaps.push(await idle());
  const measureStep = async (step) => {
    const took = [];
    const gaps = [];
    const floors = [];
    const waits = [];
    const firstCalls = [];
    for (let run = 0; run < runs; run += 1) {
      const target = await step.before();
      await inPage(session, armStep, step.ready);
      await step.act(target);
      await until(() => session.script('return window.__step.end !== null;'), step.name, { limit: 1_800_000 });
      const measured = await session.script('return window.__step;');
      took.push(measured.end - measured.start);
      gaps.push(measured.gap);
      waits.push(measured.waiting);
      if (measured.firstCall !== null) firstCalls.push(measured.firstCall);
      await step.after?.();
      if (step.floor) floors.push(await inPageAsync(session, bridgeFloor, { calls: step.floor, sequential: step.sequential === true }));
    }
    idleGaps.push(await idle());
    report({
      name: step.name,
      took: median(took),
      gap: median(gaps),
      worstGap: Math.max(...gaps),
      floor: floors.length > 0 ? median(floors) : null,
      waiting: median(waits),
      firstCall: firstCalls.length > 0 ? median(firstCalls) : null,
    }, median(idleGaps));
  };
  const chosen = (step) => !onlyMemory && (options.only === undefined || step.name.includes(options.only));
  const dues = steps.pop();
  for (const step of steps.filter(chosen)) await measureStep(step);

  // The web process's memory over repeated saves: its level after the first beside the last.
  if (options.only === undefined) {
    const save = steps.at(-1);
    const levels = [];
    const gaps = [];
    for (let count = 1; count <= saves; count += 1) {
      const target = await save.before();
      await inPage(session, armStep, save.ready);
      await target.click();
      await until(() => session.script('return window.__step.end !== null;'), 'a save', { limit: 600_000 });
      levels.push(rssMiB(processes(session).web));
      if (onlyMemory) gaps.push((await session.script('return window.__step;')).gap);
    }
    const { program, web } = processes(session);
    if (onlyMemory) {
      console.log(`  web process after each save: ${levels.map(mib).join(', ')}`);
      console.log(`  longest frame gap of each save: ${gaps.map(ms).join(', ')}`);
    }
    console.log(
      `  memory: program ${mib(rssMiB(program))}, web process ${mib(rssMiB(web))}; web process after save 1 ${mib(levels[0])}, after save ${saves} ${mib(levels.at(-1))} = ${(levels.at(-1) / levels[0]).toFixed(2)}x (target within 1.20x)`,
    );
    if (idleSeconds > 0) {
      // Nothing to wait for here but the time itself: the engine gives memory back on its own clock.
      const left = [];
      for (let waited = 0; waited < idleSeconds; waited += 10) {
        await new Promise((resolve) => setTimeout(resolve, Math.min(10, idleSeconds - waited) * 1000));
        left.push(rssMiB(processes(session).web));
      }
      console.log(`  web process left alone ${idleSeconds} s (every 10 s): ${left.map(mib).join(', ')} = ${(left.at(-1) / levels[0]).toFixed(2)}x its level after save 1`);
    }
  }
  if (chosen(dues)) await measureStep(dues);
} finally {
  await session?.quit();
  await desktop.stop();
  fs.rmSync(dataDir, { recursive: true, force: true });
}

