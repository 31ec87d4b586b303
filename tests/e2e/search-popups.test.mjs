// Escape in the search box of a popup closes the popup, whether the box holds text or not,
// driven through the page against the harness and the real core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser, until } from './harness.mjs';
import { newPage, openWorkspace, seedOwner } from './session.mjs';

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
  await seedOwner(harness);
  await harness.call('addStudent', { name: 'Asha Silva', classIds: [] });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const POPUPS = [
  { keys: 'Control+k', name: 'Search students', box: 'Search students', typed: 'Asha' },
  { keys: 'Control+k', name: 'Search students', box: 'Search students', typed: '' },
  { keys: 'Control+/', name: 'Keyboard shortcuts', box: 'Search shortcuts', typed: 'payment' },
  { keys: 'Control+/', name: 'Keyboard shortcuts', box: 'Search shortcuts', typed: '' },
];

test('Escape in the search box of a popup closes the popup, typed or empty', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  for (const { keys, name, box, typed } of POPUPS) {
    const what = `${name} with "${typed}"`;
    await page.keyboard.press(keys);
    const popup = page.getByRole('dialog', { name });
    const field = popup.getByRole('searchbox', { name: box });
    await until(() => field.evaluate((input) => input === document.activeElement), `${name}'s search box has the focus`);
    if (typed !== '') await field.pressSequentially(typed);
    await field.press('Escape');
    await popup.waitFor({ state: 'detached' });
    assert.equal(await page.locator('dialog[open]').count(), 0, what);
  }
  assert.deepEqual(failures, []);
});
