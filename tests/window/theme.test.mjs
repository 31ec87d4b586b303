// The window's first frames, before the page has painted anything, are in the theme the page
// last showed: a dark page never opens on a light window, nor a light one on a dark window.
// The page's content process is held stopped as soon as it exists, so what the screen shows is
// the window's own background, never the page's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, until, windowId, geometry } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { PROGRAM, TITLE, picture } from './support.mjs';

// The page's background in each theme.
const BACKGROUND = { light: '#EAF0F7', dark: '#1E232D' };

/** The content processes running on this desktop's display. */
function contentProcesses(desktop) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).filter((pid) => {
    try {
      return path.basename(fs.readlinkSync(`/proc/${pid}/exe`)) === 'WebKitWebProcess' &&
        fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`DISPLAY=${desktop.display}`);
    } catch {
      return false;
    }
  });
}

/** The colour of the screen at X, Y as "#RRGGBB". */
function pixel(desktop, x, y) {
  const text = execFileSync('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, 'txt:-'], { env: desktop.env, encoding: 'utf8' });
  const [, ...channels] = /srgb\((\d+),(\d+),(\d+)\)/.exec(text);
  return `#${channels.map((channel) => Number(channel).toString(16).padStart(2, '0')).join('')}`.toUpperCase();
}

/**
 * Starts the program with its content processes held stopped from the moment they appear, and
 * answers the colour its window shows then (once it shows one of the two backgrounds) with the
 * session, the processes let go again.
 */
async function firstFrame(desktop, log) {
  const before = new Set(contentProcesses(desktop));
  const held = new Set();
  let done = false;
  // Stops each new content process as soon as it is seen, until the colour is read.
  const holding = (async () => {
    while (!done) {
      for (const pid of contentProcesses(desktop)) {
        if (before.has(pid) || held.has(pid)) continue;
        process.kill(pid, 'SIGSTOP');
        held.add(pid);
      }
      await new Promise((next) => setImmediate(next));
    }
  })();
  const starting = startProgram(desktop, PROGRAM, { log });
  let shown;
  let seen = 'no content process yet';
  try {
    shown = await until(() => {
      if (held.size === 0) return null;
      const id = windowId(desktop, TITLE);
      if (!id) {
        seen = 'no window yet';
        return null;
      }
      const at = geometry(desktop, id);
      const colour = pixel(desktop, at.x + 12, at.y + at.height - 12);
      seen = `${colour} at the window's corner`;
      return Object.values(BACKGROUND).includes(colour) ? colour : null;
    }, () => `the window showing a background (${seen})`);
  } finally {
    picture(desktop, `window-first-frame-${log}`);
    done = true;
    await holding;
    for (const pid of held) process.kill(pid, 'SIGCONT');
  }
  return { shown, session: await starting };
}

test('the window opens in the theme the page last showed, before the page paints', async (t) => {
  const desktop = await startDesktop();
  t.after(() => desktop.stop());
  let session = await startProgram(desktop, PROGRAM);
  t.after(() => session.quit());

  for (const { choice, theme } of [{ choice: 'Dark', theme: 'dark' }, { choice: 'Light', theme: 'light' }]) {
    await (await session.waitRole('button', choice)).click();
    await until(() => session.script('return document.documentElement.getAttribute("data-theme") === arguments[0];', theme),
      `the page in the ${theme} theme`);
    // A call through the page's channel comes after what the page told the window before it.
    await session.call('appInfo');
    await session.quit();

    const started = await firstFrame(desktop, `first-frame-${theme}`);
    session = started.session;
    assert.equal(started.shown, BACKGROUND[theme], `the window's first frames after choosing ${choice}`);
    await until(() => session.script('return document.documentElement.getAttribute("data-theme") === arguments[0];', theme),
      `the page in the ${theme} theme again`);
  }
});
