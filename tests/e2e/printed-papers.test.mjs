// What the papers printed from the page hold: every amount of a receipt on one line on the A4
// page and the 80 mm roll in the three languages, and the academic report's own A4 margins.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { startHarness, artifact } from './harness.mjs';
import { callOk, newPage, seedOwner, sharedBrowser } from './session.mjs';
import { checkAxe, switchLanguage } from './look.mjs';
import { pageSizes, setInstituteLanguage, wording } from './receipts-support.mjs';
import { lookExams, publishedExam, seedClass as seedExamClass } from './exams-support.mjs';

const LANGUAGES = ['en', 'si', 'ta'];
// Three decimals and a long balance: the Tamil roll once printed "KWD 2.50" over "0".
const FEE_MINOR = 12_345_678;
const PAID_MINOR = 2_500;

const shared = sharedBrowser();

async function kuwaitClass(harness) {
  const subject = await callOk(harness, 'addSubject', { name: 'Chemistry' });
  const teacher = await callOk(harness, 'addTeacher', {
    name: 'Tara Teacher',
    email: 'tara@example.lk',
    phone: '+94771234567',
    phoneCountry: 'LK',
    subjectIds: [subject.id],
  });
  return callOk(harness, 'addClass', {
    name: 'Grade 12 Chemistry',
    subjectId: subject.id,
    instructorId: teacher.id,
    timeZone: 'Asia/Colombo',
    feeMinor: FEE_MINOR,
    feeCurrency: 'KWD',
    schedules: [{ weekday: 1, startTime: '09:00', endTime: '10:00', hallId: null }],
  });
}

/**
 * The number of lines each amount of a paper is drawn on, read from the boxes of its text: one
 * box per line it runs over.
 */
async function amountLines(paper, selector) {
  return paper.locator(selector).evaluateAll((elements) =>
    elements
      .filter((element) => /KWD/.test(element.textContent))
      .map((element) => {
        const tops = new Set();
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
          const range = document.createRange();
          range.selectNodeContents(node);
          for (const box of range.getClientRects()) if (box.width > 0) tops.add(Math.round(box.top));
        }
        return { text: element.textContent.replace(/\u00a0/g, ' '), lines: tops.size };
      }),
  );
}

function assertOneLine(measured, what) {
  assert.ok(measured.length >= 3, `${what}: amounts found ${JSON.stringify(measured)}`);
  const split = measured.filter((amount) => amount.lines !== 1);
  assert.deepEqual(split, [], `${what}: amounts over more than one line`);
}

const A4_AMOUNTS = '.receipt-lines td:last-child, .receipt-summary dd, .receipt-total strong';
const ROLL_AMOUNTS = '.roll-row dd';

test('every amount of a receipt stays on one line on A4 and on the 80 mm roll, in three languages', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  const klass = await kuwaitClass(harness);
  const receipts = {};
  for (const language of LANGUAGES) {
    const student = await callOk(harness, 'addStudent', { name: `Kavin Rajaratnam ${language}`, classIds: [klass.id] });
    const billing = await callOk(harness, 'studentBilling', { studentId: student.id });
    await setInstituteLanguage(harness, language);
    receipts[language] = await callOk(harness, 'recordMonthlyPayment', {
      studentId: student.id,
      classId: klass.id,
      month: billing.current_month,
      requestId: `amount-lines-${language}`,
      amountMinor: PAID_MINOR,
      method: 'cash',
      reference: '',
    });
  }

  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  for (const [language, width] of [
    ['en', 1440],
    ['si', 1280],
    ['ta', 880],
  ]) {
    const w = (key) => wording(language, key);
    await switchLanguage(harness, page, language);
    await page.setViewportSize({ width, height: 820 });
    await page.emulateMedia({ colorScheme: language === 'si' ? 'dark' : 'light' });
    await page.getByRole('navigation', { name: w('Main navigation') }).getByRole('button', { name: w('Fees') }).click();
    await page.getByRole('button', { name: w('Receipt lookup'), exact: true }).click();
    await page.getByLabel(w('Receipt number or QR code')).fill(receipts[language].receipt_number);
    await page.getByRole('button', { name: w('Find receipt') }).click();
    const dialog = page.getByRole('dialog', { name: w('Payment receipt') });
    await dialog.getByRole('img', { name: w('Receipt QR code') }).waitFor();
    const paper = dialog.getByRole('article');
    await page.evaluate(() => document.fonts.ready);

    assertOneLine(await amountLines(paper, A4_AMOUNTS), `A4 ${language}`);
    await page.screenshot({ path: artifact(`printed-amounts-a4-${language}.png`) });
    await checkAxe(page, `receipt A4 ${language}`);

    await dialog.getByRole('button', { name: w('80 mm roll') }).click();
    await paper.locator('.roll-row').first().waitFor();
    await page.waitForFunction(() => document.querySelector('style[data-receipt-page]')?.textContent.includes('80mm'));
    await page.evaluate(() => document.fonts.ready);
    assertOneLine(await amountLines(paper, ROLL_AMOUNTS), `roll ${language}`);
    await page.screenshot({ path: artifact(`printed-amounts-roll-${language}.png`) });
    await checkAxe(page, `receipt roll ${language}`);
    await page.emulateMedia({ media: 'print' });
    assertOneLine(await amountLines(paper, ROLL_AMOUNTS), `printed roll ${language}`);
    const roll = await page.pdf({ preferCSSPageSize: true, printBackground: true });
    fs.writeFileSync(artifact(`printed-amounts-roll-${language}.pdf`), roll);
    assert.equal(pageSizes(roll)[0][0], 80);
    execFileSync('pdftoppm', ['-r', '150', '-png', '-singlefile', artifact(`printed-amounts-roll-${language}.pdf`), artifact(`printed-amounts-roll-${language}-paper`)]);
    await page.emulateMedia({ media: 'screen' });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
  await setInstituteLanguage(harness, 'en');
  assert.deepEqual(failures, []);
});

/** The words of a PDF's first page with their boxes, in points from the page's top-left corner. */
function firstPageWords(pdfPath) {
  const xml = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', pdfPath, '-'], { encoding: 'utf8' });
  const page = /<page width="([\d.]+)" height="([\d.]+)">/.exec(xml);
  const words = [...xml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">/g)].map((m) => m.slice(1).map(Number));
  return { width: Number(page[1]), height: Number(page[2]), words };
}

test('the academic report prints on A4 with 16 mm margins', async (t) => {
  const year = new Date().toISOString().slice(0, 4);
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  const seeded = await seedExamClass(harness, { students: ['Asha Silva', 'Bima Fernando', 'Chen Wei'] });
  await publishedExam(harness, {
    classId: seeded.classId,
    title: 'Term test',
    examDate: `${year}-03-10`,
    academicYear: year,
    maxMarkUnits: 10000,
    marks: { [seeded.students['Asha Silva']]: 7200, [seeded.students['Bima Fernando']]: 5400 },
  });

  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.locator('.app-shell').waitFor();
  await page.locator('[data-page="academics"]').click();
  await page.getByRole('button', { name: 'Statistics & reports' }).click();
  const view = page.locator('.analytics-workspace');
  await view.locator('.stats').waitFor();
  await view.getByRole('button', { name: 'Print / PDF' }).click();
  const report = page.locator('body > .receipt-host').getByRole('dialog', { name: 'Subject / teacher summary' });
  await report.getByRole('heading', { level: 1 }).waitFor();
  await lookExams(page, 'printed-report', 'body > .receipt-host');

  await page.emulateMedia({ media: 'print' });
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  await page.emulateMedia({ media: 'screen' });
  const pdfPath = artifact('printed-report.pdf');
  fs.writeFileSync(pdfPath, pdf);
  assert.ok(pageSizes(pdf).every(([w, h]) => w === 210 && h === 297), JSON.stringify(pageSizes(pdf)));
  execFileSync('pdftoppm', ['-r', '60', '-png', '-singlefile', pdfPath, artifact('printed-report-page1')]);

  // The first ink on the left and at the top lies on the 16 mm margin (45.4 points); the inline
  // A4 rule of the report's host would put it on 14 mm (39.7 points).
  const { words } = firstPageWords(pdfPath);
  assert.ok(words.length > 10);
  const left = Math.min(...words.map((word) => word[0]));
  const top = Math.min(...words.map((word) => word[1]));
  const margin = (16 * 72) / 25.4;
  assert.ok(Math.abs(left - margin) < 1.5, `left margin ${((left * 25.4) / 72).toFixed(2)} mm`);
  assert.ok(top >= margin - 0.5 && top < margin + 10, `top margin ${((top * 25.4) / 72).toFixed(2)} mm`);
  assert.deepEqual(failures, []);
});
