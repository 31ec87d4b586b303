// Unsaved marks in the real window when the user signs out or locks: signing out asks the page's
// question in the program's own box and cancelling keeps the workspace and the typed mark; the
// lock asks nothing and, after the PIN, the workspace is back with the typed mark still unsaved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './desktop.mjs';
import { OWNER, callOk, pagePicture, clickIntoConfirmation } from './support.mjs';
import { asking, openMarks, signedUpWithScoredExam, typeMark } from './marks.mjs';

const PIN = '246810';
const QUESTION = 'Discard unsaved changes?';

test('signing out with unsaved marks asks and cancelling keeps them; the lock keeps them without asking until after the unlock', async (t) => {
  const { session, exam } = await signedUpWithScoredExam(t, { pin: PIN });
  await openMarks(session);
  const typed = async () => {
    const field = await session.waitRole('spinbutton', 'Kamal Silva Marks');
    return field.value();
  };
  await until(async () => (await typed()) === '75', 'the stored mark');
  await typeMark(session, 'Kamal Silva Marks', '80');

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
