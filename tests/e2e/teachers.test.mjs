import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';
import { shot, switchLanguage } from './look.mjs';
import { callOk, newPage, recordCalls, seedOwner, sharedBrowser } from './session.mjs';
import { base64Of, callsOf, encryptedPdf, gifImage, lookAt, pdfFile, saveForNow, seedClass, toast, until } from './people-support.mjs';

const shared = sharedBrowser();

async function openTeachers(t, seed) {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  const seeded = seed ? await seed(harness) : undefined;
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  const calls = recordCalls(page);
  await page.goto(harness.url);
  await page.locator('.app-shell').waitFor();
  await page.locator('[data-page="teachers"]').click();
  await page.locator('.teacher-directory').waitFor();
  return { harness, page, failures, calls, seeded };
}

const card = (page, name) => page.locator('.teacher-record', { has: page.getByRole('heading', { name, exact: true }) });

async function fillProfile(dialog, { name, email, phone }) {
  await dialog.getByRole('textbox', { name: 'Full name' }).fill(name);
  await dialog.getByRole('textbox', { name: 'Email' }).fill(email);
  await dialog.getByRole('textbox', { name: 'Phone', exact: true }).fill(phone);
}

const proofKeys = (rows) => rows.map((row) => Object.keys(row).filter((key) => key.startsWith('proof')).sort());

test('five qualifications with PDF proofs: uploaded, opened, kept, replaced and removed with the exact keys sent', async (t) => {
  const { harness, page, failures, calls, seeded } = await openTeachers(t, (h) => callOk(h, 'addSubject', { name: 'Physics', description: '' }));
  await page.getByRole('button', { name: 'Add teacher' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add teacher' });
  await fillProfile(dialog, { name: 'Harini Jayawardena', email: 'harini@example.lk', phone: '0771234561' });
  await dialog.getByRole('tab', { name: 'Subjects' }).click();
  await dialog.getByRole('checkbox', { name: 'Physics' }).check();
  await dialog.getByRole('tab', { name: 'Qualifications' }).click();

  const add = dialog.getByRole('button', { name: 'Add qualification' });
  const rows = dialog.locator('.qualification-row');
  for (let n = 0; n < 5; n += 1) await add.click();
  assert.equal(await rows.count(), 5);
  assert.equal(await add.isDisabled(), true);
  await rows.nth(4).getByRole('button', { name: 'Remove qualification' }).click();
  assert.equal(await add.isDisabled(), false);
  await add.click();
  assert.equal(await add.isDisabled(), true);
  for (let n = 0; n < 5; n += 1) {
    await rows.nth(n).getByRole('textbox', { name: 'Qualification title' }).fill(`Qualification ${n + 1}`);
  }
  await rows.nth(0).getByRole('spinbutton', { name: 'Completion year' }).fill('2015');
  const proof = pdfFile('degree.pdf');
  await rows.nth(0).getByLabel('PDF proof').setInputFiles(proof);
  await rows.nth(0).locator('.proof-chosen', { hasText: 'degree.pdf · 1 KB' }).waitFor();
  await dialog.getByRole('button', { name: 'Save teacher' }).click();
  assert.deepEqual(await saveForNow(page), ['Profile photo']);
  await dialog.waitFor({ state: 'detached' });
  const [added] = callsOf(calls, 'addTeacher');
  assert.deepEqual(added.qualifications[0], {
    title: 'Qualification 1',
    institution: '',
    year: 2015,
    notes: '',
    proof: { name: 'degree.pdf', data: base64Of(proof) },
    proofId: null,
  });
  assert.deepEqual(proofKeys(added.qualifications.slice(1)), [[], [], [], []], 'new rows carry neither proof key');
  assert.deepEqual(added.subjectIds, [seeded.id]);
  assert.equal(Object.hasOwn(added, 'photo'), false);

  const storedProof = (await harness.call('queryDirectory', { entity: 'teachers' })).ok.items[0].qualifications[0];
  assert.equal(storedProof.proof_name, 'degree.pdf');

  // Opened by its stored name; a save that leaves it sends only its id.
  const edit = page.getByRole('dialog', { name: 'Edit teacher' });
  const editRows = edit.locator('.qualification-row');
  // The lists reload after each save; an editor opened before the new rows arrive shows the old ones.
  const teachersReloaded = () => {
    const answer = page.waitForResponse(
      (r) =>
        r.url().endsWith('/__command/institute_call') &&
        r.request().postDataJSON()?.method === 'queryDirectory' &&
        r.request().postDataJSON()?.input?.entity === 'teachers',
    );
    // The last save is not followed by another edit, so nothing may wait for its reload.
    answer.catch(() => undefined);
    return answer;
  };
  let reloaded = Promise.resolve();
  const reopen = async () => {
    await reloaded;
    await card(page, 'Harini Jayawardena').getByRole('button', { name: 'Edit' }).click();
    await edit.getByRole('tab', { name: 'Qualifications' }).click();
  };
  await reopen();
  await editRows.nth(0).getByRole('button', { name: 'degree.pdf' }).click();
  await until(() => callsOf(calls, 'openAttachment').length === 1, 'openAttachment');
  assert.deepEqual(callsOf(calls, 'openAttachment'), [{ id: storedProof.proof_id }]);
  reloaded = teachersReloaded();
  await edit.getByRole('button', { name: 'Save teacher' }).click();
  await saveForNow(page);
  await edit.waitFor({ state: 'detached' });
  const kept = callsOf(calls, 'updateTeacher')[0].qualifications;
  assert.deepEqual(kept[0], { title: 'Qualification 1', institution: '', year: 2015, notes: '', proofId: storedProof.proof_id });
  assert.deepEqual(proofKeys(kept.slice(1)), [['proofId'], ['proofId'], ['proofId'], ['proofId']]);
  assert.deepEqual(kept.slice(1).map((row) => row.proofId), [null, null, null, null]);

  // Replacing sends the new file with proofId null.
  await reopen();
  const replacement = pdfFile('replacement.pdf');
  await editRows.nth(0).getByLabel('PDF proof').setInputFiles(replacement);
  await editRows.nth(0).locator('.proof-chosen', { hasText: 'replacement.pdf' }).waitFor();
  assert.equal(await editRows.nth(0).getByRole('button', { name: 'degree.pdf' }).count(), 0);
  reloaded = teachersReloaded();
  await edit.getByRole('button', { name: 'Save teacher' }).click();
  await saveForNow(page);
  await edit.waitFor({ state: 'detached' });
  const replaced = callsOf(calls, 'updateTeacher')[1].qualifications[0];
  assert.deepEqual(replaced.proof, { name: 'replacement.pdf', data: base64Of(replacement) });
  assert.equal(replaced.proofId, null);
  const afterReplace = (await harness.call('queryDirectory', { entity: 'teachers' })).ok.items[0].qualifications[0];
  assert.equal(afterReplace.proof_name, 'replacement.pdf');
  assert.notEqual(afterReplace.proof_id, storedProof.proof_id);

  // Removing sends both keys as null and leaves no proof.
  await reopen();
  await editRows.nth(0).getByRole('button', { name: 'replacement.pdf' }).waitFor();
  await editRows.nth(0).getByRole('button', { name: 'Remove proof' }).click();
  assert.equal(await editRows.nth(0).getByRole('button', { name: 'Remove proof' }).count(), 0);
  reloaded = teachersReloaded();
  await edit.getByRole('button', { name: 'Save teacher' }).click();
  await saveForNow(page);
  await edit.waitFor({ state: 'detached' });
  const removed = callsOf(calls, 'updateTeacher')[2].qualifications[0];
  assert.equal(removed.proof, null);
  assert.equal(removed.proofId, null);
  assert.equal((await harness.call('queryDirectory', { entity: 'teachers' })).ok.items[0].qualifications[0].proof_id, null);
  assert.deepEqual(failures, []);
});

test('refusals: a wrong proof type, a year outside its range on the third tab, an empty title and an encrypted PDF', async (t) => {
  const { page, failures, calls } = await openTeachers(t);
  await page.getByRole('button', { name: 'Add teacher' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add teacher' });
  await fillProfile(dialog, { name: 'Sunil Rathnayake', email: 'sunil@example.lk', phone: '0771234562' });
  await dialog.getByRole('tab', { name: 'Qualifications' }).click();
  await dialog.getByRole('button', { name: 'Add qualification' }).click();
  const row = dialog.locator('.qualification-row').first();

  await row.getByLabel('PDF proof').setInputFiles(gifImage());
  await dialog.locator('fieldset.qualifications').getByRole('alert').filter({ hasText: 'Choose a PDF document.' }).waitFor();
  assert.equal(await row.locator('.proof-chosen').count(), 0);

  // Saved from the first tab, the year out of range brings the third tab forward and sends nothing.
  await row.getByRole('spinbutton', { name: 'Completion year' }).fill('1899');
  await dialog.getByRole('tab', { name: 'Profile' }).click();
  await dialog.getByRole('button', { name: 'Save teacher' }).click();
  await until(async () => (await dialog.getByRole('tab', { name: 'Qualifications' }).getAttribute('aria-selected')) === 'true', 'the third tab');
  await until(() => page.evaluate(() => document.activeElement?.getAttribute('type') === 'number'), 'the year to take the focus');
  assert.equal(callsOf(calls, 'addTeacher').length, 0);

  // An empty title passes the page and is refused natively; the editor stays open.
  await row.getByRole('spinbutton', { name: 'Completion year' }).fill('2020');
  await dialog.getByRole('button', { name: 'Save teacher' }).click();
  assert.deepEqual(await saveForNow(page), ['Profile photo', 'Subjects']);
  await toast(page, 'Qualification title is required.').waitFor();
  assert.equal(await dialog.isVisible(), true);

  await row.getByRole('textbox', { name: 'Qualification title' }).fill('Diploma');
  await row.getByLabel('PDF proof').setInputFiles(encryptedPdf());
  await row.locator('.proof-chosen', { hasText: 'locked.pdf' }).waitFor();
  await dialog.getByRole('button', { name: 'Save teacher' }).click();
  await saveForNow(page);
  await toast(page, 'Choose an unencrypted PDF with pages.').waitFor();
  assert.equal(await dialog.locator('input[name="name"]').inputValue(), 'Sunil Rathnayake');
  assert.equal(callsOf(calls, 'addTeacher').length, 2);
  assert.deepEqual(failures, []);
});

test('the catalogue pages by four; a subject made on the spot; a class assigned; an inactive teacher cannot be assigned', async (t) => {
  const { harness, page, failures, calls, seeded } = await openTeachers(t, async (h) => {
    const setUp = await seedClass(h);
    const nuwan = await callOk(h, 'addTeacher', {
      name: 'Nuwan Karunaratne',
      email: 'nuwan@example.lk',
      phone: '+94771234563',
      phoneCountry: 'LK',
      subjectIds: [setUp.subject.id],
    });
    for (const name of ['Anura Silva', 'Bhagya Mendis', 'Chamila Costa']) {
      await callOk(h, 'addTeacher', { name, email: `${name.split(' ')[0].toLowerCase()}@example.lk`, phone: '+94771234564', phoneCountry: 'LK' });
    }
    return { ...setUp, nuwan };
  });
  const bar = page.getByRole('navigation', { name: 'Pagination' });
  await bar.locator('.pagination-range', { hasText: '1–4 / 5' }).waitFor();
  assert.equal(callsOf(calls, 'queryDirectory').at(-1).pageSize, 4);
  await card(page, 'Anura Silva').waitFor();
  assert.equal(await page.locator('.teacher-record').count(), 4);
  await page.getByRole('searchbox', { name: 'Search' }).fill('tara');
  await card(page, 'Tara Perera').locator('.tag-list', { hasText: 'Assigned classes' }).getByText('Physics A').waitFor();
  await card(page, 'Tara Perera').locator('.tag-list', { hasText: 'Subjects' }).getByText('Physics', { exact: true }).waitFor();
  await page.getByRole('searchbox', { name: 'Search' }).fill('nuwan');
  await card(page, 'Nuwan Karunaratne').waitFor();

  await card(page, 'Nuwan Karunaratne').getByRole('button', { name: 'Edit' }).click();
  const dialog = page.getByRole('dialog', { name: 'Edit teacher' });
  const panel = dialog.locator('.assigned-classes-panel');
  await panel.getByText('No records available.').waitFor();
  const classSelect = panel.getByRole('combobox', { name: 'Class' });
  assert.deepEqual(await classSelect.locator('option').allTextContents(), ['Choose a class', 'Physics A · Tara Perera']);
  await classSelect.selectOption(seeded.class.id);
  await panel.getByRole('button', { name: 'Assign instructor' }).click();
  await toast(page, 'Saved successfully.').waitFor();
  await panel.locator('.assigned-class-names', { hasText: 'Physics A' }).waitFor();
  assert.deepEqual(callsOf(calls, 'assignInstructor'), [{ classId: seeded.class.id, instructorId: seeded.nuwan.id }]);
  assert.equal(await classSelect.inputValue(), '');
  assert.deepEqual(await classSelect.locator('option').allTextContents(), ['Choose a class']);

  // A subject made from the form is ticked at once and stays even if the form is then closed.
  await dialog.getByRole('tab', { name: 'Subjects' }).click();
  await dialog.getByRole('button', { name: '+ Add subject' }).click();
  const quick = page.getByRole('dialog', { name: 'Add subject' });
  await quick.getByRole('textbox', { name: 'Subject name' }).fill('Biology');
  await quick.getByRole('button', { name: 'Save' }).click();
  await quick.waitFor({ state: 'detached' });
  await until(async () => dialog.getByRole('checkbox', { name: 'Biology' }).isChecked().catch(() => false), 'Biology ticked');
  assert.equal(await dialog.getByRole('checkbox', { name: 'Physics' }).isChecked(), true);
  await lookAt(page, 'teachers-form-subjects');
  await dialog.getByRole('button', { name: 'Close' }).first().click();
  await dialog.waitFor({ state: 'detached' });
  await card(page, 'Nuwan Karunaratne').locator('.badge.tag', { hasText: 'Physics A' }).waitFor();
  assert.ok((await callOk(harness, 'listSubjects')).some((s) => s.name === 'Biology'));

  // Deactivated, the teacher leaves "Active"; under "All" the editor shows classes but no assignment form.
  await card(page, 'Nuwan Karunaratne').getByRole('button', { name: 'Deactivate' }).click();
  await page.locator('.directory-empty', { hasText: 'No records available.' }).waitFor();
  await page.getByLabel('Status').selectOption('all');
  await card(page, 'Nuwan Karunaratne').locator('.badge.inactive').waitFor();
  await card(page, 'Nuwan Karunaratne').getByRole('button', { name: 'Edit' }).click();
  await panel.locator('.assigned-class-names', { hasText: 'Physics A' }).waitFor();
  assert.equal(await panel.getByRole('button', { name: 'Assign instructor' }).count(), 0);
  await dialog.getByRole('button', { name: 'Close' }).first().click();

  // A teacher without subjects is offered no class.
  await page.getByRole('searchbox', { name: 'Search' }).fill('anura');
  await card(page, 'Anura Silva').getByRole('button', { name: 'Edit' }).click();
  assert.deepEqual(await panel.getByRole('combobox', { name: 'Class' }).locator('option').allTextContents(), ['Choose a class']);
  assert.deepEqual(failures, []);
});

test('teacher screens in English, Sinhala and Tamil', async (t) => {
  const { harness, page, failures } = await openTeachers(t, async (h) => {
    const { teacher } = await seedClass(h);
    await callOk(h, 'updateTeacher', {
      id: teacher.id,
      name: teacher.name,
      email: teacher.email,
      phone: teacher.phone,
      phoneCountry: 'LK',
      subjectIds: teacher.subject_ids,
      qualifications: [{ title: 'BSc (Hons) Physics', institution: 'University of Peradeniya', year: 2012, notes: '', proof: { name: 'degree.pdf', data: base64Of(pdfFile('degree.pdf')) } }],
    });
  });
  for (const language of ['en', 'si', 'ta']) {
    if (language !== 'en') {
      await switchLanguage(harness, page, language);
      await page.locator('[data-page="teachers"]').click();
    }
    await card(page, 'Tara Perera').waitFor();
    const look = language === 'en' ? lookAt : shot;
    await look(page, `teachers-catalogue-${language}`);
    await card(page, 'Tara Perera').locator('.row-actions button').first().click();
    const dialog = page.locator('.teacher-editor-dialog');
    for (let index = 0; index < 3; index += 1) {
      await dialog.getByRole('tab').nth(index).click();
      await look(page, `teachers-form-${index + 1}-${language}`);
    }
    await dialog.locator('.popup-close').first().click();
    await dialog.waitFor({ state: 'detached' });
  }
  assert.deepEqual(failures, []);
});
