// The computer's zone under one name: with the institute zone left to the computer, the browser
// calls a computer in UTC "UTC" where the zone files say "Etc/UTC"; halls, online classes and
// physical classes made through the page all end up stored under the same name, and an online
// class edited into a physical one in a hall keeps its zone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callOk, sharedBrowser } from './session.mjs';
import { lookAtScreen as look, openInstitute, openSection, seedHall, seedSubject, seedTeacher, sent } from './teaching-support.mjs';

const shared = sharedBrowser();

async function seedSystemZone(harness) {
  const settings = await callOk(harness, 'getSettings');
  assert.equal(settings.timeZone, 'system');
  const subject = await seedSubject(harness);
  await seedTeacher(harness, 'Nimal Perera', [subject.id]);
  return { hall: await seedHall(harness) };
}

async function storedClass(harness, name) {
  return (await callOk(harness, 'listClasses')).find((row) => row.name === name);
}

test('an online class and a physical class made on a computer in its own zone share the hall\'s zone name, and an edit keeps it', async (t) => {
  const { harness, page, failures, calls, seeded } = await openInstitute(t, shared.browser, { seed: seedSystemZone });
  const hallZone = seeded.hall.time_zone;
  const browserZone = await page.evaluate(() => new Intl.DateTimeFormat().resolvedOptions().timeZone);
  t.diagnostic(`hall zone ${hallZone}, browser zone ${browserZone}`);

  await openSection(page, 'classes');
  await page.getByRole('button', { name: '+ Add class', exact: true }).click();
  let editor = page.getByRole('dialog', { name: 'Add class' });
  await editor.getByLabel('Class name').fill('Evening Revision');
  await editor.getByLabel('Subject', { exact: true }).selectOption({ label: 'Mathematics' });
  await editor.getByLabel('Instructor').selectOption({ label: 'Nimal Perera' });
  await editor.getByRole('tab', { name: 'Schedule' }).click();
  await editor.getByLabel('Class type').selectOption('online');
  await editor.getByLabel('Meeting link').fill('https://meet.example.com/revision');
  await editor.getByRole('checkbox', { name: 'Tuesday' }).check();
  await editor.getByRole('button', { name: 'Add class', exact: true }).click();
  const question = page.getByRole('dialog', { name: 'Save without optional details?' });
  await question.getByRole('button', { name: 'Save for now' }).click();
  await editor.waitFor({ state: 'detached' });
  const online = await storedClass(harness, 'Evening Revision');
  assert.equal(online.class_type, 'online');
  assert.equal(online.time_zone, hallZone, 'the online class is stored under the hall\'s zone name');

  // Made physical in the main hall: the hall takes it, and its zone is the one it had.
  const block = page.locator('.class-detail', { hasText: 'Evening Revision' });
  await block.getByRole('button', { name: 'Edit' }).click();
  editor = page.getByRole('dialog', { name: 'Edit class' });
  await editor.getByRole('tab', { name: 'Schedule' }).click();
  await editor.getByLabel('Class type').selectOption('physical');
  await editor.getByLabel('Default hall').selectOption({ label: 'Main hall' });
  calls.length = 0;
  await editor.getByRole('button', { name: 'Save class' }).click();
  await question.getByRole('button', { name: 'Save for now' }).click();
  await editor.waitFor({ state: 'detached' });
  assert.equal(sent(calls, 'updateClass')[0].timeZone, online.time_zone, 'an edited class sends its own zone');
  const physical = await storedClass(harness, 'Evening Revision');
  assert.equal(physical.class_type, 'physical');
  assert.equal(physical.time_zone, online.time_zone);
  await block.getByText('Main hall').first().waitFor();
  await look(page, 'class-zones-physical');
  assert.deepEqual(failures, []);
});
