// Printing from the real window on the page's own paper: the program started with --print-to
// writes each printout as a PDF through the same print operation the dialog would run, with the
// paper and margins the dialog would have chosen. The paper is read with pdfinfo and the codes
// with zbarimg, as a printer and a scanner at the desk would.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { until } from './desktop.mjs';
import { ARTIFACTS, callOk, seedScienceClass, payThisMonth, scoredExam, picture, signedUpProgram } from './support.mjs';

const MM = 72 / 25.4;

/** The PDF's pages as { pages, width, height } in whole millimetres. */
function paper(file) {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const [, width, height] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  return {
    pages: Number(/Pages:\s+(\d+)/.exec(info)[1]),
    width: Math.round(Number(width) / MM),
    height: Math.round(Number(height) / MM),
  };
}

/** The codes zbarimg reads on the PDF's first page rendered at 300 dpi. */
function codes(file) {
  const image = file.replace(/\.pdf$/, '');
  execFileSync('pdftoppm', ['-r', '300', '-png', '-singlefile', '-f', '1', '-l', '1', file, image]);
  try {
    return execFileSync('zbarimg', ['--quiet', '--raw', `${image}.png`], { encoding: 'utf8' }).trim().split('\n');
  } catch {
    return [];
  }
}

/** Waits for the Nth printout of the program and keeps a copy as NAME.pdf beside the pictures. */
async function printout(folder, n, name) {
  const file = path.join(folder, `print-${n}.pdf`);
  await until(() => fs.existsSync(file), `printout ${n}`);
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const kept = path.join(ARTIFACTS, `${name}.pdf`);
  fs.copyFileSync(file, kept);
  return kept;
}

async function openSection(session, name) {
  await (await session.waitRole('button', name, { within: '.sidebar-nav' })).click();
}

test('card, A4 receipt, roll receipt and report print on their own paper; the codes read back', async (t) => {
  const { desktop, session } = await signedUpProgram(t, (fresh) => {
    fs.mkdirSync(path.join(fresh.folder, 'printed'));
    return { args: ['--print-to', path.join(fresh.folder, 'printed')] };
  });
  const printed = path.join(desktop.folder, 'printed');

  const { klass, student } = await seedScienceClass(session);
  const receipt = await payThisMonth(session, klass, student, 'window-print-1');

  // A published exam, so the report has something to print.
  let exam = await scoredExam(session, klass);
  await callOk(session, 'publishExam', { id: exam.id, revision: exam.revision });
  // The workspace read its lists when it opened; the records stored above reach it on a reload.
  await session.reload();
  await session.waitCss('.app-shell');

  // The student card: one 85 x 54 mm page, its barcode readable.
  await openSection(session, 'Students');
  await (await session.waitRole('button', 'View card')).click();
  await session.waitCss('#card-dialog');
  const format = await session.script('return document.querySelector("#card-dialog select");');
  if (format) await format.select('barcode');
  await session.waitCss('#card-dialog .card-barcode rect');
  picture(desktop, 'window-card');
  await (await session.waitRole('button', 'Print card', { within: '#card-dialog' })).click();
  const card = await printout(printed, 1, 'window-card');
  const cardPaper = paper(card);
  const cardCodes = codes(card);
  await session.script('document.querySelector("#card-dialog").close();');

  // The receipt on A4: a whole A4 page, not shrunk; then on the 80 mm roll, as long as the receipt.
  await openSection(session, 'Fees');
  await (await session.waitRole('button', 'Receipt lookup')).click();
  await (await session.waitRole('textbox', 'Receipt number or QR code')).fill(receipt.receipt_number);
  await (await session.waitRole('button', 'Find receipt')).click();
  await session.waitRole('dialog', 'Payment receipt');
  await session.waitRole('img', 'Receipt QR code');
  await (await session.waitRole('button', 'Print receipt')).click();
  const a4 = await printout(printed, 2, 'window-receipt-a4');
  assert.deepEqual(paper(a4), { pages: 1, width: 210, height: 297 });
  assert.ok(codes(a4).includes(receipt.qr), 'the A4 receipt QR code reads back');

  await (await session.waitRole('button', '80 mm roll')).click();
  await until(() => session.script(
    'const r = document.querySelector("style[data-receipt-page]"); return r && /80mm/.test(r.textContent);'), 'the roll page rule');
  picture(desktop, 'window-receipt-roll');
  await (await session.waitRole('button', 'Print receipt')).click();
  const roll = await printout(printed, 3, 'window-receipt-roll');
  // The roll is as long as the receipt drawn when it was printed.
  const rule = await session.script('return document.querySelector("style[data-receipt-page]").textContent;');
  const rollHeight = Number(/80mm (\d+)mm/.exec(rule)[1]);
  const rollPaper = paper(roll);
  assert.deepEqual([rollPaper.width, rollPaper.height], [80, rollHeight]);
  assert.ok(codes(roll).includes(receipt.qr), 'the roll receipt QR code reads back');
  await session.script('for (const d of document.querySelectorAll("dialog[open]")) d.close();');

  // The academic report: A4 with 16 mm margins, the content inside them.
  await openSection(session, 'Academics');
  await (await session.waitRole('button', 'Statistics & reports')).click();
  await session.waitCss('.analytics-workspace');
  await (await session.waitRole('combobox', 'Class', { within: '.analytics-workspace' })).select(klass.id);
  const template = await session.waitRole('combobox', 'Report template');
  await template.select('Subject / teacher summary');
  await (await session.waitRole('button', 'Print / PDF', { within: '.analytics-workspace' })).click();
  picture(desktop, 'window-report-chosen');
  await session.waitCss('body > .receipt-host .academic-report');
  await (await session.waitRole('button', 'Print / PDF', { within: 'body > .receipt-host' })).click();
  const report = await printout(printed, 4, 'window-report');
  const sheet = paper(report);
  assert.deepEqual([sheet.width, sheet.height], [210, 297]);
  const box = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', report, '-'], { encoding: 'utf8' });
  const lefts = [...box.matchAll(/xMin="([\d.]+)"/g)].map((m) => Number(m[1]) / MM);
  const tops = [...box.matchAll(/yMin="([\d.]+)"/g)].map((m) => Number(m[1]) / MM);
  assert.ok(Math.min(...lefts) >= 15.5, `text starts ${Math.min(...lefts)} mm from the left edge`);
  assert.ok(Math.min(...tops) >= 15.5, `text starts ${Math.min(...tops)} mm from the top edge`);
  assert.deepEqual([cardPaper.width, cardPaper.height], [85, 54]);
  // One page each: nothing of the card or the receipt spills onto a second sheet.
  assert.equal(rollPaper.pages, 1, 'the roll receipt is one page');
  assert.equal(cardPaper.pages, 1, 'the card is one page');
  assert.deepEqual(cardCodes, [student.card_code]);
});
