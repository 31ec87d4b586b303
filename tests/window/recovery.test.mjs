// The page's content process ending under the window (a renderer crash): the window loads the
// page again in a new process; the native side carries on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, until, x, windowId } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { PROGRAM, TITLE, picture, signUp } from './support.mjs';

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

test('a crashed content process is replaced and the window carries on', async (t) => {
  const desktop = await startDesktop();
  const session = await startProgram(desktop, PROGRAM);
  t.after(async () => {
    await session.quit();
    await desktop.stop();
  });
  await signUp(session);
  await (await session.waitRole('button', 'Skip guide')).click();

  const id = await until(() => windowId(desktop, TITLE), 'the window');
  const pid = Number(/= (\d+)/.exec(x(desktop, 'xprop', ['-id', id, '_NET_WM_PID']))[1]);
  const [crashed] = await until(() => { const found = contentProcesses(pid); return found.length > 0 ? found : null; }, 'the content process');
  process.kill(crashed, 'SIGKILL');

  // A new content process loads the page again. WebKit's driver ends its session with the
  // process it was attached to, so what follows is read from the screen and the data folder.
  await until(() => contentProcesses(pid).some((other) => other !== crashed), 'a new content process');
  assert.ok(windowId(desktop, TITLE), 'the window is still there');
  process.kill(pid, 0);
  picture(desktop, 'window-recovered');
});
