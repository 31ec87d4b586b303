import { test } from 'node:test';
import assert from 'node:assert/strict';
import { storeForNextLoad } from './harness.mjs';
import { shot, switchLanguage } from './look.mjs';
import { FIT_HELPERS, PAGER_FAULTS, STUDENTS_FAULTS } from '../window/fit.mjs';
import { wording } from '../window/words.mjs';
import { callOk, setPin, sharedBrowser } from './session.mjs';
import { openInstitute } from './teaching-support.mjs';
import {
  base64Of,
  callsOf,
  gifImage,
  imageSize,
  lookAt,
  pngOfSize,
  rotatedJpeg,
  saveForNow,
  seedClass,
  toast,
  until,
} from './people-support.mjs';

const shared = sharedBrowser();

async function openStudents(t, { seed, staff = false, fixedTime } = {}) {
  const opened = await openInstitute(t, shared.browser, { seed, staff, fixedTime });
  await opened.page.locator('[data-page="students"]').click();
  await opened.page.locator('.student-directory').waitFor();
  return opened;
}

const row = (page, name) => page.locator('.student-directory tbody tr', { hasText: name });
const editor = (page, title = 'Edit student') => page.getByRole('dialog', { name: title });

test('a student with an EXIF-rotated photo: added upright, found, kept by an edit, then removed', async (t) => {
  const { harness, page, failures, calls } = await openStudents(t);
  const photo = rotatedJpeg();

  await page.getByRole('button', { name: '+ Add student' }).click();
  const dialog = editor(page, 'Add student');
  await dialog.waitFor();
  await dialog.locator('.photo-field input[type="file"]').setInputFiles(photo);
  // The chosen photo shows at once, upright, before anything is saved.
  const picker = dialog.getByRole('button', { name: 'Profile photo · Change photo' });
  const preview = await imageSize(picker);
  assert.ok(preview.height > preview.width, `preview ${JSON.stringify(preview)} is upright`);
  assert.equal(await dialog.locator('.attachment-hint').textContent(), 'rotated.jpg');
  await dialog.getByRole('textbox', { name: 'Full name' }).fill('Amaya Silva');
  await dialog.getByRole('button', { name: 'Add student' }).click();
  assert.deepEqual(await saveForNow(page), [
    'Email',
    'Phone',
    'Date of birth',
    'Address',
    'Guardian name',
    'Guardian phone',
    'Enrol in classes',
  ]);
  await dialog.waitFor({ state: 'detached' });
  await toast(page, 'Saved successfully.').waitFor();
  const [added] = callsOf(calls, 'addStudent');
  assert.deepEqual(added.photo, { name: 'rotated.jpg', data: base64Of(photo) });
  assert.deepEqual(added.classIds, []);

  // Found by search; the stored thumbnail was turned upright by the native side.
  await page.getByRole('searchbox', { name: 'Search' }).fill('amaya');
  await row(page, 'Amaya Silva').waitFor();
  const thumbnail = await imageSize(row(page, 'Amaya Silva').locator('.person-avatar'));
  assert.deepEqual(thumbnail, { width: 48, height: 96 });

  // An edit that leaves the picker alone sends no photo key and keeps the photo.
  await row(page, 'Amaya Silva').getByRole('button', { name: 'Edit' }).click();
  await editor(page).waitFor();
  await imageSize(editor(page).getByRole('button', { name: 'Profile photo · Change photo' }));
  await editor(page).getByRole('textbox', { name: 'Email' }).fill('amaya@example.lk');
  await editor(page).getByRole('button', { name: 'Save student' }).click();
  await saveForNow(page);
  await editor(page).waitFor({ state: 'detached' });
  const [kept] = callsOf(calls, 'updateStudent');
  assert.equal(Object.hasOwn(kept, 'photo'), false);
  assert.equal(kept.email, 'amaya@example.lk');
  const [stored] = await callOk(harness, 'listStudents');
  assert.notEqual(stored.photo_id, null);

  // "Remove photo" then save leaves none.
  await row(page, 'Amaya Silva').getByRole('button', { name: 'Edit' }).click();
  await editor(page).getByRole('button', { name: 'Remove photo' }).click();
  await editor(page).getByRole('button', { name: 'Profile photo · Choose photo' }).waitFor();
  assert.equal(await editor(page).locator('.photo-picker img').count(), 0);
  await editor(page).getByRole('button', { name: 'Save student' }).click();
  assert.equal((await saveForNow(page))[0], 'Profile photo');
  await editor(page).waitFor({ state: 'detached' });
  assert.equal(callsOf(calls, 'updateStudent')[1].photo, null);
  await until(async () => (await row(page, 'Amaya Silva').locator('.person-avatar img').count()) === 0, 'the photo to go');
  assert.equal(await row(page, 'Amaya Silva').locator('.person-avatar').textContent(), 'AS');
  assert.equal((await callOk(harness, 'listStudents'))[0].photo_id, null);
  assert.deepEqual(failures, []);
});

test('the photo picker refuses a wrong type or an oversized file before any call; the native side refuses a false image', async (t) => {
  const { page, failures, calls } = await openStudents(t);
  await page.getByRole('button', { name: '+ Add student' }).click();
  const dialog = editor(page, 'Add student');
  const input = dialog.locator('.photo-field input[type="file"]');
  const before = calls.length;

  for (const [file, message] of [
    [pngOfSize(5_242_881), 'Images must be at most 5 MB.'],
    [gifImage(), 'Choose a JPEG, PNG or WebP image.'],
  ]) {
    await input.setInputFiles(file);
    await dialog.locator('.photo-field').getByRole('alert').filter({ hasText: message }).waitFor();
    await dialog.getByRole('button', { name: 'Profile photo · Choose photo' }).waitFor();
  }
  // Nothing carries a refused file to the native side (the section's own list reads may still
  // be arriving on a busy machine).
  const carried = calls.slice(before).filter((call) => JSON.stringify(call.input ?? null).length > 10_000);
  assert.deepEqual(carried.map((call) => call.method), [], 'a refused file sends nothing');

  // Exactly 5 MiB is read; the page cannot tell it is no image, the native side can.
  await input.setInputFiles(pngOfSize(5_242_880));
  await dialog.getByRole('button', { name: 'Profile photo · Change photo' }).waitFor();
  assert.equal(await dialog.locator('.photo-field [role="alert"]').count(), 0);
  await dialog.getByRole('textbox', { name: 'Full name' }).fill('Nimal Fernando');
  await dialog.getByRole('button', { name: 'Add student' }).click();
  await saveForNow(page);
  await toast(page, 'Invalid PNG.').waitFor();
  await dialog.getByRole('alert').filter({ hasText: 'Unable to save. Check the entered details and try again.' }).waitFor();
  assert.equal(await dialog.getByRole('textbox', { name: 'Full name' }).inputValue(), 'Nimal Fernando');
  assert.equal(callsOf(calls, 'addStudent')[0].photo.data.length, Math.ceil(5_242_880 / 3) * 4);
  assert.deepEqual(failures, []);
});

test('classes on the student form, withdrawal, and activation in the list', async (t) => {
  const { harness, page, failures, calls, seeded } = await openStudents(t, {
    seed: async (h) => {
      const one = await seedClass(h);
      const two = await seedClass(h, { subject: 'Chemistry', teacher: 'Chathura Dias', className: 'Chemistry B' });
      await callOk(h, 'addStudent', { name: 'Kasun Jayasuriya' });
      return { physics: one.class, chemistry: two.class };
    },
  });
  await row(page, 'Kasun Jayasuriya').getByRole('button', { name: 'Edit' }).click();
  const dialog = editor(page);
  await dialog.getByRole('tab', { name: 'Classes' }).click();
  const choices = dialog.getByRole('group', { name: /Enrol in classes/ });
  await choices.getByRole('checkbox', { name: 'Physics A' }).check();
  await dialog.getByRole('button', { name: 'Save student' }).click();
  await saveForNow(page);
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(callsOf(calls, 'updateStudent')[0].classIds, [seeded.physics.id]);

  // The enrolled class leaves the choice and shows in the panel with "Withdraw".
  await row(page, 'Kasun Jayasuriya').getByRole('button', { name: 'Edit' }).click();
  await dialog.getByRole('tab', { name: 'Classes' }).click();
  assert.deepEqual(await choices.getByRole('checkbox').evaluateAll((boxes) => boxes.map((b) => b.parentElement.textContent)), [
    'Chemistry B',
  ]);
  const panel = dialog.locator('.enrolled-classes-panel');
  await panel.getByText('Physics A').waitFor();
  await panel.getByRole('button', { name: 'Withdraw · Physics A' }).click();
  await toast(page, 'Saved successfully.').waitFor();
  await panel.getByText('No records available.').waitFor();
  assert.deepEqual(callsOf(calls, 'unenroll'), [{ studentId: callsOf(calls, 'updateStudent')[0].id, classId: seeded.physics.id }]);
  await choices.getByRole('checkbox', { name: 'Physics A' }).waitFor();
  await dialog.getByRole('button', { name: 'Close' }).click();

  // The details show the ended enrolment as "Withdrawn".
  await row(page, 'Kasun Jayasuriya').getByRole('button', { name: 'View details' }).click();
  const details = page.getByRole('dialog', { name: 'Student details' });
  await details.locator('.enrolment-lines li', { hasText: 'Physics A' }).getByText('Withdrawn').waitFor();
  await details.getByRole('button', { name: 'Close' }).click();

  // Deactivating in "Active" removes the row; "All" shows it as inactive, and its form offers no classes.
  await row(page, 'Kasun Jayasuriya').getByRole('button', { name: 'Deactivate' }).click();
  await page.getByRole('cell', { name: 'No records available.' }).waitFor();
  assert.deepEqual(callsOf(calls, 'setStudentActive').at(-1).active, false);
  await page.getByLabel('Status').selectOption('all');
  await row(page, 'Kasun Jayasuriya').locator('.badge.inactive', { hasText: 'Inactive' }).waitFor();
  await row(page, 'Kasun Jayasuriya').getByRole('button', { name: 'Edit' }).click();
  await dialog.getByRole('tab', { name: 'Classes' }).click();
  assert.equal(await dialog.getByRole('group', { name: /Enrol in classes/ }).count(), 0);
  await dialog.getByRole('button', { name: 'Save student' }).click();
  const missing = await saveForNow(page);
  assert.equal(missing.at(-1), 'Enrol in classes', 'an inactive student without classes still lacks them');
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(callsOf(calls, 'updateStudent').at(-1).classIds, []);
  await row(page, 'Kasun Jayasuriya').getByRole('button', { name: 'Activate' }).click();
  await row(page, 'Kasun Jayasuriya').locator('.badge.active').waitFor();
  assert.equal((await callOk(harness, 'listStudents'))[0].active, 1);
  assert.deepEqual(failures, []);
});

async function detailsTabs(page, name) {
  await row(page, name).locator('.person-button').click();
  const details = page.locator('.student-details-dialog');
  await details.waitFor();
  return details;
}

test('details: four tabs for the owner with the attendance history, three for staff; the card-code search', async (t) => {
  const seed = async (h) => {
    const { class: physics } = await seedClass(h);
    await callOk(h, 'addStudent', {
      name: 'Dilani Wickramasinghe',
      email: 'dilani@example.lk',
      phone: '+94771112223',
      phoneCountry: 'LK',
      dateOfBirth: '2011-04-05',
      guardianName: 'Ruwan Wickramasinghe',
      classIds: [physics.id],
    });
    return { physics };
  };
  // Monday 2 March 2026, 09:15 in Colombo: inside the 08:30–09:30 window of the Monday class.
  const checkedIn = async (h) => {
    const seeded = await seed(h);
    const settings = (await h.call('getSettings')).ok;
    const { currencyIsDefault: _a, installationId: _b, ...values } = settings;
    await callOk(h, 'saveSettings', { ...values, timeZone: 'Asia/Colombo' });
    await setPin(h);
    await callOk(h, 'setAttendancePolicy', { classId: seeded.physics.id, enabled: true, opensBefore: 30, closesAfter: 30 });
    const [student] = await callOk(h, 'listStudents');
    await callOk(h, 'checkIn', { pin: '246810', classId: seeded.physics.id, cardCode: student.card_code });
    return seeded;
  };
  const { harness, page, failures, calls, seeded } = await openStudents(t, { seed: checkedIn, fixedTime: '2026-03-02T03:45:00+00:00' });
  const details = await detailsTabs(page, 'Dilani Wickramasinghe');
  assert.deepEqual(await details.getByRole('tab').allTextContents(), ['Overview', 'Fees & payments', 'Attendance', 'Progress']);
  assert.equal(await details.getByRole('tab', { name: 'Overview' }).getAttribute('aria-selected'), 'true');
  await details.locator('.property', { hasText: 'Guardian name' }).getByText('Ruwan Wickramasinghe').waitFor();
  assert.equal(await details.locator('.property', { hasText: 'Address' }).locator('dd').textContent(), '—');
  await details.locator('.enrolment-lines li', { hasText: 'Physics A' }).getByText('Active').waitFor();
  await until(() => callsOf(calls, 'studentBilling').length >= 1, 'the billing call');
  await lookAt(page, 'students-details-en');

  // Every tab change asks for the billing again; Progress asks for the exams.
  await details.getByRole('tab', { name: 'Progress' }).click();
  await until(() => callsOf(calls, 'listExams').length === 1, 'listExams');
  await details.getByRole('tab', { name: 'Attendance' }).click();
  await until(() => callsOf(calls, 'studentBilling').length >= 3, 'billing on each tab change');
  const history = details.locator('.attendance-history tbody tr');
  await history.first().waitFor();
  const cells = await history.first().locator('td').allTextContents();
  assert.equal(cells[0], 'Physics A');
  assert.match(cells[1], /2026/);
  assert.match(cells[2], /9:15/, 'the check-in time is shown in the institute zone');
  const [first] = callsOf(calls, 'studentAttendancePage');
  assert.deepEqual(Object.keys(first).sort(), ['classId', 'page', 'pageSize', 'studentId']);
  assert.deepEqual({ classId: first.classId, page: first.page, pageSize: first.pageSize }, { classId: '', page: 1, pageSize: 5 });
  await details.getByLabel('Class').selectOption(seeded.physics.id);
  await until(() => callsOf(calls, 'studentAttendancePage').at(-1).classId === seeded.physics.id, 'the class filter');
  await history.first().waitFor();

  // From today (after the check-in) and To a month earlier: nothing matches.
  await details.getByRole('button', { name: 'From' }).click();
  await page.getByRole('dialog', { name: 'From' }).getByRole('button', { name: 'Today' }).click();
  await until(() => typeof callsOf(calls, 'studentAttendancePage').at(-1).from === 'string', 'the From filter');
  assert.equal(Object.hasOwn(callsOf(calls, 'studentAttendancePage').at(-1), 'to'), false);
  await details.getByText('No records available.').waitFor();
  await details.getByRole('button', { name: 'To' }).click();
  const toPanel = page.getByRole('dialog', { name: 'To' });
  await toPanel.getByRole('button', { name: 'Previous month' }).click();
  await toPanel.locator('.calendar-day:not([disabled])').first().click();
  await until(() => typeof callsOf(calls, 'studentAttendancePage').at(-1).to === 'string', 'the To filter');
  const last = callsOf(calls, 'studentAttendancePage').at(-1);
  assert.ok(last.from > last.to, `${last.from} is after ${last.to}`);
  assert.equal(last.page, 1);
  await details.getByText('No records available.').waitFor();
  await details.locator('.pagination').getByRole('combobox').selectOption('10');
  await until(() => callsOf(calls, 'studentAttendancePage').at(-1).pageSize === 10, 'the page size');
  assert.equal(await page.evaluate(() => localStorage.getItem('institute.pageSize.student-attendance')), '10');
  await lookAt(page, 'students-details-attendance-en');
  await details.locator('.popup-close').click();
  await details.waitFor({ state: 'detached' });

  // Ctrl+K opens "Search students" (the shortcut comes with the keyboard shortcuts of the
  // main layout): a card code typed in upper case with blanks around it finds its student.
  await page.keyboard.press('Control+k');
  const search = page.getByRole('dialog', { name: 'Search students' });
  const students = await callOk(harness, 'listStudents');
  const code = students[0].card_code.slice(6, 10);
  await search.getByRole('searchbox', { name: 'Search students' }).fill(`  ${code.toUpperCase()} `);
  await search.locator('.student-search-result', { hasText: `${students[0].id} · Active` }).click();
  await page.locator('.student-details-dialog').waitFor();
  assert.deepEqual(failures, []);

  const staff = await openStudents(t, { seed, staff: true });
  const staffDetails = await detailsTabs(staff.page, 'Dilani Wickramasinghe');
  assert.deepEqual(await staffDetails.getByRole('tab').allTextContents(), ['Overview', 'Fees & payments', 'Attendance']);
  assert.deepEqual(staff.failures, []);
});

test('screens in English, Sinhala and Tamil', async (t) => {
  const { harness, page, failures } = await openStudents(t, {
    seed: async (h) => {
      const { class: physics } = await seedClass(h);
      await callOk(h, 'addStudent', { name: 'Tharushi Senanayake', phone: '+94771234999', phoneCountry: 'LK', classIds: [physics.id] });
      await callOk(h, 'addStudent', { name: 'Ishara Bandara' });
    },
  });
  for (const language of ['en', 'si', 'ta']) {
    if (language !== 'en') {
      await switchLanguage(harness, page, language);
      await page.locator('[data-page="students"]').click();
    }
    await row(page, 'Tharushi Senanayake').waitFor();
    // Axe runs on the English screens; the translated ones share their markup.
    const look = language === 'en' ? lookAt : shot;
    await look(page, `students-list-${language}`);
    await row(page, 'Tharushi Senanayake').locator('.row-actions button').nth(1).click();
    const dialog = page.locator('.student-editor-dialog');
    const tabs = dialog.getByRole('tab');
    for (let index = 0; index < 3; index += 1) {
      await tabs.nth(index).click();
      await look(page, `students-form-${index + 1}-${language}`);
    }
    await dialog.locator('.popup-close').first().click();
    await dialog.waitFor({ state: 'detached' });
    const details = await detailsTabs(page, 'Tharushi Senanayake');
    await details.locator('.enrolment-lines li').first().waitFor();
    await look(page, `students-details-${language}`);
    await details.locator('.popup-close').click();
    await details.waitFor({ state: 'detached' });
  }
  assert.deepEqual(failures, []);
});

test('the list in the smallest window at the largest text sizes: names whole between words, every action in view, nothing sideways', async (t) => {
  const { harness, page, failures } = await openStudents(t, {
    seed: async (h) => {
      for (const name of ['Kamal Silva', 'Nimali Gunawardena Senanayake', 'கமலா சிவகுமார்']) await callOk(h, 'addStudent', { name });
    },
  });
  await page.setViewportSize({ width: 880, height: 600 });
  for (const language of ['en', 'ta']) {
    if (language !== 'en') await switchLanguage(harness, page, language);
    for (const scale of [120, 130]) {
      await storeForNextLoad(page, { 'institute.display.v1': JSON.stringify({ scale }) });
      await page.reload();
      await page.locator('[data-page="students"]').click();
      await row(page, 'Kamal Silva').waitFor();
      await page.evaluate(() => document.fonts.ready);
      // The same measure as in the program's own window.
      const faults = await page.evaluate(`(async (...args) => { ${FIT_HELPERS} ${STUDENTS_FAULTS} })()`);
      assert.deepEqual(faults, [], `${language} at ${scale} %`);
      await (language === 'en' ? lookAt : shot)(page, `students-list-880-${language}-${scale}`);
    }
  }
  assert.deepEqual(failures, []);
});

/**
 * A student in a class with a monthly fee, unpaid, and in one with no fee set: the details show
 * what is outstanding and the rose badge of months that need an amount.
 */
async function seedOwing(h) {
  const { subject, teacher, class: physics } = await seedClass(h);
  const chemistry = await callOk(h, 'addClass', {
    name: 'Chemistry B',
    subjectId: subject.id,
    instructorId: teacher.id,
    timeZone: 'Asia/Colombo',
    classType: 'physical',
    schedules: [{ weekday: 3, startTime: '15:00', endTime: '16:00' }],
    feeMinor: 250000,
    feeCurrency: 'LKR',
  });
  await callOk(h, 'addStudent', {
    name: 'Tharushi Senanayake',
    phone: '+94771234999',
    phoneCountry: 'LK',
    classIds: [physics.id, chemistry.id],
  });
}

test('the student form and details in the dark theme, in English and Tamil: axe on every tab', async (t) => {
  const { harness, page, failures } = await openStudents(t, { seed: seedOwing, fixedTime: '2026-03-20T05:00:00+00:00' });
  for (const language of ['en', 'ta']) {
    const say = (text) => wording(language, text);
    await storeForNextLoad(page, { 'institute.appearance': 'dark' });
    if (language === 'en') await page.reload();
    else await switchLanguage(harness, page, language);
    await page.locator('html[data-theme="dark"]').waitFor({ state: 'attached' });
    await page.locator('.sidebar-nav').getByRole('button', { name: say('Students'), exact: true }).click();
    const student = row(page, 'Tharushi Senanayake');
    await student.waitFor();

    await student.getByRole('button', { name: say('Edit') }).click();
    const form = editor(page, say('Edit student'));
    await form.waitFor();
    const formTabs = await form.getByRole('tab').allTextContents();
    for (const [index, name] of formTabs.entries()) {
      await form.getByRole('tab', { name }).click();
      await form.getByRole('tab', { name, selected: true }).waitFor();
      await lookAt(page, `students-form-dark-${index + 1}-${language}`);
    }
    await form.getByRole('button', { name: say('Close') }).first().click();
    await form.waitFor({ state: 'detached' });

    await student.getByRole('button', { name: say('View details') }).click();
    const details = page.getByRole('dialog', { name: say('Student details') });
    await details.waitFor();
    const detailTabs = await details.getByRole('tab').allTextContents();
    for (const [index, name] of detailTabs.entries()) {
      await details.getByRole('tab', { name }).click();
      await details.getByRole('tab', { name, selected: true }).waitFor();
      await details.getByRole('tabpanel').waitFor();
      await lookAt(page, `students-details-dark-${index + 1}-${language}`);
    }
    // A month of the class with a fee, with its status badges.
    await details.getByRole('tab', { name: say('Fees & payments') }).click();
    await details.getByRole('combobox', { name: say('Select class') }).selectOption({ label: 'Chemistry B' });
    await details.locator('.month-card').getByRole('heading', { level: 3 }).waitFor();
    await lookAt(page, `students-details-dark-month-${language}`);
    await details.getByRole('button', { name: say('Close') }).first().click();
    await details.waitFor({ state: 'detached' });
  }
  assert.deepEqual(failures, []);
});

test('the details\' pager in Tamil in the smallest window at every text size: each label clear of its field', async (t) => {
  const { harness, page, failures } = await openStudents(t, { seed: seedOwing });
  await page.setViewportSize({ width: 880, height: 600 });
  await switchLanguage(harness, page, 'ta');
  const say = (text) => wording('ta', text);
  const found = [];
  for (const scale of [90, 100, 110, 120, 130]) {
    await storeForNextLoad(page, { 'institute.display.v1': JSON.stringify({ scale }) });
    await page.reload();
    await page.locator('.sidebar-nav').getByRole('button', { name: say('Students'), exact: true }).click();
    await row(page, 'Tharushi Senanayake').getByRole('button', { name: say('View details') }).click();
    const details = page.getByRole('dialog', { name: say('Student details') });
    await details.getByRole('tab', { name: say('Attendance') }).click();
    await details.getByRole('navigation', { name: say('Pagination') }).waitFor();
    await page.evaluate(() => document.fonts.ready);
    // The same measure as in the program's own window.
    const faults = await page.evaluate(`(async (...args) => { ${FIT_HELPERS} ${PAGER_FAULTS} })()`);
    found.push(...faults.map((fault) => `${scale} %: ${fault}`));
    await shot(page, `students-details-pager-880-ta-${scale}`);
  }
  assert.deepEqual(found, []);
  assert.deepEqual(failures, []);
});
