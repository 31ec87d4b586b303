// Sinhala and Tamil in the real window: WebKit formats dates with the computer's own locale
// data, so the overview's date and month are written in each language's own script; and the
// header's words, laid out in this computer's fonts, show whole on one row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './desktop.mjs';
import { DRAWN, overviewShown, pagePicture, signedUpProgram, speak } from './support.mjs';
import { headerFaultsInPage } from '../e2e/frame-support.mjs';

const SCRIPTS = { si: /[\u0D80-\u0DFF]/, ta: /[\u0B80-\u0BFF]/ };
const ENGLISH_MONTHS = /\b(January|February|March|April|May|June|July|August|September|October|November|December)\b/;
const ENGLISH_DAYS = /\b(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)\b/;

test('the overview writes its date and month in Sinhala and in Tamil script', async (t) => {
  const { session } = await signedUpProgram(t);

  for (const language of ['si', 'ta']) {
    await speak(session, language);
    await overviewShown(session, language);
    // The month as this computer's locale data writes it, for the current date.
    const month = await session.script(
      'return new Intl.DateTimeFormat(arguments[0], { month: "long" }).format(new Date());', language);
    assert.match(month, SCRIPTS[language], `WebKit's own ${language} month name`);
    const text = await until(async () => {
      const shown = await session.script('return document.querySelector("main").innerText;');
      return shown.includes(month) ? shown : null;
    }, `the ${language} month on the overview`);
    assert.doesNotMatch(text, ENGLISH_MONTHS);
    assert.doesNotMatch(text, ENGLISH_DAYS);
    const faults = await session.scriptAsync(`${DRAWN} return (${headerFaultsInPage})(true, 1);`);
    assert.deepEqual(faults, [], `the header in ${language}`);
    await pagePicture(session, `window-overview-${language}`);
  }
});
