// The real window: a new user signs up, and what this computer remembers for the page (the
// appearance, the finished guide, the text size) is still there after the program restarts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, until } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { OWNER, PROGRAM, overviewShown, picture, signUp, callOk } from './support.mjs';

test('sign-up opens the workspace; appearance, guide and text size survive a restart', async (t) => {
  const desktop = await startDesktop();
  t.after(() => desktop.stop());

  let session = await startProgram(desktop, PROGRAM);
  // The appearance is chosen on the sign-up form of an empty computer and shows at once. Under a
  // heavy load the driver's click was once seen to change nothing: the page stayed light and the
  // restart had nothing to remember. Choosing "Dark" again changes nothing else, so a choice not
  // shown soon is made once more, as a person would, before the page must show it.
  await session.waitRole('heading', 'Create institute account');
  const dark = () => session.script('return document.documentElement.getAttribute("data-theme") === "dark";');
  await (await session.waitRole('button', 'Dark')).click();
  try {
    await until(dark, 'the page in the dark theme', { limit: 10_000 });
  } catch {
    console.error('the click on "Dark" was not shown; chosen again');
    await (await session.waitRole('button', 'Dark')).click();
    await until(dark, 'the page in the dark theme after a second click');
  }
  await signUp(session);
  const settings = await callOk(session, 'getSettings');
  assert.equal(settings.instituteName, OWNER.institute);
  await overviewShown(session);
  picture(desktop, 'window-workspace-dark');

  // The first-run guide opens for a new workspace; skipping it is remembered.
  await (await session.waitRole('button', 'Skip guide')).click();
  await (await session.waitRole('button', 'Settings', { within: '.sidebar-nav' })).click();
  await (await session.waitRole('button', 'Text size & shortcuts')).click();
  await (await session.waitRole('button', 'Increase text size')).click();
  await session.waitText('output', '110%');
  await session.quit();

  // The page's storage is the user's own: a private folder beside the database.
  const dataFolder = path.join(desktop.env.XDG_DATA_HOME, 'app.ulvara.institute');
  const storage = fs.statSync(path.join(dataFolder, 'web-storage'));
  assert.equal(storage.mode & 0o777, 0o700);

  session = await startProgram(desktop, PROGRAM, { log: 'second-start' });
  t.after(() => session.quit());
  // The owner is remembered on this computer: the workspace opens again without signing in.
  await overviewShown(session);
  assert.equal(await session.script('return document.documentElement.getAttribute("data-theme");'), 'dark');
  picture(desktop, 'window-restarted-dark');
  await (await session.waitRole('button', 'Settings', { within: '.sidebar-nav' })).click();
  await (await session.waitRole('button', 'Text size & shortcuts')).click();
  await session.waitText('output', '110%');
  assert.equal(await session.script('return document.querySelector(".workspace-guide[open]") !== null;'), false);
  picture(desktop, 'window-restarted-text-size');
});
