// The sign-up and lock screens in the real window at every text size: their headline and the room
// above the lock screen's words grow with the text size as every other length does. Chromium
// scales a length given in parts of the window by the text size's zoom and WebKitGTK does not
// (but for a type size, which it zooms whatever its unit), so such a length shows one size in
// the window and another in Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop } from './desktop.mjs';
import { OWNER, PROGRAM, callOk, pagePicture, signUp } from './support.mjs';
import { startProgram } from './webdriver.mjs';
import { ACCESS_LENGTHS } from './fit.mjs';
import { SCALES, WINDOWS, axeFaults, faults, resize, showWith, wording } from './sizes.mjs';

const LANGUAGES = [{ language: 'en', theme: 'light' }, { language: 'si', theme: 'light' }, { language: 'ta', theme: 'dark' }];
const PIN = '246810';
// A length drawn at the text size, against the same length at 100 % times the size: within the
// rounding of a line box.
const SLACK = 1.5;

/**
 * Shows SCREEN at every text size, language and window size, saving a picture and running axe at
 * each (REACHED waits for the screen by its role and name), and answers what did not grow with
 * the text size.
 */
async function lengthsAtEverySize(t, desktop, session, screen, reached) {
  const found = [];
  for (const size of WINDOWS) {
    await resize(desktop, session, size);
    for (const { language, theme } of LANGUAGES) {
      const measured = new Map();
      for (const scale of SCALES) {
        await showWith(session, { scale, language, theme });
        await reached(language);
        measured.set(scale, await faults(session, ACCESS_LENGTHS));
        await pagePicture(session, `window-${screen}-${language}-${scale}-${size.width}`);
        found.push(...(await axeFaults(session)).map((fault) => `${screen} ${language} ${scale} % ${size.width}: ${fault}`));
      }
      const base = measured.get(100);
      t.diagnostic(`${screen} ${language} ${size.width}: ${[...measured].map(([scale, { letter, gap }]) =>
        `${scale} % letter ${letter?.toFixed(1)} gap ${gap?.toFixed(1)}`).join(', ')}`);
      for (const [scale, lengths] of measured) {
        for (const [what, value] of Object.entries(lengths)) {
          if (value === null) continue;
          const meant = (base[what] * scale) / 100;
          if (Math.abs(value - meant) > SLACK) {
            found.push(`${screen} ${language} ${scale} % ${size.width}: ${what} ${value.toFixed(1)} px, ${meant.toFixed(1)} at that size`);
          }
        }
      }
    }
  }
  return found;
}

test('the sign-up and lock screens grow their headline and top room with the text size, in the window', async (t) => {
  const desktop = await startDesktop();
  let session;
  t.after(async () => {
    await session?.quit();
    await desktop.stop();
  });
  session = await startProgram(desktop, PROGRAM, {});
  const say = wording;

  const found = await lengthsAtEverySize(t, desktop, session, 'sign-up', (language) =>
    session.waitRole('heading', say(language, 'Create institute account')));

  await showWith(session, { scale: 100, language: 'en', theme: 'light' });
  await signUp(session);
  await (await session.waitRole('button', 'Skip guide')).click();
  await callOk(session, 'configureAttendancePin', { password: OWNER.password, pin: PIN, confirmation: PIN });
  await callOk(session, 'lockWorkspace');
  found.push(...(await lengthsAtEverySize(t, desktop, session, 'lock', (language) =>
    session.waitRole('button', say(language, 'Forgot PIN?')))));
  assert.deepEqual(found, []);
});
