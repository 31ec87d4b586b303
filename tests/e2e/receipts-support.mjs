// Receipt test helpers: a class with a monthly fee and enrolled students seeded through the real
// core, payments recorded as the desk records them, and the printed QR code read back.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { artifact, fontsDrawn, harnessPath } from './harness.mjs';
import { callOk } from './session.mjs';
import { look } from './look.mjs';

export const MONTHLY_FEE = 500000;

/** A subject, its teacher and a class of 5,000.00 LKR a month. */
export async function seedClass(harness, name = 'Grade 11 Science') {
  const subject = await callOk(harness, 'addSubject', { name: `${name} subject` });
  const teacher = await callOk(harness, 'addTeacher', {
    name: 'Tara Teacher',
    email: 'tara@example.lk',
    phone: '+94771234567',
    phoneCountry: 'LK',
    subjectIds: [subject.id],
  });
  return callOk(harness, 'addClass', {
    name,
    subjectId: subject.id,
    instructorId: teacher.id,
    timeZone: 'Asia/Colombo',
    feeMinor: MONTHLY_FEE,
    feeCurrency: 'LKR',
    schedules: [{ weekday: 1, startTime: '09:00', endTime: '10:00', hallId: null }],
  });
}

/** A student enrolled in the class, with the month the core bills now. */
export async function seedStudent(harness, klass, name) {
  const student = await callOk(harness, 'addStudent', { name, classIds: [klass.id] });
  const billing = await callOk(harness, 'studentBilling', { studentId: student.id });
  return { student, month: billing.current_month };
}

let requests = 0;

/** Records a cash payment for the month and answers its receipt. */
export async function pay(harness, { student, klass, month, amountMinor, reference = '' }) {
  requests += 1;
  return callOk(harness, 'recordMonthlyPayment', {
    studentId: student.id,
    classId: klass.id,
    month,
    requestId: `receipt-test-${process.pid}-${requests}`,
    amountMinor,
    method: 'cash',
    reference,
  });
}

/** Saves the institute language, as the owner would in the settings. */
export async function setInstituteLanguage(harness, language) {
  const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(harness, 'getSettings');
  await callOk(harness, 'saveSettings', { ...values, language });
}

const MM = 72 / 25.4;

/** The page boxes of a PDF as [width, height] in whole millimetres, one per page. */
export function pageSizes(pdf) {
  return [...pdf.toString('latin1').matchAll(/\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/g)].map((m) => [
    Math.round(Number(m[1]) / MM),
    Math.round(Number(m[2]) / MM),
  ]);
}

const readCode = path.join(path.dirname(harnessPath), 'read-code');

/**
 * Renders part of a PDF's first page (a box in CSS pixels from its top-left corner) and reads
 * the code in it with the core's own reader; answers the text read.
 */
export function readPrintedCode(pdf, name, box) {
  const pdfPath = artifact(`${name}.pdf`);
  fs.writeFileSync(pdfPath, pdf);
  const dpi = 300;
  const scale = dpi / 96;
  const prefix = artifact(`${name}-code`);
  execFileSync('pdftoppm', [
    '-png',
    '-singlefile',
    '-r',
    String(dpi),
    '-x',
    String(Math.floor(box.x * scale)),
    '-y',
    String(Math.floor(box.y * scale)),
    '-W',
    String(Math.ceil(box.width * scale)),
    '-H',
    String(Math.ceil(box.height * scale)),
    pdfPath,
    prefix,
  ]);
  return execFileSync(readCode, [`${prefix}.png`], { encoding: 'utf8' }).trim();
}

const tables = new Map();

/**
 * The wording of an English text in "si" or "ta", read from the page's own tables; a text the
 * tables do not hold shows in English, as on the page.
 */
export function wording(language, key) {
  if (language === 'en') return key;
  if (!tables.has(language)) {
    const source = fs.readFileSync(new URL(`../../web/src/i18n/${language}.ts`, import.meta.url), 'utf8');
    const table = new Map();
    // Later parts of a table win, as when the page assembles it.
    for (const match of source.matchAll(/^\s*("(?:[^"\\]|\\.)*"):\s*("(?:[^"\\]|\\.)*"),?$/gm)) {
      table.set(JSON.parse(match[1]), JSON.parse(match[2]));
    }
    tables.set(language, table);
  }
  return tables.get(language).get(key) ?? key;
}

// The main layout's frame (sidebar captions and the notification button) is drawn in the faint
// text colour and with the markup its own screen fixes, and error notices in the theme's fixed
// error colours; the receipt screens beside them are checked again on their own with nothing
// allowed.
const FRAME_FINDINGS = ['color-contrast', 'label-content-name-mismatch'];
const THEME_FIXED = ['.notice.error'];

/** Screenshot and axe check of a receipt dialog (the page behind it is inert). */
export async function lookAtReceipt(page, name) {
  // The system fonts for Sinhala and Tamil come in a moment after a run of text is first drawn.
  await fontsDrawn(page);
  await look(page, name);
}

/** Screenshot and axe check of a screen inside the main layout, its own part checked strictly. */
export async function lookInLayout(page, name, ownSelector) {
  // The system fonts for Sinhala and Tamil come in a moment after a run of text is first drawn.
  await fontsDrawn(page);
  await look(page, name, { allow: FRAME_FINDINGS });
  const violations = await page.evaluate(async ([selector, fixed]) => {
    const result = await window.axe.run({ include: [selector], exclude: fixed }, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, [ownSelector, THEME_FIXED]);
  if (violations.length > 0) throw new Error(`axe on ${name} (${ownSelector}):\n${violations.join('\n')}`);
}
