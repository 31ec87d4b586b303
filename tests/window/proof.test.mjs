// A stored PDF proof opened on a computer with no PDF viewer: the program finds no handler for
// the file and the teacher editor's error line says so, instead of nothing happening at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { callOk, picture, signedUpProgram } from './support.mjs';
import { base64Of, pdfFile } from '../e2e/people-support.mjs';

test('a proof with no PDF viewer on the computer shows the failure in the editor', async (t) => {
  // The system's shared data as the program sees it: the file types, but no application at all.
  const { desktop, session } = await signedUpProgram(t, (fresh) => {
    const shared = path.join(fresh.folder, 'shared');
    fs.mkdirSync(shared);
    fs.symlinkSync('/usr/share/mime', path.join(shared, 'mime'));
    fs.symlinkSync('/usr/share/glib-2.0', path.join(shared, 'glib-2.0'));
    return { env: { XDG_DATA_DIRS: shared } };
  });
  const subject = await callOk(session, 'addSubject', { name: 'Science' });
  const teacher = await callOk(session, 'addTeacher', {
    name: 'Harini Jayawardena', email: 'harini@example.lk', phone: '+94771234567', phoneCountry: 'LK', subjectIds: [subject.id],
    qualifications: [{ title: 'BSc', institution: '', year: 2015, notes: '', proof: { name: 'degree.pdf', data: base64Of(pdfFile('degree.pdf')) }, proofId: null }],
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
