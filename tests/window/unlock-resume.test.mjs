// After the PIN the workspace comes back as the lock found it, in the real window: the title bar
// has its window controls from the moment it is drawn again, and the marks are on the page the
// user left with the typed mark still there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './desktop.mjs';
import { pagePicture } from './support.mjs';
import { openMarks, signedUpWithScoredExam, typeMark } from './marks.mjs';

const PIN = '246810';

test('unlocking brings the workspace back as it was: window controls at once, the marks on the page left', async (t) => {
  // Seven on the roster: two pages at five a page.
  const { session } = await signedUpWithScoredExam(t, {
    pin: PIN,
    otherStudents: ['Amal Perera', 'Bimal Dias', 'Chamari Fernando', 'Dilani Cooray', 'Eshan Mendis', 'Fathima Nizam'],
    marksPageSize: 5,
  });
  await session.waitCss('.app-shell .window-controls');
  await openMarks(session);
  await (await session.waitRole('button', 'Next', { within: '.marks-workspace' })).click();
  const pageShown = () => session.script('return document.querySelector(".marks-workspace .pagination-page input")?.value ?? null;');
  await until(async () => (await pageShown()) === '2', 'the second page of the marks');
  const name = await session.script(
    'return document.querySelector(".marks-workspace input[type=number][aria-label$=\\" Marks\\"]").getAttribute("aria-label");');
  await typeMark(session, name, '80');

  await (await session.waitRole('button', 'Lock workspace')).click();
  await session.waitCss('.workspace-access-screen.access-locked .keypad');
  // Every time the workspace's header is put into the page, whether its window controls are in it.
  await session.script(`
    window.headersDrawn = [];
    new MutationObserver(() => {
      const bar = document.querySelector('.topbar');
      if (bar !== null && bar !== window.lastHeader) {
        window.lastHeader = bar;
        window.headersDrawn.push(bar.querySelector('.window-controls') !== null);
      }
    }).observe(document.body, { childList: true, subtree: true });`);
  await (await session.waitRole('textbox', 'Security PIN')).fill(PIN);
  await (await session.waitRole('button', 'Unlock workspace')).click();
  await session.waitCss('.app-shell .topbar');
  assert.deepEqual(await session.script('return window.headersDrawn;'), [true], 'the header drawn with its window controls');
  await session.waitCss('.app-shell .marks-workspace');
  await until(async () => (await (await session.waitRole('spinbutton', name)).value()) === '80', 'the typed mark after the unlock');
  assert.equal(await pageShown(), '2', 'the marks on the page the user left');
  await pagePicture(session, 'window-unlocked-page-2');
});
