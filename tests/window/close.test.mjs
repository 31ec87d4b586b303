// Closing the real window while the marks workspace holds unsaved marks: the window asks the
// page's own question in the program's box (titled with the window's title) whether by the title
// bar's button or the window manager's close; cancelling keeps the program and the typed marks,
// confirming closes; Escape on the box cancels. With nothing unsaved the window closes at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until, x, windowId } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { PROGRAM, TITLE, acceptEndingDialog, callOk, clickEnding, picture, programPid, running, clickIntoConfirmation } from './support.mjs';
import { asking, openMarks, signedUpWithScoredExam, typeMark } from './marks.mjs';

/** The program's shown windows titled TITLE other than MAIN, each with the window it stands over. */
function boxes(desktop, main) {
  let ids = [];
  try {
    ids = x(desktop, 'xdotool', ['search', '--onlyvisible', '--name', `^${TITLE}$`]).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
  return ids.filter((id) => Number(id) !== Number(main)).map((id) => {
    const over = /window id # (0x[0-9a-f]+)/.exec(x(desktop, 'xprop', ['-id', id, 'WM_TRANSIENT_FOR']));
    return { id, over: over ? Number(over[1]) : null };
  });
}

async function marksField(session) {
  return session.waitRole('spinbutton', 'Kamal Silva Marks');
}

test('closing with unsaved marks asks first; cancel keeps them, confirming closes; with nothing unsaved the window closes at once', async (t) => {
  const { desktop, session, exam } = await signedUpWithScoredExam(t);
  await openMarks(session);
  assert.equal(await (await marksField(session)).value(), '75');
  await typeMark(session, 'Kamal Silva Marks', '80');

  const pid = programPid(session);
  const main = await until(() => windowId(desktop, TITLE), 'the window');
  const ways = [
    {
      way: 'the title bar button',
      close: async () => clickIntoConfirmation(await session.waitRole('button', 'Close window')),
      cancel: async () => assert.equal(await session.dismissDialog(), 'Discard unsaved changes?'),
    },
    {
      way: 'the window manager',
      close: async () => {
        x(desktop, 'xdotool', ['windowactivate', '--sync', main]);
        x(desktop, 'xdotool', ['key', '--clearmodifiers', 'alt+F4']);
      },
      // Escape on the box is a cancel.
      cancel: async (box) => {
        x(desktop, 'xdotool', ['windowactivate', '--sync', box.id]);
        x(desktop, 'xdotool', ['key', '--clearmodifiers', 'Escape']);
        await until(async () => !(await asking(session)), 'the question answered');
      },
    },
  ];
  for (const { way, close, cancel } of ways) {
    await close();
    // The page's question, in a box of the program's own over the main window.
    assert.equal(await session.dialogText(), 'Discard unsaved changes?', way);
    const [box] = await until(() => { const shown = boxes(desktop, main); return shown.length > 0 ? shown : null; }, 'the confirmation box');
    assert.equal(box.over, Number(main), `${way}: the box stands over the main window`);
    assert.doesNotMatch(x(desktop, 'xwininfo', ['-root', '-tree']), /"JavaScript - /, way);
    picture(desktop, `window-close-asks-${way.replaceAll(' ', '-')}`);
    await cancel(box);
    // A native call answers only after the page's answer has reached the window.
    await callOk(session, 'getSettings');
    assert.ok(running(pid), `${way}: cancelling keeps the program`);
    assert.equal(await (await marksField(session)).value(), '80', `${way}: cancelling keeps the typed mark`);
    await until(() => boxes(desktop, main).length === 0, 'the box gone');
  }

  await clickIntoConfirmation(await session.waitRole('button', 'Close window'));
  const { text, failure } = await acceptEndingDialog(session);
  assert.equal(text, 'Discard unsaved changes?');
  await until(() => !running(pid), () => `the program to end${failure}`);

  // Nothing was saved; and with nothing unsaved the window closes without a question.
  const again = await startProgram(desktop, PROGRAM, { log: 'again' });
  t.after(() => again.quit());
  await again.waitCss('.app-shell');
  const [row] = await callOk(again, 'examRoster', { id: exam.id });
  assert.equal(row.mark_units, 7500);
  await openMarks(again);
  assert.equal(await (await marksField(again)).value(), '75');
  const second = programPid(again);
  const clickFailure = await clickEnding(await again.waitRole('button', 'Close window'));
  await until(() => !running(second), () => `the program to end at once${clickFailure}`);
});
