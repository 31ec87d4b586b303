// The program's own confirmation box speaks the page's language: the question the page asks and
// the box's two answers, read from the box as assistive technology reads it (AT-SPI on the
// desktop's session bus), in English, Sinhala and Tamil; and its words shaped whole, as the page
// shapes them: no vowel sign or virama of a Sinhala or Tamil word drawn apart on a dotted circle.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { until, x } from './desktop.mjs';
import { ARTIFACTS, picture, scoredExam, seedScienceClass, signedUpProgram, clickIntoConfirmation, speak } from './support.mjs';

const LANGUAGES = [
  { language: 'en', academics: 'Academics', archive: 'Archive', question: 'Archive this exam? Results will be retained.',
    answers: ['Cancel', 'OK'] },
  { language: 'si', academics: 'අධ්‍යයන', archive: 'සංරක්ෂණය කරන්න', question: 'මෙම විභාගය සංරක්ෂණය කරන්නද? ප්‍රතිඵල රඳවා තබා ගනු ඇත.',
    answers: ['අවලංගු කරන්න', 'හරි'] },
  { language: 'ta', academics: 'கல்வி', archive: 'காப்பகப்படுத்தவும்', question: 'இந்தப் பரீட்சையைக் காப்பகப்படுத்தவா? பெறுபேறுகள் தக்கவைக்கப்படும்.',
    answers: ['ரத்து செய்யவும்', 'சரி'] },
];

function gdbus(desktop, args) {
  return execFileSync('gdbus', args, { env: desktop.env, encoding: 'utf8' });
}

/** The text of a GVariant string as gdbus prints it (quoted, with escapes). */
function unquote(text) {
  return JSON.parse(`"${text.replaceAll('"', '\\"').replace(/\\'/g, "'")}"`);
}

/** The accessibility bus of the desktop (started on demand by the session bus). */
function accessibilityBus(desktop) {
  const answer = gdbus(desktop, ['call', '--session', '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus',
    '--method', 'org.a11y.Bus.GetAddress']);
  return /'([^']+)'/.exec(answer)[1];
}

function accessible(desktop, bus, name, path) {
  const call = (method, ...args) => gdbus(desktop, ['call', '--address', bus, '--dest', name, '--object-path', path, '--method', method, ...args]);
  return {
    children: () => [...call('org.a11y.atspi.Accessible.GetChildren').matchAll(/\('([^']*)', (?:objectpath )?'([^']*)'\)/g)]
      .map(([, child, at]) => accessible(desktop, bus, child, at)),
    role: () => /\('([^']*)',\)/.exec(call('org.a11y.atspi.Accessible.GetRoleName'))[1],
    name: () => unquote(/<'((?:[^'\\]|\\.)*)'>/.exec(call('org.freedesktop.DBus.Properties.Get', 'org.a11y.atspi.Accessible', 'Name'))[1]),
  };
}

/** The names of the push buttons in the program's box, or none while it is not there. */
function boxAnswers(desktop) {
  const bus = accessibilityBus(desktop);
  const registry = accessible(desktop, bus, 'org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root');
  for (const application of registry.children()) {
    for (const window of application.children()) {
      if (!['alert', 'dialog'].includes(window.role())) continue;
      const answers = [];
      const walk = (node, depth) => {
        if (node.role() === 'push button') answers.push(node.name());
        else if (depth < 8) for (const child of node.children()) walk(child, depth + 1);
      };
      walk(window, 0);
      return answers.length > 0 ? answers : null;
    }
  }
  return null;
}

/** The box as drawn: the window that has the focus while it is open, which is the box. */
function boxPicture(desktop, file) {
  const id = x(desktop, 'xdotool', ['getactivewindow']).trim();
  execFileSync('import', ['-window', id, file], { env: desktop.env });
  return file;
}

/**
 * How closely the best-matching spot of the picture FILE looks like the dotted circle that
 * marks a sign shaped apart from its letter (0 is exactly), over the sizes and weights of text
 * the box may use. The circle is drawn by the same fonts as the box's words.
 */
function dottedCircleLikeness(file) {
  let best = Infinity;
  for (const size of [9, 10, 11, 12, 13, 14]) {
    for (const weight of ['', 'Bold']) {
      const circle = path.join(ARTIFACTS, `dotted-circle-${weight || 'Regular'}-${size}.png`);
      if (!fs.existsSync(circle)) {
        const drawn = `${circle}.drawn.png`;
        execFileSync('pango-view', ['-q', '--dpi=96', `--font=Sans ${weight} ${size}`, '--language=ta', '--text=\u25cc', '-o', drawn]);
        execFileSync('convert', [drawn, '-trim', '+repage', '-bordercolor', 'white', '-border', '1', circle]);
        fs.rmSync(drawn);
      }
      // compare says how much the pictures differ on stderr, and exits with 1 when they do at all.
      const answer = spawnSync('compare', ['-metric', 'RMSE', '-subimage-search', file, circle, 'null:'], { encoding: 'utf8' }).stderr;
      best = Math.min(best, Number(/\(([0-9.e-]+)\)/.exec(answer)[1]));
    }
  }
  return best;
}

// A cluster drawn apart comes this close to the circle; whole words stay far from it.
const CIRCLE_SEEN = 0.06;

test('a dotted circle is told apart from whole words', () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  // The same Tamil words shaped apart (a language nobody writes Tamil in) and whole.
  const words = LANGUAGES.find(({ language }) => language === 'ta').question;
  for (const [language, apart] of [['c', true], ['ta', false]]) {
    const file = path.join(ARTIFACTS, `dotted-circle-check-${language}.png`);
    execFileSync('pango-view', ['-q', '--dpi=96', '--font=Sans 10', `--language=${language}`, `--text=${words}`, '-o', file]);
    const likeness = dottedCircleLikeness(file);
    assert.equal(likeness < CIRCLE_SEEN, apart, `${language}: ${likeness}`);
  }
});

test('the program\'s confirmation box asks and answers in the page\'s language', async (t) => {
  const { desktop, session } = await signedUpProgram(t, (fresh) => {
    // The accessibility bus the session bus starts keeps its socket in a folder of this desktop's.
    const runtime = path.join(fresh.folder, 'run');
    fs.mkdirSync(runtime, { mode: 0o700 });
    gdbus(fresh, ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.UpdateActivationEnvironment', `{'XDG_RUNTIME_DIR': '${runtime}'}`]);
    // The program joins the desktop's accessibility bus, as on a user's desktop.
    return { env: { NO_AT_BRIDGE: '0' } };
  });
  const { klass } = await seedScienceClass(session);
  await scoredExam(session, klass);

  for (const { language, academics, archive, question, answers } of LANGUAGES) {
    await speak(session, language);
    await (await session.waitRole('button', academics, { within: '.sidebar-nav' })).click();
    await clickIntoConfirmation(await session.waitRole('button', archive));
    assert.equal(await session.dialogText(), question, language);
    const shown = await until(() => boxAnswers(desktop), `the box's answers in ${language}`);
    picture(desktop, `window-confirm-${language}`);
    const likeness = dottedCircleLikeness(boxPicture(desktop, path.join(ARTIFACTS, `window-confirm-box-${language}.png`)));
    assert.ok(likeness >= CIRCLE_SEEN, `no sign drawn apart on a dotted circle in ${language}: ${likeness}`);
    assert.deepEqual([...shown].sort(), [...answers].sort(), `the box's answers in ${language}`);
    await session.dismissDialog();
    await until(() => boxAnswers(desktop) === null, 'the box gone');
  }
});
