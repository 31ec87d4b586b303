// A private desktop for the real window: an X server, a window manager and a D-Bus session
// bus of its own, so moving and resizing are real and the single-instance name is never shared
// with another test. Nothing here waits for a fixed time: every step waits for what it needs.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

/** Polls CHECK until it answers something truthy and answers that; WHAT names it in a failure. */
export async function until(check, what = 'condition', { limit = 120_000 } = {}) {
  const started = Date.now();
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      if (error.fatal) throw error;
      last = error;
    }
    // The limit only ends a test that would otherwise hang for ever; it is not a timing check.
    if (Date.now() - started > limit) {
      // WHAT may be a function, to say what was last seen when the wait ends.
      const described = typeof what === 'function' ? what() : what;
      throw new Error(`gave up waiting for ${described}${last ? `: ${last.message}` : ''}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function readLine(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) {
        stream.off('data', onData);
        resolve(text.slice(0, end).trim());
      }
    };
    stream.setEncoding('utf8');
    stream.on('data', onData);
    stream.once('end', () => reject(new Error(`stream ended before a line: ${text}`)));
  });
}

/** Runs a command of the desktop (xdotool, xprop, xwininfo) and answers its standard output. */
export function x(desktop, command, args) {
  return execFileSync(command, args, { env: desktop.env, encoding: 'utf8' });
}

/**
 * Starts Xvfb (WIDTHxHEIGHT), openbox and a session bus; answers { env, folder, stop }. `env`
 * carries the display, the bus and a home of its own under `folder` (XDG_DATA_HOME included).
 */
export async function startDesktop(options = {}) {
  // Now and then, on a busy machine, the window manager is refused the display its X server has
  // just named; that is the stand-in desktop failing, not the program, so it is started again.
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await startDesktopOnce(options);
    } catch (error) {
      if (attempt === 3 || !/Failed to open the display/.test(error.message)) throw error;
    }
  }
}

async function startDesktopOnce({ size = '1600x1000' } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillstead-window-'));
  const children = [];
  const xvfbLog = fs.openSync(path.join(folder, 'xvfb.log'), 'a');
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', xvfbLog, xvfbLog, 'pipe'],
  });
  fs.closeSync(xvfbLog);
  children.push(xvfb);
  const display = `:${await readLine(xvfb.stdio[3])}`;
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(bus);
  const address = await readLine(bus.stdout);
  const home = path.join(folder, 'home');
  fs.mkdirSync(home, { recursive: true });
  const env = {
    ...process.env,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: address,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    LIBGL_ALWAYS_SOFTWARE: '1',
    LANG: 'C.UTF-8',
  };
  delete env.WAYLAND_DISPLAY;
  const wmLog = fs.openSync(path.join(folder, 'openbox.log'), 'a');
  const openbox = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', wmLog, wmLog] });
  fs.closeSync(wmLog);
  children.push(openbox);
  // Should the test process end without stopping the desktop, its X server and bus go with it.
  const leftBehind = () => {
    for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  };
  process.once('exit', leftBehind);
  const desktop = {
    env,
    folder,
    display,
    async stop() {
      for (const child of children.reverse()) {
        if (child.exitCode === null && child.signalCode === null) {
          const ended = new Promise((resolve) => child.once('exit', resolve));
          child.kill('SIGTERM');
          await ended;
        }
      }
      process.off('exit', leftBehind);
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
  // The window manager is in charge once it names itself on the root window.
  try {
    await until(() => {
      if (openbox.exitCode !== null) {
        const said = (name) => fs.readFileSync(path.join(folder, name), 'utf8');
        throw Object.assign(new Error(`openbox ended: ${said('openbox.log')}\nXvfb ${display}: ${said('xvfb.log')}`), { fatal: true });
      }
      return /_NET_SUPPORTING_WM_CHECK\(WINDOW\): window id/.test(x(desktop, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']));
    }, 'the window manager');
  } catch (error) {
    // Nobody gets this desktop to stop, and its X server and bus would keep the test process
    // waiting for ever.
    await desktop.stop();
    throw error;
  }
  return desktop;
}

/** Saves the whole screen as FILE (PNG): the real window as the window manager shows it. */
export function screenshot(desktop, file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('import', ['-window', 'root', file], { env: desktop.env });
}

/** The X window id of the program's window (the first one with TITLE), or none. */
export function windowId(desktop, title) {
  try {
    const ids = x(desktop, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim().split('\n').filter(Boolean);
    return ids[0];
  } catch {
    return undefined;
  }
}

/** The window's outer geometry on the screen: { x, y, width, height }. */
export function geometry(desktop, id) {
  const text = x(desktop, 'xwininfo', ['-id', id]);
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(text)[1]);
  return { x: read('Absolute upper-left X'), y: read('Absolute upper-left Y'), width: read('Width'), height: read('Height') };
}
