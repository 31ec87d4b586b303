// Unsaved marks in the real window when the user signs out or locks: signing out asks the page's
// question in the program's own box and cancelling keeps the workspace and the typed mark; the
// lock asks nothing and, after the PIN, the workspace is back with the typed mark still unsaved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, until } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { OWNER, PROGRAM, callOk, pagePicture, scoredExam, seedScienceClass, signUp, clickIntoConfirmation } from './support.mjs';

const PIN = '246810';
const QUESTION = 'Discard unsaved changes?';

/** Whether a confirmation box is open now. */
async function asking(session) {
  try {
    await session.command('GET', '/alert/text');
    return true;
  } catch (error) {
    if (/no such alert/.test(error.message)) return false;
    throw error;
  }
}

test('signing out with unsaved marks asks and cancelling keeps them; the lock keeps them without asking until after the unlock', async (t) => {
  const desktop = await startDesktop();
  t.after(() => desktop.stop());
  const session = await startProgram(desktop, PROGRAM);
  t.after(() => session.quit());
  await signUp(session);
  await (await session.waitRole('button', 'Skip guide')).click();
  await callOk(session, 'configureAttendancePin', { password: OWNER.password, pin: PIN, confirmation: PIN });

  const { klass } = await seedScienceClass(session);
  const exam = await scoredExam(session, klass);
  await session.reload();
  await session.waitCss('.app-shell');
  await (await session.waitRole('button', 'Academics', { within: '.sidebar-nav' })).click();
  await (await session.waitRole('button', 'View marks')).click();
  const typed = async () => {
    const field = await session.waitRole('spinbutton', 'Kamal Silva Marks');
    return field.value();
  };
  const field = await session.waitRole('spinbutton', 'Kamal Silva Marks');
  await until(async () => (await field.value()) === '75', 'the stored mark');
  await field.fill('80');
  await until(async () => (await typed()) === '80', 'the typed mark');

  // Sign out from the header: the question, and no keeps everything.
  await clickIntoConfirmation(await session.waitRole('button', 'Sign out', { within: '.header-actions' }));
  assert.equal(await session.dismissDialog(), QUESTION);
  await callOk(session, 'getSettings');
  await session.waitCss('.app-shell .marks-workspace');
  assert.equal(await typed(), '80', 'cancelling keeps the typed mark');

  // The lock asks nothing and shows nothing of the marks.
  await (await session.waitRole('button', 'Lock workspace')).click();
  await session.waitCss('.workspace-access-screen.access-locked .keypad');
  assert.equal(await asking(session), false, 'the lock asks nothing');
  assert.equal(await session.script('return document.querySelector(".marks-workspace") === null;'), true);
  await pagePicture(session, 'window-marks-locked');

  const pin = await session.waitRole('textbox', 'Security PIN');
  await pin.fill(PIN);
  await (await session.waitRole('button', 'Unlock workspace')).click();
  await session.waitCss('.app-shell .marks-workspace');
  await until(async () => (await typed()) === '80', 'the typed mark after the unlock');
  await pagePicture(session, 'window-marks-unlocked');

  // Still unsaved: signing out asks again, and yes signs out without saving.
  await clickIntoConfirmation(await session.waitRole('button', 'Sign out', { within: '.header-actions' }));
  assert.equal(await session.acceptDialog(), QUESTION);
  await session.waitRole('tab', 'Sign in');
  await callOk(session, 'signIn', { email: OWNER.email, password: OWNER.password });
  const [row] = await callOk(session, 'examRoster', { id: exam.id });
  assert.equal(row.mark_units, 7500, 'nothing was saved');
});
