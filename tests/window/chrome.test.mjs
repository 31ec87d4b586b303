// The frameless window's own chrome with real pointer events (xdotool) under a real window
// manager: its icon, the maximise button, a short click on the title bar, resizing by the edges
// down to the smallest size, and a right-click menu without navigation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, until, x, windowId, geometry } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { PROGRAM, TITLE, picture } from './support.mjs';

// Records every window_chrome reply the page receives, in order, as { action, reply }.
const RECORD_CHROME = `
  if (!window.__chrome) {
    window.__chrome = [];
    const handler = window.webkit.messageHandlers.quillstead;
    const send = handler.postMessage.bind(handler);
    handler.postMessage = (message) => send(message).then((reply) => {
      const sent = JSON.parse(message);
      if (sent.command === 'window_chrome') window.__chrome.push({ action: sent.args.action, reply: JSON.parse(reply) });
      return reply;
    });
  }
  return true;`;

function pointer(desktop, ...args) {
  x(desktop, 'xdotool', args.map(String));
}

// The program's shown pop-up windows (GTK's menus): its own windows other than the main one.
function popups(desktop, main) {
  const tree = x(desktop, 'xwininfo', ['-root', '-children']);
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "quillstead": \("quillstead"/gm)].map((m) => m[1]);
  return ids.filter((id) => {
    if (Number(id) === Number(main)) return false;
    const info = x(desktop, 'xwininfo', ['-id', id]);
    return /Map State: IsViewable/.test(info) && !/Width: 10\b/.test(info);
  });
}

test('icon, maximise label, a short title-bar click, edge resizing and the right-click menu in the real window', async (t) => {
  const desktop = await startDesktop();
  const session = await startProgram(desktop, PROGRAM);
  t.after(async () => {
    await session.quit();
    await desktop.stop();
  });
  await session.waitRole('heading', 'Create institute account');
  const id = await until(() => windowId(desktop, TITLE), 'the window');
  await session.script(RECORD_CHROME);

  // The window carries the program's mark as its icon, 128 pixels square.
  const icon = x(desktop, 'xprop', ['-id', id, '-notype', '_NET_WM_ICON']);
  assert.match(icon, /^_NET_WM_ICON = \s*Icon \(128 x 128\)/);

  // Maximise: the reply already says maximised, so the button reads "Restore window" at once.
  await (await session.waitRole('button', 'Maximize window')).click();
  const maximized = await until(() => session.script('return window.__chrome.find((c) => c.action === "toggleMaximize");'), 'the maximise reply');
  assert.equal(maximized.reply.ok.maximized, true);
  await session.waitRole('button', 'Restore window');
  picture(desktop, 'window-maximized');
  await (await session.waitRole('button', 'Restore window')).click();
  const restored = await until(() => session.script('return window.__chrome.filter((c) => c.action === "toggleMaximize")[1];'), 'the restore reply');
  assert.equal(restored.reply.ok.maximized, false);
  await session.waitRole('button', 'Maximize window');
  await until(() => geometry(desktop, id).width === 1280, 'the restored size');

  // A short click on empty title-bar space leaves the window where it was.
  const before = geometry(desktop, id);
  // A point of the bar that no control covers.
  const bar = await session.script(`const r = document.querySelector('.signin-topbar').getBoundingClientRect();
    const y = Math.round(r.top + r.height / 2);
    for (let x = Math.round(r.left + r.width / 2); x < r.right; x += 8) {
      const e = document.elementFromPoint(x, y);
      if (e && e.closest('.signin-topbar') && !e.closest('button, input, select, textarea, a, label, [role]')) return { x, y };
    }
    return null;`);
  assert.ok(bar, 'the title bar has empty space');
  const drags = await session.script('return window.__chrome.filter((c) => c.action === "drag").length;');
  pointer(desktop, 'mousemove', before.x + bar.x, before.y + bar.y, 'click', 1);
  await until(() => session.script('return window.__chrome.filter((c) => c.action === "drag").length;').then((n) => n > drags), 'the drag reply');
  pointer(desktop, 'mousemove_relative', '--', 150, 120);
  pointer(desktop, 'mousemove_relative', '--', 60, 40);
  // A click the page itself sees: a window glued to the pointer would have it taken by the
  // window manager to drop the window instead.
  await session.script(`window.__clicks = 0; document.addEventListener('mousedown', () => { window.__clicks += 1; });`);
  await until(async () => {
    const at = geometry(desktop, id);
    pointer(desktop, 'mousemove', at.x + 400, at.y + 400, 'click', 1);
    return session.script('return window.__clicks > 0;');
  }, 'a click on the page');
  assert.deepEqual(geometry(desktop, id), before);

  // Right-click: nothing on the page's own surface (no Back, Reload …); the editing menu in a
  // text field.
  const already = popups(desktop, id);
  const menus = () => popups(desktop, id).filter((w) => !already.includes(w));
  await session.script(`window.__menus = 0; document.addEventListener('contextmenu', () => { window.__menus += 1; });`);
  const at = geometry(desktop, id);
  const heading = await session.script(`const r = document.querySelector('h1, h2').getBoundingClientRect();
    return { x: Math.round(r.left + 4), y: Math.round(r.top + r.height / 2) };`);
  pointer(desktop, 'mousemove', at.x + heading.x, at.y + heading.y, 'click', 3);
  await until(() => session.script('return window.__menus === 1;'), 'the right-click on the page');
  // The page has had the event; the program shows any menu before it answers the next script.
  await session.script('return true;');
  assert.deepEqual(menus(), []);
  const name = await session.waitRole('textbox', 'Full name');
  const field = await session.script(`const r = arguments[0].getBoundingClientRect();
    return { x: Math.round(r.left + 10), y: Math.round(r.top + r.height / 2) };`, name);
  pointer(desktop, 'mousemove', at.x + field.x, at.y + field.y, 'click', 3);
  await until(() => menus().length === 1, 'the editing menu');
  picture(desktop, 'window-field-menu');
  pointer(desktop, 'key', 'Escape');
  await until(() => menus().length === 0, 'the menu to close');

  // The bottom-right corner drags the window larger, and no drag makes it smaller than 880 x 600.
  // Each drag takes the corner from where it is now to the same place on the screen, so a drag the
  // window manager took before it had finished the last one is simply made again.
  const larger = { width: before.width + 100, height: before.height + 50 };
  await until(() => {
    const now = geometry(desktop, id);
    if (now.width === larger.width && now.height === larger.height) return true;
    const from = { x: now.x + now.width - 3, y: now.y + now.height - 3 };
    const to = { x: now.x + larger.width - 3, y: now.y + larger.height - 3 };
    pointer(desktop, 'mousemove', from.x, from.y, 'mousedown', 1);
    pointer(desktop, 'mousemove', Math.round((from.x + to.x) / 2), Math.round((from.y + to.y) / 2));
    pointer(desktop, 'mousemove', to.x, to.y);
    pointer(desktop, 'mouseup', 1);
    return false;
  }, 'the larger window');
  // Dragging an edge far inwards is the same however often it is done, so a drag that the window
  // manager took before it had finished the last one is simply made again.
  const squeeze = (press, step) => until(() => {
    const now = geometry(desktop, id);
    const from = press(now);
    pointer(desktop, 'mousemove', from.x, from.y, 'mousedown', 1);
    pointer(desktop, 'mousemove', from.x + step.x / 4, from.y + step.y / 4);
    pointer(desktop, 'mousemove', from.x + step.x, from.y + step.y);
    pointer(desktop, 'mouseup', 1);
    return true;
  }, 'a drag');
  await until(async () => {
    await squeeze((now) => ({ x: now.x + 2, y: now.y + Math.round(now.height / 2) }), { x: 1200, y: 0 });
    return geometry(desktop, id).width === 880;
  }, 'the narrowest window');
  await until(async () => {
    await squeeze((now) => ({ x: now.x + Math.round(now.width / 2), y: now.y + 2 }), { x: 0, y: 900 });
    return geometry(desktop, id).height === 600;
  }, 'the lowest window');
  assert.deepEqual([geometry(desktop, id).width, geometry(desktop, id).height], [880, 600]);
  picture(desktop, 'window-smallest');

});
