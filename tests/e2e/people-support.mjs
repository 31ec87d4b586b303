// Fixtures and steps shared by the students and teachers browser tests: real image and PDF
// files made with ImageMagick and qpdf, and records seeded through the real core.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { seriousFindings, shot } from './look.mjs';
import { callOk } from './session.mjs';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'people-fixtures-'));

function made(name, write) {
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) write(file);
  return file;
}

/**
 * A 60 × 30 JPEG (red left, blue right) whose EXIF orientation says "rotate 90°": upright it
 * stands 30 wide and 60 high. The tag goes in as an APP1 segment right after the start marker.
 */
export function rotatedJpeg() {
  return made('rotated.jpg', (file) => {
    const plain = path.join(dir, 'plain.jpg');
    execFileSync('convert', ['-size', '60x30', 'xc:red', '-fill', 'blue', '-draw', 'rectangle 30,0 59,29', plain]);
    const jpeg = fs.readFileSync(plain);
    const exif = Buffer.concat([
      Buffer.from('Exif\0\0', 'binary'),
      // Big-endian TIFF header, one IFD entry: Orientation (0x0112), SHORT, 1 value = 6.
      Buffer.from([0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0]),
    ]);
    const segment = Buffer.concat([Buffer.from([0xff, 0xe1, (exif.length + 2) >> 8, (exif.length + 2) & 0xff]), exif]);
    fs.writeFileSync(file, Buffer.concat([jpeg.subarray(0, 2), segment, jpeg.subarray(2)]));
  });
}

export function gifImage() {
  return made('still.gif', (file) => execFileSync('convert', ['-size', '10x10', 'xc:green', file]));
}

/** A file named .png of exactly `size` bytes: the PNG signature, then zeros. */
export function pngOfSize(size) {
  return made(`size-${size}.png`, (file) => {
    const bytes = Buffer.alloc(size);
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(bytes);
    fs.writeFileSync(file, bytes);
  });
}

/** A one-page PDF, checked by qpdf; the name tells proofs apart. */
export function pdfFile(name = 'proof.pdf') {
  return made(name, (file) => {
    const objects = [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>',
    ];
    let text = '%PDF-1.4\n';
    const offsets = objects.map((object, index) => {
      const at = text.length;
      text += `${index + 1} 0 obj\n${object}\nendobj\n`;
      return at;
    });
    const xref = text.length;
    text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
    text += offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
    text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
    const raw = path.join(dir, `raw-${name}`);
    fs.writeFileSync(raw, text);
    execFileSync('qpdf', [raw, file]);
  });
}

/** The same PDF encrypted with an owner password (it still opens without one). */
export function encryptedPdf() {
  return made('locked.pdf', (file) => execFileSync('qpdf', ['--encrypt', '', 'owner-secret', '256', '--', pdfFile(), file]));
}

export function base64Of(file) {
  return fs.readFileSync(file).toString('base64');
}

/** A subject, a teacher of it and a weekly class taught by that teacher. */
export async function seedClass(harness, { subject = 'Physics', teacher = 'Tara Perera', className = 'Physics A', email } = {}) {
  const subjectRow = await callOk(harness, 'addSubject', { name: subject, description: '' });
  const teacherRow = await callOk(harness, 'addTeacher', {
    name: teacher,
    email: email ?? `${teacher.split(' ')[0].toLowerCase()}@example.lk`,
    phone: '+94771234560',
    phoneCountry: 'LK',
    subjectIds: [subjectRow.id],
  });
  const classRow = await callOk(harness, 'addClass', {
    name: className,
    subjectId: subjectRow.id,
    instructorId: teacherRow.id,
    timeZone: 'Asia/Colombo',
    classType: 'physical',
    schedules: [{ weekday: 1, startTime: '09:00', endTime: '10:00' }],
  });
  return { subject: subjectRow, teacher: teacherRow, class: classRow };
}

export { until } from './harness.mjs';

export function callsOf(calls, method) {
  return calls.filter((c) => c.method === method).map((c) => c.input);
}

/** The natural size of the first image under `locator`, once it has loaded. */
export async function imageSize(locator) {
  const image = locator.locator('img').first();
  await image.waitFor();
  await image.evaluate((img) => (img.complete ? null : new Promise((resolve) => img.addEventListener('load', resolve, { once: true }))));
  return image.evaluate((img) => ({ width: img.naturalWidth, height: img.naturalHeight }));
}

/** Answers "Save for now" in the optional-details dialog and returns the labels it listed. */
export async function saveForNow(page) {
  const dialog = page.getByRole('dialog', { name: 'Save without optional details?' });
  await dialog.waitFor();
  const labels = await dialog.locator('li').allTextContents();
  await dialog.getByRole('button', { name: 'Save for now' }).click();
  await dialog.waitFor({ state: 'detached' });
  return labels;
}

export function toast(page, text) {
  return page.locator('.toast', { hasText: text });
}

/**
 * A screenshot and an axe check of what these sections draw: the main area and any open
 * dialog. The sidebar and header belong to the layout and are checked with it.
 */
export async function lookAt(page, name) {
  await shot(page, name);
  const findings = (await seriousFindings(page, ['main.workspace-main', 'dialog[open]'])).map(
    (v) => `${v.impact} ${v.id}: ${v.help} at ${v.nodes.join(', ')}`,
  );
  if (findings.length > 0) throw new Error(`axe on ${name}:\n${findings.join('\n')}`);
}
