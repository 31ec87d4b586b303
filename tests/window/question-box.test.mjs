// The program's own question box, answered with the real Enter key: a question whose yes throws
// something away (typed marks, an exam taken off the list) keeps it on Enter, and the box is
// drawn in the page's theme, dark over a dark page and light over a light one, in each language;
// so is the save dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { until, windowId, x } from './desktop.mjs';
import { ARTIFACTS, TITLE, callOk, clickIntoConfirmation, picture, speak } from './support.mjs';
import { asking, openMarks, signedUpWithScoredExam, typeMark } from './marks.mjs';

/** The program's box once it is the window with the focus (the page's window is not). */
async function openBox(desktop) {
  const page = windowId(desktop, TITLE);
  return until(() => {
    const active = x(desktop, 'xdotool', ['getactivewindow']).trim();
    return active !== '' && active !== page ? active : null;
  }, 'the program\'s box with the focus');
}

/** How bright the box is drawn on the whole, from 0 (black) to 1 (white); its picture saved as NAME. */
function brightness(desktop, id, name) {
  const file = path.join(ARTIFACTS, `${name}.png`);
  // The box may still be drawing its first frame when it takes the focus: read until it holds still.
  let last = -1;
  for (;;) {
    execFileSync('import', ['-window', id, file], { env: desktop.env });
    const mean = Number(execFileSync('convert', [file, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }));
    if (Math.abs(mean - last) < 0.005) return mean;
    last = mean;
  }
}

async function chooseTheme(session, choice, theme) {
  await (await session.waitRole('button', choice, { within: '.app-shell' })).click();
  await until(() => session.script('return document.documentElement.getAttribute("data-theme") === arguments[0];', theme),
    `the page in the ${theme} theme`);
}

/** Answers the open box with the Enter key and waits until it is gone. */
async function pressEnter(desktop, session, box) {
  // A real key event (XTEST), to the window with the focus: GTK takes no sent key events.
  x(desktop, 'xdotool', ['windowactivate', '--sync', box]);
  x(desktop, 'xdotool', ['key', '--clearmodifiers', 'Return']);
  await until(async () => !(await asking(session)), 'the box answered');
}

// The archive question in each language, with the words that reach it there.
const ARCHIVE = {
  en: { academics: 'Academics', archive: 'Archive', question: 'Archive this exam? Results will be retained.' },
  si: { academics: 'අධ්‍යයන', archive: 'සංරක්ෂණය කරන්න', question: 'මෙම විභාගය සංරක්ෂණය කරන්නද? ප්‍රතිඵල රඳවා තබා ගනු ඇත.' },
  ta: { academics: 'கல்வி', archive: 'காப்பகப்படுத்தவும்', question: 'இந்தப் பரீட்சையைக் காப்பகப்படுத்தவா? பெறுபேறுகள் தக்கவைக்கப்படும்.' },
};

test('Enter in the program\'s question box keeps what the yes would throw away; the box follows the page\'s theme', async (t) => {
  const { desktop, session, exam } = await signedUpWithScoredExam(t);
  const listed = async () => (await callOk(session, 'listExams')).some((row) => row.id === exam.id && row.archived === 0);
  assert.equal(await listed(), true, 'the exam is on the list to begin with');

  const ROUNDS = [
    { theme: 'light', language: 'en' },
    { theme: 'dark', language: 'en' },
    { theme: 'dark', language: 'si' },
    { theme: 'dark', language: 'ta' },
  ];
  for (const { theme, language } of ROUNDS) {
    if (language !== 'en') await speak(session, language);
    else await chooseTheme(session, theme === 'dark' ? 'Dark' : 'Light', theme);
    const words = ARCHIVE[language];
    await (await session.waitRole('button', words.academics, { within: '.sidebar-nav' })).click();
    await clickIntoConfirmation(await session.waitRole('button', words.archive));
    assert.equal(await session.dialogText(), words.question);
    const box = await openBox(desktop);
    const name = `archive-${theme}-${language}`;
    picture(desktop, `window-question-${name}`);
    const shade = brightness(desktop, box, `window-question-box-${name}`);
    if (theme === 'dark') assert.ok(shade < 0.4, `the box over the dark page is dark in ${language} (brightness ${shade.toFixed(2)})`);
    else assert.ok(shade > 0.6, `the box over the light page is light (brightness ${shade.toFixed(2)})`);
    await pressEnter(desktop, session, box);
    assert.equal(await listed(), true, `Enter left the exam on the list (${theme}, ${language})`);
  }

  // Typed marks and a sign-out: Enter stays signed in with the mark still typed.
  await speak(session, 'en');
  await openMarks(session);
  await typeMark(session, 'Kamal Silva Marks', '80');
  await clickIntoConfirmation(await session.waitRole('button', 'Sign out', { within: '.header-actions' }));
  assert.equal(await session.dialogText(), 'Discard unsaved changes?');
  const box = await openBox(desktop);
  picture(desktop, 'window-question-discard-dark');
  await pressEnter(desktop, session, box);
  await session.waitCss('.app-shell .marks-workspace');
  assert.equal(await (await session.waitRole('spinbutton', 'Kamal Silva Marks')).value(), '80', 'Enter kept the typed mark');

  // The program's other boxes follow the theme too: the backup's save dialog.
  await (await session.waitRole('button', 'Account menu')).click();
  await (await session.waitRole('button', 'Back up')).click();
  const save = await until(() => windowId(desktop, 'Back up institute data'), 'the save dialog');
  picture(desktop, 'window-backup-dialog-dark');
  const shade = brightness(desktop, save, 'window-backup-dialog-box-dark');
  assert.ok(shade < 0.4, `the save dialog over the dark page is dark (brightness ${shade.toFixed(2)})`);
  x(desktop, 'xdotool', ['windowactivate', '--sync', save]);
  x(desktop, 'xdotool', ['key', '--clearmodifiers', 'Escape']);
  await until(() => !windowId(desktop, 'Back up institute data'), 'the save dialog closed');
});
