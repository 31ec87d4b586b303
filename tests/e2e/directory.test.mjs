import { test } from 'node:test';
import assert from 'node:assert/strict';
import { artifact, until } from './harness.mjs';
import { callOk, openWorkspace, ownerStart, recordCalls, sharedBrowser } from './session.mjs';

const shared = sharedBrowser();

async function openStudents(t, { storage = {}, clock = false } = {}) {
  const { harness, page, failures } = await ownerStart(t, shared.browser);
  await page.addInitScript((values) => {
    for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
  }, storage);
  const calls = recordCalls(page);
  if (clock) await page.clock.install();
  await openWorkspace(page, harness);
  return { harness, page, failures, calls };
}

const queries = (calls) => calls.filter((c) => c.method === 'queryDirectory').map((c) => c.input);

function bar(page) {
  return page.getByRole('navigation', { name: 'Pagination' });
}


async function waitForRange(page, text) {
  await bar(page).locator('.pagination-range', { hasText: text }).waitFor();
  assert.equal(await bar(page).locator('.pagination-range').textContent(), text);
}

test('an empty directory, stored page sizes and one query per burst of typing', async (t) => {
  const { page, failures, calls } = await openStudents(t, {
    storage: { 'institute.pageSize.students': '7', 'institute.pageSize.teachers': '4' },
    clock: true,
  });
  await page.locator('[data-page="students"]').click();
  await page.locator('.student-directory').waitFor();
  await until(() => queries(calls).length > 0);
  await page.getByRole('cell', { name: 'No records available.' }).waitFor();
  await waitForRange(page, '0–0 / 0');
  assert.equal(await bar(page).getByRole('combobox').inputValue(), '5');
  assert.equal(await bar(page).getByRole('button', { name: 'Previous' }).isDisabled(), true);
  assert.equal(await bar(page).getByRole('button', { name: 'Next' }).isDisabled(), true);
  assert.equal(await bar(page).locator('.pagination-pages').textContent(), '/ 1');
  assert.deepEqual(queries(calls), [{ entity: 'students', page: 1, pageSize: 5, search: '', status: 'active' }]);

  // With the page's clock held, typing queries once, 150 ms after the last key.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  calls.length = 0;
  await page.getByRole('searchbox', { name: 'Search' }).pressSequentially('abc');
  await page.clock.runFor(149);
  assert.deepEqual(queries(calls), []);
  await page.clock.runFor(1);
  await until(() => queries(calls).length > 0);
  assert.deepEqual(queries(calls), [{ entity: 'students', page: 1, pageSize: 5, search: 'abc', status: 'active' }]);

  calls.length = 0;
  await page.getByLabel('Status').selectOption('all');
  await page.clock.runFor(150);
  await until(() => queries(calls).length > 0);
  assert.deepEqual(queries(calls), [{ entity: 'students', page: 1, pageSize: 5, search: 'abc', status: 'all' }]);
  await page.clock.resume();

  // A search longer than the native limit shows the native text with its code.
  await page.getByRole('searchbox', { name: 'Search' }).fill('x'.repeat(121));
  await page.getByRole('alert').filter({ hasText: 'VALIDATION: Search must be at most 120 characters.' }).waitFor();

  // The teachers keep their stored size of 4, which is also their default.
  calls.length = 0;
  await page.locator('[data-page="teachers"]').click();
  await page.locator('.teacher-directory').waitFor();
  await until(() => queries(calls).length > 0);
  await waitForRange(page, '0–0 / 0');
  assert.equal(await bar(page).getByRole('combobox').inputValue(), '4');
  assert.equal(queries(calls)[0].pageSize, 4);
  assert.equal(queries(calls)[0].search, '', 'a directory forgets its search when the section is left');
  assert.deepEqual(failures, []);
});

test('eleven students paged by five and searched', async (t) => {
  const { harness, page, failures, calls } = await openStudents(t);
  const probe = await callOk(harness, 'addStudent', { name: 'Probe Student' });
  await callOk(harness, 'setStudentActive', { id: probe.id, active: false });
  for (let n = 1; n <= 11; n += 1) {
    await callOk(harness, 'addStudent', { name: `Student ${String(n).padStart(2, '0')}` });
  }

  await page.locator('[data-page="students"]').click();
  await page.locator('.student-directory').waitFor();
  await waitForRange(page, '1–5 / 11');
  assert.equal(await bar(page).locator('.pagination-pages').textContent(), '/ 3');
  // The bar shows a chosen page at once; its rows follow with the answer.
  const rows = async (expected) => {
    await page.waitForFunction(
      (want) =>
        JSON.stringify([...document.querySelectorAll('.student-directory tbody td:first-child .person-name')].map((c) => c.textContent)) ===
        JSON.stringify(want),
      expected,
    );
  };
  await rows(['Student 01', 'Student 02', 'Student 03', 'Student 04', 'Student 05']);

  await bar(page).getByRole('button', { name: 'Next' }).click();
  await waitForRange(page, '6–10 / 11');
  await rows(['Student 06', 'Student 07', 'Student 08', 'Student 09', 'Student 10']);
  await bar(page).getByRole('button', { name: 'Next' }).click();
  await waitForRange(page, '11–11 / 11');
  await rows(['Student 11']);
  assert.equal(await bar(page).getByRole('button', { name: 'Next' }).isDisabled(), true);
  assert.equal(await bar(page).getByRole('spinbutton').inputValue(), '3');

  // A typed page beyond the end is held to the last page.
  await bar(page).getByRole('spinbutton').fill('9');
  await bar(page).getByRole('spinbutton').press('Enter');
  await waitForRange(page, '11–11 / 11');

  // Searching goes back to page 1 with the matches only.
  await page.getByRole('searchbox', { name: 'Search' }).fill('student 1');
  await waitForRange(page, '1–2 / 2');
  await rows(['Student 10', 'Student 11']);
  assert.equal(queries(calls).at(-1).page, 1);

  // A bigger page size is remembered on this computer.
  await page.getByRole('searchbox', { name: 'Search' }).fill('');
  await bar(page).getByRole('combobox').selectOption('20');
  await waitForRange(page, '1–11 / 11');
  assert.equal(await page.evaluate(() => localStorage.getItem('institute.pageSize.students')), '20');

  // The inactive student shows only under "Inactive" or "All".
  await page.getByLabel('Status').selectOption('all');
  await waitForRange(page, '1–12 / 12');
  await page.getByLabel('Status').selectOption('inactive');
  await waitForRange(page, '1–1 / 1');
  await rows(['Probe Student']);
  assert.equal(await page.locator('.student-directory tbody .badge.inactive').textContent(), 'Inactive');
  await page.screenshot({ path: artifact('directory.png') });
  assert.deepEqual(failures, []);
});
