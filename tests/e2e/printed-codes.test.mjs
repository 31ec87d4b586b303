// A printed student card as a card printer and a desk camera see it: the Code 128 card printed
// from the page at its own page size, rendered at 300 dots per inch, read by zbarimg and by the
// core's own reader, then shown to the camera check-in in a 1280 × 720 frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startHarness, launchBrowser, artifact, harnessPath } from './harness.mjs';
import { switchLanguage } from './look.mjs';
import { OWNER, callOk, newPage, seedOwner } from './session.mjs';
import { lookAt, openCardView, seedDesk } from './attendance-support.mjs';
import { pageSizes, wording } from './receipts-support.mjs';

// 24 letters and no digits: Code 128 draws every one in code set B, the longest symbol a card
// code can have (299 modules).
const LONGEST_CODE = 'FACEDBADCAFEBEADFADEDACE';
const DOTS = 300;
const readCode = path.join(path.dirname(harnessPath), 'read-code');

let browser;
let harness;
let desk;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
  await seedOwner(harness);
  desk = await seedDesk(harness, ['Asha Perera', 'Wijesinghe Mudiyanselage Kumarasinghe Bandaranayake']);
  // No operation sets a card code: the stored one is changed on the stopped harness's database.
  await harness.stop();
  const database = path.join(harness.dataDir, 'institute.sqlite');
  execFileSync('sqlite3', [database, `UPDATE students SET card_code='${LONGEST_CODE}' WHERE id='${desk.students[1].id}'`]);
  harness = await startHarness({ dataDir: harness.dataDir });
  await callOk(harness, 'signIn', { email: OWNER.email, password: OWNER.password });
  desk.students[1] = { ...desk.students[1], card_code: LONGEST_CODE };
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

/** The whole card page of a PDF as a PNG at the card printer's resolution. */
function renderCard(pdf, name) {
  const pdfPath = artifact(`${name}.pdf`);
  fs.writeFileSync(pdfPath, pdf);
  const prefix = artifact(`${name}-${DOTS}dpi`);
  execFileSync('pdftoppm', ['-r', String(DOTS), '-png', '-singlefile', pdfPath, prefix]);
  return `${prefix}.png`;
}

function zbar(file) {
  return execFileSync('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Scode128.enable', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
}

function coreReader(file) {
  return execFileSync(readCode, [file], { encoding: 'utf8' }).trim();
}

/**
 * The card as a desk camera frames it: a 1280 × 720 JPEG on a grey desk, the card 900 pixels
 * wide (about two thirds of the frame), scaled down with the browser's smoothing.
 */
async function cameraFrame(png) {
  const still = await browser.newPage();
  try {
    return await still.evaluate(async (source) => {
      const image = new Image();
      image.src = source;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = 1280;
      canvas.height = 720;
      const context = canvas.getContext('2d');
      context.fillStyle = '#7d838a';
      context.fillRect(0, 0, 1280, 720);
      context.imageSmoothingQuality = 'high';
      const width = 900;
      const height = Math.round((image.height * width) / image.width);
      context.drawImage(image, 190, Math.round((720 - height) / 2), width, height);
      return canvas.toDataURL('image/jpeg', 0.85).split(',')[1];
    }, `data:image/png;base64,${png.toString('base64')}`);
  } finally {
    await still.close();
  }
}

for (const [index, what] of [
  [1, 'the longest code'],
  [0, 'a code as the core gave it'],
]) {
  test(`a printed Code 128 card with ${what} reads back at ${DOTS} dpi and checks the student in from a camera frame`, async (t) => {
    const student = desk.students[index];
    const { page, failures } = await newPage(browser);
    t.after(() => page.close());
    await page.goto(harness.url);
    await page.locator('.app-shell').waitFor();
    const dialog = await openCardView(page, student);
    await dialog.getByRole('combobox', { name: 'Card format' }).selectOption('barcode');
    const barcode = dialog.getByRole('img', { name: 'Attendance barcode' });
    await barcode.waitFor();
    await page.waitForFunction(() => document.querySelectorAll('#print-card svg rect').length > 20);

    await page.emulateMedia({ media: 'print' });
    // On paper the bars are at least a quarter of a millimetre wide and the drawing (its own
    // margin of five modules included) stays on the card.
    const drawn = await barcode.evaluate((svg) => {
      const box = svg.getBoundingClientRect();
      const card = svg.closest('#print-card').getBoundingClientRect();
      const units = Number(svg.getAttribute('viewBox').split(' ')[2]);
      const mm = 25.4 / 96;
      const scale = Math.min(box.width / units, box.height / Number(svg.getAttribute('viewBox').split(' ')[3]));
      return { moduleMm: 2 * scale * mm, left: (box.left - card.left) * mm, right: (card.right - box.right) * mm };
    });
    assert.ok(drawn.moduleMm >= 0.25, `module ${drawn.moduleMm.toFixed(3)} mm`);
    assert.ok(drawn.left >= 0 && drawn.right >= 0, JSON.stringify(drawn));
    const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
    await page.emulateMedia({ media: 'screen' });
    assert.deepEqual(pageSizes(pdf), [[85, 54]]);

    const name = `printed-card-${index}`;
    const card = renderCard(pdf, name);
    assert.equal(zbar(card), student.card_code);
    assert.equal(coreReader(card), student.card_code);

    const frame = await cameraFrame(fs.readFileSync(card));
    fs.writeFileSync(artifact(`${name}-camera.jpg`), Buffer.from(frame, 'base64'));
    assert.equal(coreReader(artifact(`${name}-camera.jpg`)), student.card_code);
    const answer = await harness.call('checkInCamera', { classId: desk.classes.cards.id, frame });
    assert.ok(answer.ok, JSON.stringify(answer));
    assert.equal(answer.ok.studentId, student.id);
    assert.deepEqual(failures, []);
  });
}

test('the card view in Code 128 in three languages and the dark theme', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.locator('.app-shell').waitFor();
  for (const [language, width, theme] of [
    ['en', 1440, 'light'],
    ['si', 1024, 'dark'],
    ['ta', 880, 'light'],
  ]) {
    await switchLanguage(harness, page, language);
    await page.setViewportSize({ width, height: 820 });
    await page.emulateMedia({ colorScheme: theme });
    await page.locator('.app-shell').waitFor();
    await page.waitForFunction((value) => document.documentElement.getAttribute('data-theme') === value, theme);
    await page.locator('[data-page="students"]').click();
    const student = desk.students[1];
    await page
      .getByRole('row', { name: new RegExp(student.name.slice(0, 20)) })
      .getByRole('button', { name: wording(language, 'View card') })
      .click();
    const dialog = page.locator('#card-dialog');
    await dialog.getByRole('combobox', { name: wording(language, 'Card format') }).selectOption('barcode');
    await dialog.getByRole('img', { name: wording(language, 'Attendance barcode') }).waitFor();
    await page.evaluate(() => document.fonts.ready);
    await lookAt(page, `printed-card-view-${language}-${theme}`);
    await page.emulateMedia({ media: 'print' });
    await page.screenshot({ path: artifact(`printed-card-print-${language}.png`), clip: { x: 0, y: 0, width: 330, height: 210 } });
    await page.emulateMedia({ media: 'screen' });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
  await switchLanguage(harness, page, 'en');
  assert.deepEqual(failures, []);
});
