// The page-drawn title bar in the program's own window at its default size, where WebKit lays
// the words out with this computer's fonts: the sign-up form scrolled down to its last button
// with the window controls still in view and answering a real pointer, and the main header on
// one row at the larger text sizes, in English and in Tamil.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, until, x, windowId, geometry } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { DRAWN, PROGRAM, TITLE, callOk, pagePicture, picture, signUp } from './support.mjs';
import { CONTROLS_IN_REACH, headerFaultsInPage, windowControlsInPage } from '../e2e/frame-support.mjs';

const DEFAULT_SIZE = { width: 1280, height: 820 };

/** Stores the device's text size and reloads the page with it. */
async function useTextSize(session, scale) {
  await session.script('localStorage.setItem("institute.display.v1", JSON.stringify({ scale: arguments[0] }));', scale);
  await session.reload();
  await until(
    () => session.script('return document.documentElement.style.getPropertyValue("--reading-scale") === arguments[0];', String(scale / 100)),
    `the text size ${scale} %`,
  );
}

test('in the real window the title bar stays in reach on the scrolled sign-up form and the header keeps one row at 110 and 130 %, in Tamil too', async (t) => {
  const desktop = await startDesktop();
  const session = await startProgram(desktop, PROGRAM);
  t.after(async () => {
    await session.quit();
    await desktop.stop();
  });
  const id = await until(() => windowId(desktop, TITLE), 'the window');
  await until(() => {
    const { width, height } = geometry(desktop, id);
    return width === DEFAULT_SIZE.width && height === DEFAULT_SIZE.height;
  }, 'the default window size');

  // Sign-up, scrolled until "Create account" shows: the window controls are still at the top.
  const create = await session.waitRole('button', 'Create account');
  await session.waitRole('group', 'Window controls', { within: '.signin-topbar' });
  await session.scriptAsync(`args[0].scrollIntoView({ block: 'end' }); ${DRAWN}`, create);
  const scrolled = await session.script('return window.scrollY;');
  assert.ok(scrolled > 0, 'the sign-up form is longer than the window');
  const createBox = await session.script(`const box = arguments[0].getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;`, create);
  assert.equal(createBox, true, '"Create account" is in view');
  const controls = await session.script(`return (${windowControlsInPage})(arguments[0]);`, '.signin-topbar');
  assert.deepEqual(controls.map(({ label, inView, reached }) => [label, inView, reached]), CONTROLS_IN_REACH);
  picture(desktop, 'window-signup-scrolled');

  // A real press on "Maximize window" where it shows maximises the window, and one on
  // "Restore window" brings it back, without the form scrolling away from its last button.
  const origin = geometry(desktop, id);
  const maximize = controls.find((control) => control.label === 'Maximize window');
  x(desktop, 'xdotool', ['mousemove', String(Math.round(origin.x + maximize.x)), String(Math.round(origin.y + maximize.y)), 'click', '1']);
  await session.waitRole('button', 'Restore window');
  await until(() => geometry(desktop, id).width > DEFAULT_SIZE.width, 'the maximised window');
  picture(desktop, 'window-signup-maximized');
  const restore = (await session.script(`return (${windowControlsInPage})(arguments[0]);`, '.signin-topbar'))
    .find((control) => control.label === 'Restore window');
  assert.deepEqual([restore.inView, restore.reached], [true, true]);
  const maximized = geometry(desktop, id);
  x(desktop, 'xdotool', ['mousemove', String(Math.round(maximized.x + restore.x)), String(Math.round(maximized.y + restore.y)), 'click', '1']);
  await session.waitRole('button', 'Maximize window');
  await until(() => geometry(desktop, id).width === DEFAULT_SIZE.width, 'the default size again');

  await signUp(session);
  await (await session.waitRole('button', 'Skip guide')).click();
  for (const scale of [110, 130]) {
    await useTextSize(session, scale);
    await session.waitCss('.app-shell');
    await session.waitRole('group', 'Window controls', { within: '.topbar' });
    for (const section of ['overview', 'attendance', 'settings']) {
      await session.script('document.querySelector(`.sidebar [data-page="${arguments[0]}"]`).click();', section);
      await session.waitCss(`main[data-workspace="${section}"]`);
      const faults = await session.scriptAsync(`${DRAWN} return (${headerFaultsInPage})(true, 1);`);
      assert.deepEqual(faults, [], `${scale} % ${section}`);
    }
    await pagePicture(session, `window-header-${scale}`);
    picture(desktop, `window-header-${scale}-screen`);
  }

  // In Tamil at the largest size too, where two sections have names of two long words.
  const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(session, 'getSettings');
  await callOk(session, 'saveSettings', { ...values, language: 'ta' });
  await session.script('localStorage.setItem("institute.uiLanguage", "ta");');
  await useTextSize(session, 130);
  await session.waitCss('.app-shell');
  await until(() => session.script('return document.documentElement.lang === "ta";'), 'the page in Tamil');
  await session.waitCss('.topbar .window-controls');
  for (const section of ['overview', 'students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics', 'profile', 'settings']) {
    await session.script('document.querySelector(`.sidebar [data-page="${arguments[0]}"]`).click();', section);
    await session.waitCss(`main[data-workspace="${section}"]`);
    const faults = await session.scriptAsync(`${DRAWN} return (${headerFaultsInPage})(true, 1);`);
    if (section === 'attendance' || section === 'profile') await pagePicture(session, `window-header-ta-130-${section}`);
    assert.deepEqual(faults, [], `Tamil 130 % ${section}`);
  }
});
