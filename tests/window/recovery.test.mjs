// The page's content process ending under the window (a renderer crash): the window loads the
// page again in a new process and the page says so, in its notice stack and its bell; the
// native side carries on. A process that keeps ending is not loaded again for ever: a plain page
// says so in the page's language and theme, with a title bar that moves and closes the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { until, x, windowId, geometry } from './desktop.mjs';
import { attachProgram } from './webdriver.mjs';
import { TITLE, automationAddress, callOk, clickEnding, overviewShown, pagePicture, picture, running, signedUpProgram } from './support.mjs';

const RELOADED = 'The page stopped unexpectedly and was loaded again. Anything not yet saved must be entered again.';

/** The program's content processes: WebKitWebProcess among its descendants. */
function contentProcesses(programPid) {
  const parentOf = (pid) => {
    try {
      return Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
    } catch {
      return 0;
    }
  };
  const descends = (pid) => {
    for (let at = pid; at > 1; at = parentOf(at)) if (at === programPid) return true;
    return false;
  };
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).filter((pid) => {
    try {
      return path.basename(fs.readlinkSync(`/proc/${pid}/exe`)) === 'WebKitWebProcess' && descends(pid);
    } catch {
      return false;
    }
  });
}

/** Ends the program's content process and waits for the window to start another. */
async function crash(pid) {
  const [crashed] = await until(() => { const found = contentProcesses(pid); return found.length > 0 ? found : null; }, 'the content process');
  process.kill(crashed, 'SIGKILL');
  await until(() => contentProcesses(pid).some((other) => other !== crashed), 'a new content process');
}

test('a crashed content process is replaced, the page says so, and one that keeps crashing is left stopped', async (t) => {
  const { desktop, session } = await signedUpProgram(t);

  const id = await until(() => windowId(desktop, TITLE), 'the window');
  const pid = Number(/= (\d+)/.exec(x(desktop, 'xprop', ['-id', id, '_NET_WM_PID']))[1]);
  const address = automationAddress(pid);
  assert.ok(address, 'the driver names the program\'s automation address');
  await crash(pid);

  // WebKit's driver ends its session with the process it was attached to; a new driver attaches
  // to the same program and reads the page it loaded again.
  const after = await attachProgram(desktop, address, { log: 'after-crash' });
  t.after(() => after.quit());
  await overviewShown(after);
  await after.waitText('.toast-stack', RELOADED);
  await (await after.waitRole('button', 'Notifications')).click();
  await after.waitText('.notification-panel li', RELOADED);
  await pagePicture(after, 'window-recovered');
  // The mark that asked for the notice is gone: loading the page again says nothing more.
  assert.equal(await after.script('return window.location.search;'), '');
  assert.ok(windowId(desktop, TITLE), 'the window is still there');
  process.kill(pid, 0);

  // The page in Tamil and dark from here on.
  const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(after, 'getSettings');
  await callOk(after, 'saveSettings', { ...values, language: 'ta' });
  await after.script('localStorage.setItem("institute.uiLanguage", "ta"); localStorage.setItem("institute.appearance", "dark");');
  await after.reload();
  await after.waitCss('.app-shell');
  await until(() => after.script('return document.documentElement.lang === "ta" && document.documentElement.dataset.theme === "dark";'),
    'the page in Tamil and dark');

  // Two more ends in a short time: the page is not loaded again; a plain page says why. Each end
  // comes once the page is up again, as a page that keeps failing would: a process ended while
  // WebKit is still starting it takes the whole program down with it, in WebKit itself.
  await crash(pid);
  const again = await attachProgram(desktop, address, { log: 'after-second-crash' });
  t.after(() => again.quit());
  await again.waitCss('.app-shell');
  await crash(pid);
  const stopped = await attachProgram(desktop, address, { log: 'stopped' });
  t.after(() => stopped.quit());
  await stopped.waitRole('heading', 'பக்கம் தொடர்ந்து நின்றுவிடுகிறது');
  await stopped.waitText('main', 'இந்தச் சாளரத்தை மூடி, நிரலை மீண்டும் தொடங்கவும்.');
  const look = await stopped.script(`return { lang: document.documentElement.lang,
    background: getComputedStyle(document.body).backgroundColor, text: getComputedStyle(document.body).color };`);
  assert.deepEqual(look, { lang: 'ta', background: 'rgb(30, 35, 45)', text: 'rgb(237, 243, 252)' }, 'the page\'s language and dark theme');
  process.kill(pid, 0);
  picture(desktop, 'window-stopped');

  // The window has no title bar but the page's: pressed and moved, it moves the window.
  const before = geometry(desktop, id);
  const bar = await stopped.script(`const r = document.querySelector('header').getBoundingClientRect();
    const e = document.elementFromPoint(r.left + 40, r.top + r.height / 2);
    return e && !e.closest('button') ? { x: Math.round(r.left + 40), y: Math.round(r.top + r.height / 2) } : null;`);
  assert.ok(bar, 'the title bar has empty space');
  x(desktop, 'xdotool', ['mousemove', String(before.x + bar.x), String(before.y + bar.y), 'mousedown', '1']);
  try {
    await until(() => {
      x(desktop, 'xdotool', ['mousemove_relative', '--', '7', '5']);
      const now = geometry(desktop, id);
      return now.x > before.x && now.y > before.y;
    }, 'the window moved by its title bar');
  } finally {
    x(desktop, 'xdotool', ['mouseup', '1']);
  }
  // Its close button closes it, and the program ends.
  const clickFailure = await clickEnding(await stopped.waitRole('button', 'சாளரத்தை மூடவும்'));
  await until(() => !running(pid), () => `the program to end${clickFailure}`);
});
