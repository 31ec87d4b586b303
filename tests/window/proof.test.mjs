// A stored PDF proof opened on a computer with no PDF viewer: the program finds no handler for
// the file and the teacher editor's error line says so, instead of nothing happening at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { PROGRAM, callOk, picture, signUp } from './support.mjs';

/** A one-page PDF, written as qpdf writes it. */
function pdf(folder) {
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
  const raw = path.join(folder, 'raw.pdf');
  fs.writeFileSync(raw, text);
  const file = path.join(folder, 'degree.pdf');
  execFileSync('qpdf', [raw, file]);
  return fs.readFileSync(file).toString('base64');
}

test('a proof with no PDF viewer on the computer shows the failure in the editor', async (t) => {
  const desktop = await startDesktop();
  // The system's shared data as the program sees it: the file types, but no application at all.
  const shared = path.join(desktop.folder, 'shared');
  fs.mkdirSync(shared);
  fs.symlinkSync('/usr/share/mime', path.join(shared, 'mime'));
  fs.symlinkSync('/usr/share/glib-2.0', path.join(shared, 'glib-2.0'));
  const session = await startProgram(desktop, PROGRAM, { env: { XDG_DATA_DIRS: shared } });
  t.after(async () => {
    await session.quit();
    await desktop.stop();
  });
  await signUp(session);
  await (await session.waitRole('button', 'Skip guide')).click();
  const subject = await callOk(session, 'addSubject', { name: 'Science' });
  const teacher = await callOk(session, 'addTeacher', {
    name: 'Harini Jayawardena', email: 'harini@example.lk', phone: '+94771234567', phoneCountry: 'LK', subjectIds: [subject.id],
    qualifications: [{ title: 'BSc', institution: '', year: 2015, notes: '', proof: { name: 'degree.pdf', data: pdf(desktop.folder) }, proofId: null }],
  });
  assert.equal(teacher.qualifications[0].proof_name, 'degree.pdf');

  await (await session.waitRole('button', 'Teachers', { within: '.sidebar-nav' })).click();
  await (await session.waitRole('button', 'Edit', { within: 'main' })).click();
  await (await session.waitRole('tab', 'Qualifications')).click();
  await (await session.waitRole('button', 'degree.pdf')).click();
  const alert = await session.waitRole('alert', '.+', { match: true, within: 'dialog' });
  assert.match(await alert.text(), /No application is registered as handling this file/);
  picture(desktop, 'window-proof-no-viewer');
  // The preview was written all the same, where the next try would open it.
  const previews = path.join(desktop.env.XDG_CACHE_HOME, 'app.ulvara.institute', 'qualification-previews');
  assert.deepEqual(fs.readdirSync(previews), [`${teacher.qualifications[0].proof_id}.pdf`]);
});
