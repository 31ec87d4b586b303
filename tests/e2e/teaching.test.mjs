import { test } from 'node:test';
import assert from 'node:assert/strict';
import { storeForNextLoad } from './harness.mjs';
import { switchLanguage } from './look.mjs';
import { callOk, sharedBrowser } from './session.mjs';
import {
  enabledOptions,
  lookAtScreen as look,
  openInstitute,
  openSection,
  pickTime,
  seedClass,
  seedStudent,
  seedTeacher,
  seedTeaching,
  sent,
  until,
} from './teaching-support.mjs';

const shared = sharedBrowser();

const GENERIC = 'Unable to save. Check the entered details and try again.';

/** Narrows the enrolment dialog's student picker to NAME and chooses that student. */
async function chooseStudent(dialog, name) {
  await dialog.getByRole('searchbox', { name: 'Search' }).fill(name);
  const option = dialog.getByRole('listbox', { name: 'Student' }).getByRole('option', { name, exact: true });
  await option.click();
  await dialog.getByRole('listbox', { name: 'Student' }).getByRole('option', { name, exact: true, selected: true }).waitFor();
}

function toast(page, text) {
  return page.locator('.toast-stack .toast', { hasText: text });
}

async function openClassEditor(page) {
  await page.getByRole('button', { name: '+ Add class', exact: true }).click();
  const editor = page.getByRole('dialog', { name: 'Add class' });
  await editor.waitFor();
  return editor;
}

async function saveForNow(page, labels) {
  const question = page.getByRole('dialog', { name: 'Save without optional details?' });
  await question.waitFor();
  assert.deepEqual(await question.locator('li').allTextContents(), labels);
  await question.getByRole('button', { name: 'Save for now' }).click();
}

test('a hall, a subject, a teacher and a two-day class set up from an empty institute through the page', async (t) => {
  // The institute keeps the computer's zone ("system"): the core names it as the zone files do
  // ("Etc/UTC") and the browser by its own name ("UTC"); the class is stored under the hall's name.
  const { harness, page, failures, calls } = await openInstitute(t, shared.browser);

  // Halls: the editor offers "Main hall"; a second hall of that name is refused in the editor.
  await openSection(page, 'classes');
  await page.locator('.class-catalog-panel .directory-empty', { hasText: 'No records available.' }).waitFor();
  await page.getByRole('button', { name: 'Halls', exact: true }).click();
  const hallsPanel = page.getByRole('region', { name: 'Halls' });
  await hallsPanel.getByText('No records available.').waitFor();
  for (const attempt of [1, 2]) {
    await page.getByRole('button', { name: 'Add hall', exact: true }).click();
    const editor = page.getByRole('dialog', { name: 'Add hall' });
    assert.equal(await editor.getByLabel('Hall name').inputValue(), 'Main hall');
    await editor.getByRole('button', { name: 'Save hall' }).click();
    if (attempt === 1) {
      await editor.waitFor({ state: 'detached' });
    } else {
      await editor
        .getByRole('alert')
        .filter({ hasText: 'CONFLICT: A matching record already exists or a related record is missing.' })
        .waitFor();
      await look(page, 'halls-duplicate');
      await editor.getByRole('button', { name: 'Close' }).click();
    }
  }
  const hallRow = hallsPanel.locator('.hall-row', { hasText: 'Main hall' });
  await hallRow.locator('.badge.active').waitFor();
  assert.equal(await hallsPanel.locator('.hall-row').count(), 1);
  const zone = (await callOk(harness, 'listHalls'))[0].time_zone;
  assert.equal(await hallRow.locator('.hall-zone').textContent(), zone);

  // Editing the hall keeps its zone.
  await hallRow.getByRole('button', { name: 'Edit' }).click();
  const hallEditor = page.getByRole('dialog', { name: 'Edit hall' });
  await hallEditor.getByLabel('Location').fill('Ground floor');
  await hallEditor.getByRole('button', { name: 'Save hall' }).click();
  await hallRow.getByText('Ground floor').waitFor();
  assert.equal((await callOk(harness, 'listHalls'))[0].time_zone, zone);
  await look(page, 'halls');

  // Subjects: adding empties the form; "Cancel" only while editing.
  await openSection(page, 'subjects');
  const editorPanel = page.locator('.subject-editor');
  await editorPanel.getByRole('heading', { name: 'Add subject' }).waitFor();
  assert.equal(await editorPanel.getByRole('button', { name: 'Cancel' }).count(), 0);
  await editorPanel.getByLabel('Subject name').fill('Mathematics');
  await editorPanel.getByLabel('Description').fill('Algebra and geometry');
  await editorPanel.getByRole('button', { name: 'Save subject' }).click();
  await page.getByRole('button', { name: 'Mathematics' }).waitFor();
  // The list shows the new subject as soon as it is read again; the form empties once the
  // save has also reloaded the layout's own lists.
  await until(async () => (await editorPanel.getByLabel('Subject name').inputValue()) === '', 'the form to empty');
  await toast(page, 'Saved successfully.').first().waitFor();
  // A second subject of the same name in other letters is refused and the form keeps it.
  await editorPanel.getByLabel('Subject name').fill('MATHEMATICS');
  await editorPanel.getByRole('button', { name: 'Save subject' }).click();
  await toast(page, 'A matching record already exists or a related record is missing.').waitFor();
  assert.equal(await editorPanel.getByLabel('Subject name').inputValue(), 'MATHEMATICS');
  await page.locator('.subject-record').getByRole('button', { name: 'Edit' }).click();
  await editorPanel.getByRole('heading', { name: 'Edit subject' }).waitFor();
  assert.equal(await editorPanel.getByLabel('Subject name').inputValue(), 'Mathematics');
  await editorPanel.getByLabel('Description').fill('Algebra, geometry and statistics');
  await editorPanel.getByRole('button', { name: 'Save subject' }).click();
  await editorPanel.getByRole('heading', { name: 'Add subject' }).waitFor();
  await page.locator('.subject-record', { hasText: 'Algebra, geometry and statistics' }).waitFor();
  await look(page, 'subjects');

  // A class with a teacher made inside the form, the main hall and Monday and Wednesday.
  await openSection(page, 'classes');
  const editor = await openClassEditor(page);
  await editor.getByLabel('Class name').fill('Grade 10 Mathematics');
  assert.equal(await editor.getByRole('button', { name: '+ Add teacher' }).count(), 0);
  await editor.getByLabel('Subject', { exact: true }).selectOption({ label: 'Mathematics' });
  await editor.getByRole('button', { name: '+ Add teacher' }).click();
  const teacherDialog = page.getByRole('dialog', { name: 'Add teacher' });
  await teacherDialog.getByText('Selected class subject will be assigned to this teacher.').waitFor();
  await teacherDialog.getByLabel('Full name').fill('Nimal Perera');
  await teacherDialog.getByLabel('Email').fill('nimal@example.lk');
  await teacherDialog.getByRole('textbox', { name: 'Phone' }).fill('0771234568');
  await teacherDialog.getByRole('button', { name: 'Save teacher' }).click();
  await teacherDialog.waitFor({ state: 'detached' });
  await until(
    async () => (await editor.getByLabel('Instructor').locator('option:checked').textContent()) === 'Nimal Perera',
    'the new teacher to be chosen',
  );

  await editor.getByRole('tab', { name: 'Schedule' }).click();
  await editor.getByLabel('Default hall').selectOption({ label: 'Main hall' });
  await editor.getByRole('checkbox', { name: 'Wednesday' }).check();
  await editor.getByRole('checkbox', { name: 'Monday' }).check();
  assert.deepEqual(await editor.locator('.schedule-row strong').allTextContents(), ['Monday', 'Wednesday']);
  assert.deepEqual(await editor.locator('.schedule-row-length').allTextContents(), ['60 minutes', '60 minutes']);
  await pickTime(editor, page, 'Wednesday Start', '14:00');
  await pickTime(editor, page, 'Wednesday End', '15:30');
  await editor.locator('.schedule-row', { hasText: 'Wednesday' }).getByText('90 minutes').waitFor();
  await look(page, 'class-editor-schedule');

  calls.length = 0;
  await editor.getByRole('button', { name: 'Add class', exact: true }).click();
  await saveForNow(page, ['Monthly fee', 'Description']);
  await editor.waitFor({ state: 'detached' });
  const [added] = sent(calls, 'addClass');
  const hallId = (await callOk(harness, 'listHalls'))[0].id;
  assert.equal(added.feeMinor, null);
  assert.equal((await callOk(harness, 'listClasses'))[0].time_zone, zone);
  assert.equal(Object.hasOwn(added, 'feeCurrency'), true, 'the institute currency is chosen from the start');
  assert.deepEqual(added.schedules, [
    { weekday: 1, startTime: '09:00', endTime: '10:00', hallId },
    { weekday: 3, startTime: '14:00', endTime: '15:30', hallId },
  ]);
  const block = page.locator('.class-detail', { hasText: 'Grade 10 Mathematics' });
  await block.locator('.schedule-chip').nth(1).waitFor();
  assert.deepEqual(await block.locator('.schedule-chip').allTextContents(), [
    'Monday 09:00–10:00Main hall',
    'Wednesday 14:00–15:30Main hall',
  ]);
  await block.getByText('Nimal Perera').waitFor();
  await block.getByText('Enrolled students (0)').waitFor();
  await look(page, 'classes');

  // The hall is in use now: deactivating it is refused in the tab's error line.
  await page.getByRole('button', { name: 'Halls', exact: true }).click();
  await hallRow.getByRole('button', { name: 'Deactivate' }).click();
  await hallsPanel
    .getByRole('alert')
    .filter({ hasText: 'HALL_IN_USE: Reassign or unassign this hall’s sessions first.' })
    .waitFor();
  await hallRow.locator('.badge.active').waitFor();
  assert.equal((await callOk(harness, 'listHalls'))[0].active, 1);
  assert.deepEqual(failures, []);
});

test('timetable rules, hall switching, an unreadable fee and a clash refused by the native side', async (t) => {
  const { harness, page, failures, calls } = await openInstitute(t, shared.browser, { seed: seedTeaching });
  await openSection(page, 'classes');
  await page.locator('.class-detail', { hasText: 'Class A' }).waitFor();
  const editor = await openClassEditor(page);
  await editor.getByLabel('Class name').fill('Class B');
  await editor.getByLabel('Subject', { exact: true }).selectOption({ label: 'Mathematics' });
  await editor.getByLabel('Instructor').selectOption({ label: 'Nimal Perera' });

  // Nothing ticked: the form shows the schedule with its own message and sends nothing.
  await editor.getByRole('button', { name: 'Add class', exact: true }).click();
  await editor.getByRole('alert').filter({ hasText: 'Select at least one day with an end time after its start time.' }).waitFor();
  assert.equal(await editor.getByRole('tab', { name: 'Schedule' }).getAttribute('aria-selected'), 'true');

  await editor.getByRole('checkbox', { name: 'Wednesday' }).check();
  await editor.getByRole('checkbox', { name: 'Monday' }).check();
  assert.deepEqual(await editor.locator('.schedule-row strong').allTextContents(), ['Monday', 'Wednesday']);
  const monday = editor.locator('.schedule-row', { hasText: 'Monday' });
  const wednesday = editor.locator('.schedule-row', { hasText: 'Wednesday' });
  const copy = editor.getByRole('button', { name: 'Copy first time to selected days' });

  // A start past the end empties the end; copying waits for a valid end.
  await pickTime(editor, page, 'Monday Start', '10:30');
  await monday.getByText('End must follow start').waitFor();
  assert.equal(await editor.getByRole('button', { name: 'Monday End' }).textContent(), 'Choose time');
  assert.equal(await copy.isDisabled(), true);
  await pickTime(editor, page, 'Monday End', '11:15');
  await monday.getByText('45 minutes').waitFor();
  assert.equal(await copy.isDisabled(), false);
  await copy.click();
  await wednesday.getByText('45 minutes').waitFor();
  assert.equal(await editor.getByRole('button', { name: 'Wednesday Start' }).textContent(), '10:30');

  // 23:58 to 23:59 is the last session of a day; a start of 23:59 cannot be chosen.
  await pickTime(editor, page, 'Wednesday Start', '23:58');
  await wednesday.getByText('End must follow start').waitFor();
  await editor.getByRole('button', { name: 'Wednesday End' }).click();
  let panel = page.getByRole('dialog', { name: 'Wednesday End' });
  assert.deepEqual(await enabledOptions(panel.getByLabel('Hours')), ['23']);
  assert.deepEqual(await enabledOptions(panel.getByLabel('Minutes')), ['59']);
  await panel.getByRole('button', { name: 'Done' }).click();
  await wednesday.getByText('1 minutes').waitFor();
  await editor.getByRole('button', { name: 'Wednesday Start' }).click();
  panel = page.getByRole('dialog', { name: 'Wednesday Start' });
  await panel.getByLabel('Hours').selectOption('23');
  assert.equal(await panel.getByLabel('Minutes').locator('option[value="59"]').isDisabled(), true);
  await page.keyboard.press('Escape');
  await panel.waitFor({ state: 'detached' });

  // Switching to online clears every hall; back to physical they stay unassigned.
  await editor.getByLabel('Default hall').selectOption({ label: 'Main hall' });
  const hallOf = (day) => editor.getByLabel(`${day} Hall`);
  assert.equal(await hallOf('Monday').locator('option:checked').textContent(), 'Main hall');
  await editor.getByLabel('Class type').selectOption('online');
  assert.equal(await editor.getByLabel('Monday Hall').count(), 0);
  await editor.getByLabel('Meeting link').waitFor();
  await editor.getByLabel('Class type').selectOption('physical');
  assert.equal(await hallOf('Monday').inputValue(), '');
  assert.equal(await hallOf('Wednesday').inputValue(), '');
  await look(page, 'class-editor-timetable');

  // Monday 09:30–10:30 in the main hall meets Class A's 09:00–10:00 there.
  await pickTime(editor, page, 'Monday Start', '09:30');
  await pickTime(editor, page, 'Monday End', '10:30');
  await hallOf('Monday').selectOption({ label: 'Main hall' });
  await hallOf('Wednesday').selectOption({ label: 'Main hall' });

  // Three decimals in rupees: only the generic line, nothing sent.
  await editor.getByRole('tab', { name: 'Fees & notes' }).click();
  assert.equal(await editor.getByLabel('Currency').inputValue(), 'LKR');
  await editor.getByLabel('Monthly fee').fill('2500.125');
  calls.length = 0;
  await editor.getByRole('button', { name: 'Add class', exact: true }).click();
  await saveForNow(page, ['Description']);
  await page.getByRole('dialog', { name: 'Add class' }).getByRole('alert').filter({ hasText: GENERIC }).waitFor();
  assert.deepEqual(sent(calls, 'addClass'), []);
  assert.equal(await page.locator('.toast-stack .toast').count(), 0);

  await editor.getByLabel('Monthly fee').fill('2500.50');
  await editor.getByRole('button', { name: 'Add class', exact: true }).click();
  await saveForNow(page, ['Description']);
  await toast(page, 'Main hall · day 1 · 09:00–10:00 · Class A').waitFor();
  assert.equal(sent(calls, 'addClass')[0].feeMinor, 250050);
  assert.equal(sent(calls, 'addClass')[0].feeCurrency, 'LKR');
  await editor.getByRole('alert').filter({ hasText: GENERIC }).first().waitFor();
  assert.equal(await editor.getByLabel('Monthly fee').inputValue(), '2500.50');
  assert.deepEqual(
    (await callOk(harness, 'listClasses')).map((row) => row.name),
    ['Class A'],
  );
  assert.deepEqual(failures, []);
});

test('enrol, withdraw and re-enrol a student in the class block and the subject details', async (t) => {
  const { harness, page, failures, calls } = await openInstitute(t, shared.browser, {
    seed: async (h) => {
      const seeded = await seedTeaching(h);
      await seedStudent(h, 'Amal Silva');
      await seedStudent(h, 'Bina Fernando', { active: false });
      return seeded;
    },
  });
  await openSection(page, 'classes');
  const block = page.locator('.class-detail', { hasText: 'Class A' });
  await block.getByText('Enrolled students (0)').waitFor();
  await block.getByText('Enrolled students (0)').click();
  assert.equal(await block.getByRole('navigation', { name: 'Pagination' }).count(), 0);

  const enrol = async () => {
    await page.getByRole('button', { name: 'Enrol student', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Enrol student' });
    const students = dialog.getByRole('listbox', { name: 'Student' });
    await students.getByRole('option', { name: 'Amal Silva' }).waitFor();
    assert.deepEqual(await students.getByRole('option').allTextContents(), ['Choose a student', 'Amal Silva']);
    await chooseStudent(dialog, 'Amal Silva');
    await dialog.getByLabel('Class', { exact: true }).selectOption({ label: 'Class A' });
    return dialog;
  };

  // Without a student the form is not sent: the picker's search field says so and takes the focus.
  await page.getByRole('button', { name: 'Enrol student', exact: true }).click();
  let dialog = page.getByRole('dialog', { name: 'Enrol student' });
  const students = dialog.getByRole('listbox', { name: 'Student' });
  await students.getByRole('option', { name: 'Choose a student' }).waitFor();
  assert.equal(await students.getAttribute('aria-required'), 'true');
  await dialog.getByLabel('Class', { exact: true }).selectOption({ label: 'Class A' });
  calls.length = 0;
  await dialog.getByRole('button', { name: 'Enrol', exact: true }).click();
  const search = dialog.getByRole('searchbox', { name: 'Search' });
  await until(async () => (await students.getAttribute('aria-invalid')) === 'true', 'the missing student to be marked');
  assert.equal(await search.evaluate((field) => field === document.activeElement), true);
  assert.equal(await search.evaluate((field) => field.validationMessage), 'Choose a student');
  assert.deepEqual(sent(calls, 'enroll'), []);
  await look(page, 'enrol-dialog-refused');
  await dialog.getByRole('button', { name: 'Close' }).click();
  await dialog.waitFor({ state: 'detached' });

  dialog = await enrol();
  assert.equal(await students.getAttribute('aria-invalid'), null);
  await look(page, 'enrol-dialog');
  await dialog.getByRole('button', { name: 'Enrol', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  await block.getByText('Enrolled students (1)').waitFor();
  await block.locator('.enrolment-row', { hasText: 'Amal Silva' }).waitFor();
  await block.getByRole('navigation', { name: 'Pagination' }).waitFor();

  const roster = async (count, names) => {
    await openSection(page, 'subjects');
    await page.getByRole('button', { name: 'Mathematics' }).click();
    const details = page.getByRole('dialog', { name: 'Mathematics' });
    await details.getByRole('heading', { name: 'Classes (1)' }).waitFor();
    const classBlock = details.locator('.subject-class', { hasText: 'Class A' });
    await classBlock.getByText('Nimal Perera').waitFor();
    await classBlock.getByText(`Enrolled students (${count})`).click();
    assert.deepEqual(await classBlock.locator('.roster-list strong').allTextContents(), names);
    await look(page, `subject-details-${count}`);
    await details.getByRole('button', { name: 'Close' }).click();
    await details.waitFor({ state: 'detached' });
    await openSection(page, 'classes');
  };
  await roster(1, ['Amal Silva']);

  await block.getByText('Enrolled students (1)').click();
  await block.locator('.enrolment-row', { hasText: 'Amal Silva' }).getByRole('button', { name: 'Withdraw' }).click();
  await block.getByText('Enrolled students (0)').waitFor();
  await roster(0, []);
  const ended = (await callOk(harness, 'listEnrollments'))[0];
  assert.equal(ended.active, 0);
  assert.notEqual(ended.ended_at, null);

  dialog = await enrol();
  await dialog.getByRole('button', { name: 'Enrol', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  await block.getByText('Enrolled students (1)').waitFor();
  const again = await callOk(harness, 'listEnrollments');
  assert.equal(again.length, 1, 'enrolling again reactivates the same row');
  assert.equal(again[0].active, 1);
  assert.equal(again[0].ended_at, null);
  await roster(1, ['Amal Silva']);
  assert.deepEqual(failures, []);
});

test('the enrolment dialog adds a student and a short-form class of its own and enrols one in the other', async (t) => {
  const { harness, page, failures, calls } = await openInstitute(t, shared.browser, { seed: seedTeaching });
  await openSection(page, 'classes');
  await page.locator('.class-detail', { hasText: 'Class A' }).waitFor();
  await page.getByRole('button', { name: 'Enrol student', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Enrol student' });

  await dialog.getByRole('button', { name: '+ Add student' }).click();
  const studentForm = page.getByRole('dialog', { name: 'Add student' });
  await studentForm.getByLabel('Full name').fill('Chamari Dias');
  await studentForm.getByRole('button', { name: 'Save', exact: true }).click();
  await studentForm.waitFor({ state: 'detached' });
  await dialog
    .getByRole('listbox', { name: 'Student' })
    .getByRole('option', { name: 'Chamari Dias', selected: true })
    .waitFor();

  await dialog.getByRole('button', { name: '+ Add class' }).click();
  const classForm = page.getByRole('dialog', { name: 'Add class' });
  const saveClass = classForm.getByRole('button', { name: 'Save class' });
  await classForm.getByLabel('Class name').fill('Evening revision');
  await classForm.getByLabel('Subject', { exact: true }).selectOption({ label: 'Mathematics' });
  await classForm.getByLabel('Instructor').selectOption({ label: 'Nimal Perera' });
  assert.equal(await saveClass.isDisabled(), true, 'no day ticked yet');
  await classForm.getByRole('checkbox', { name: 'Friday' }).check();
  await pickTime(classForm, page, 'Friday Start', '18:00');
  await pickTime(classForm, page, 'Friday End', '19:30');
  await classForm.getByLabel('Friday Hall').selectOption({ label: 'Main hall' });
  await look(page, 'short-class-form');
  calls.length = 0;
  await saveClass.click();
  await classForm.waitFor({ state: 'detached' });
  const [added] = sent(calls, 'addClass');
  assert.equal(Object.hasOwn(added, 'feeMinor') || Object.hasOwn(added, 'feeCurrency'), false);
  assert.equal(added.timeZone, 'Asia/Colombo');
  assert.deepEqual(added.schedules, [
    { weekday: 5, startTime: '18:00', endTime: '19:30', hallId: (await callOk(harness, 'listHalls'))[0].id },
  ]);
  await until(
    async () => (await dialog.getByLabel('Class', { exact: true }).locator('option:checked').textContent()) === 'Evening revision',
    'the new class to be chosen',
  );
  await dialog.getByRole('button', { name: 'Enrol', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  const block = page.locator('.class-detail', { hasText: 'Evening revision' });
  await block.getByText('Enrolled students (1)').click();
  await block.locator('.enrolment-row', { hasText: 'Chamari Dias' }).waitFor();
  assert.deepEqual(failures, []);
});

test('a subject roster pages its students only when they do not fit', async (t) => {
  const { page, failures } = await openInstitute(t, shared.browser, {
    seed: async (h) => {
      const seeded = await seedTeaching(h);
      const second = await seedClass(h, {
        name: 'Class B',
        subjectId: seeded.subject.id,
        instructorId: seeded.teacher.id,
        schedules: [{ weekday: 2, startTime: '09:00', endTime: '10:00', hallId: null }],
      });
      for (let n = 1; n <= 6; n += 1) {
        const student = await seedStudent(h, `Student ${n}`);
        if (n <= 5) await callOk(h, 'enroll', { studentId: student.id, classId: seeded.lesson.id });
        await callOk(h, 'enroll', { studentId: student.id, classId: second.id });
      }
    },
  });
  await openSection(page, 'subjects');
  await page.getByRole('button', { name: 'Mathematics' }).click();
  const details = page.getByRole('dialog', { name: 'Mathematics' });
  await details.getByRole('heading', { name: 'Classes (2)' }).waitFor();
  const classA = details.locator('.subject-class', { hasText: 'Class A' });
  const classB = details.locator('.subject-class', { hasText: 'Class B' });
  await classA.getByText('Enrolled students (5)').click();
  await classB.getByText('Enrolled students (6)').click();
  assert.equal(await classA.locator('.roster-list li').count(), 5);
  assert.equal(await classA.getByRole('navigation', { name: 'Pagination' }).count(), 0);
  assert.equal(await classB.locator('.roster-list li').count(), 5);
  await classB.getByRole('navigation', { name: 'Pagination' }).getByRole('button', { name: 'Next' }).click();
  assert.deepEqual(await classB.locator('.roster-list strong').allTextContents(), ['Student 6']);
  await look(page, 'subject-details-paged');
  assert.deepEqual(failures, []);
});

async function seedPolicyClasses(harness) {
  const seeded = await seedTeaching(harness);
  const gone = await seedTeacher(harness, 'Kumari Jayasena', [seeded.subject.id]);
  await seedClass(harness, {
    name: 'Class C',
    subjectId: seeded.subject.id,
    instructorId: gone.id,
    schedules: [{ weekday: 2, startTime: '15:00', endTime: '16:00', hallId: null }],
    feeMinor: 300000,
    feeCurrency: 'LKR',
  });
  await callOk(harness, 'setTeacherActive', { id: gone.id, active: false });
  return seeded;
}

test('attendance policy panels for the owner, the established-fee note and the inactive-instructor warning', async (t) => {
  const { page, failures } = await openInstitute(t, shared.browser, { seed: seedPolicyClasses });
  await openSection(page, 'classes');
  const classA = page.locator('.class-detail', { hasText: 'Class A' });
  const classC = page.locator('.class-detail', { hasText: 'Class C' });
  await classC.getByText('Instructor is inactive. Reassign this class.').waitFor();
  await classC.getByText('Complete the class setup and assign an active instructor before enabling attendance.').waitFor();
  assert.equal(await classC.getByRole('button', { name: 'Enable attendance' }).isDisabled(), true);
  assert.equal(
    await classC.getByRole('button', { name: 'Enable attendance' }).getAttribute('title'),
    'Complete setup for this existing class.',
  );
  assert.equal(await classC.locator('.schedule-chip-place').textContent(), 'Unassigned — room conflicts cannot be checked');

  // Both windows at zero are refused by the native side.
  await classA.getByText('Advanced settings').click();
  await classA.getByLabel('Minutes before class start').fill('0');
  await classA.getByLabel('Minutes after class start').fill('0');
  await classA.getByRole('button', { name: 'Save attendance settings' }).click();
  await toast(page, 'Use offsets from 0 to 1440 minutes and a nonempty window.').waitFor();
  await classA.getByRole('status').filter({ hasText: 'Disabled' }).waitFor();

  await classA.getByRole('button', { name: 'Enable attendance' }).click();
  await classA.getByRole('status').filter({ hasText: 'Enabled' }).waitFor();
  await classA.getByRole('button', { name: 'Turn attendance off now' }).waitFor();
  await look(page, 'classes-attendance-policy');
  await classA.getByRole('button', { name: 'Turn attendance off now' }).click();
  await classA.getByRole('status').filter({ hasText: 'Disabled' }).waitFor();

  // An edited class with a fee shows the note and its fee in its currency.
  await classC.getByRole('button', { name: 'Edit' }).click();
  const editor = page.getByRole('dialog', { name: 'Edit class' });
  await editor.getByRole('tab', { name: 'Fees & notes' }).click();
  await editor.getByText('Changes to an established class fee take effect next month.').waitFor();
  assert.equal(await editor.getByLabel('Monthly fee').inputValue(), '3000.00');
  assert.equal(await editor.getByRole('button', { name: 'Save class' }).count(), 1);
  await editor.getByRole('button', { name: 'Close' }).first().click();
  await editor.waitFor({ state: 'detached' });
  assert.deepEqual(failures, []);
});

test('staff see the classes without attendance policy panels', async (t) => {
  const { page, failures } = await openInstitute(t, shared.browser, { seed: seedPolicyClasses, staff: true });
  await openSection(page, 'classes');
  await page.locator('.class-detail', { hasText: 'Class C' }).waitFor();
  await page.locator('.class-detail', { hasText: 'Class A' }).waitFor();
  assert.equal(await page.locator('.class-attendance-policy').count(), 0);
  assert.equal(await page.getByRole('button', { name: 'Enable attendance' }).count(), 0);
  await look(page, 'classes-staff');
  assert.deepEqual(failures, []);
});

async function lookAtEveryScreen(page, suffix, { all = true } = {}) {
  await openSection(page, 'subjects');
  await page.locator('.subject-record').first().waitFor();
  await look(page, `subjects-${suffix}`);
  if (all) {
    await page.locator('.subject-link').first().click();
    await page.locator('dialog.subject-details .subject-class').waitFor();
    await page.locator('dialog.subject-details .subject-roster summary').click();
    await look(page, `subject-details-${suffix}`);
    await page.keyboard.press('Escape');
    await page.locator('dialog.subject-details').waitFor({ state: 'detached' });
  }

  await openSection(page, 'classes');
  const block = page.locator('.class-detail').first();
  await block.waitFor();
  await block.locator('.class-enrollments summary').click();
  await block.locator('.attendance-advanced summary').click();
  await look(page, `classes-${suffix}`);
  await block.locator('.class-detail-heading .text-button').click();
  const editor = page.locator('dialog.class-editor-dialog');
  await editor.waitFor();
  if (all) await look(page, `class-editor-details-${suffix}`);
  await editor.getByRole('tab').nth(1).click();
  await editor.locator('.schedule-editor').waitFor();
  await look(page, `class-editor-timetable-${suffix}`);
  if (all) {
    await editor.getByRole('tab').nth(2).click();
    await look(page, `class-editor-fees-${suffix}`);
  }
  await page.keyboard.press('Escape');
  await editor.waitFor({ state: 'detached' });

  await page.locator('.section-tabs button').nth(1).click();
  await page.locator('.hall-row').first().waitFor();
  await look(page, `halls-${suffix}`);
  if (!all) return;
  await page.locator('.halls-panel .table-heading button.primary').click();
  await page.locator('dialog.hall-editor-dialog').waitFor();
  await look(page, `hall-editor-${suffix}`);
  await page.keyboard.press('Escape');
  await page.locator('dialog.hall-editor-dialog').waitFor({ state: 'detached' });
  await page.locator('.section-tabs button').nth(0).click();
  await page.locator('.workspace-toolbar button.secondary').click();
  await page.locator('dialog.enrol-dialog').waitFor();
  await look(page, `enrol-dialog-${suffix}`);
  await page.keyboard.press('Escape');
  await page.locator('dialog.enrol-dialog').waitFor({ state: 'detached' });
}

test('every teaching screen in Sinhala, Tamil, at 880 px and in the dark theme', async (t) => {
  const { harness, page, failures } = await openInstitute(t, shared.browser, {
    seed: async (h) => {
      const seeded = await seedTeaching(h);
      const student = await seedStudent(h, 'Amal Silva');
      await callOk(h, 'enroll', { studentId: student.id, classId: seeded.lesson.id });
      return seeded;
    },
  });
  for (const language of ['si', 'ta']) {
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await lookAtEveryScreen(page, language);
  }
  await switchLanguage(harness, page, 'en');
  await page.setViewportSize({ width: 880, height: 760 });
  await page.locator('.app-shell').waitFor();
  await lookAtEveryScreen(page, '880', { all: false });
  await storeForNextLoad(page, { 'institute.appearance': 'dark' });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.reload();
  await page.locator('.app-shell').waitFor();
  await lookAtEveryScreen(page, 'dark', { all: false });
  assert.deepEqual(failures, []);
});
