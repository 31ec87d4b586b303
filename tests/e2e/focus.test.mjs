// Where the keyboard focus goes when a screen or dialog goes away, driven as a keyboard user
// would: refused PINs, unlocking, the workspace guide closed with Escape, and a form whose save
// fails. The focus never falls back to the page itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser } from './harness.mjs';
import { newPage, openWorkspace, ownerStart, seedOwner, setPin, sharedBrowser } from './session.mjs';
import { shot } from './look.mjs';

const shared = sharedBrowser();

const PIN = '246810';

/** What has the focus: its accessible label or text, or "the page" for the body. */
function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (element === null || element === document.body) return 'the page';
    return element.getAttribute('aria-label') ?? element.textContent.trim();
  });
}

function answered(page, method) {
  return page.waitForResponse(
    (response) => response.url().endsWith('/__command/institute_call') && response.request().postDataJSON().method === method,
  );
}

/** An owner with a PIN, in the open workspace of a fresh page. */
async function openWithPin(t) {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  await setPin(harness, PIN);
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  return { page, failures };
}

test('locked from the Lock button and unlocked from the keyboard, the focus is back on the Lock button', async (t) => {
  const { page, failures } = await openWithPin(t);
  await page.getByRole('button', { name: 'Lock workspace' }).focus();
  await page.keyboard.press('Enter');
  await page.getByLabel('Security PIN').waitFor();
  assert.equal(await focused(page), 'Security PIN');
  await page.keyboard.type(PIN);
  await page.keyboard.press('Enter');
  await page.locator('.app-shell').waitFor();
  assert.equal(await focused(page), 'Lock workspace');
  assert.deepEqual(failures, []);
});

test('after each of twelve refused PINs the focus is back in the PIN field', async (t) => {
  const { page, failures } = await openWithPin(t);
  const field = page.getByLabel('Security PIN');
  const idle = page.locator('form.unlock-form[aria-busy="false"]');
  await page.getByRole('button', { name: 'Lock workspace' }).click();
  await field.waitFor();
  for (let attempt = 1; attempt <= 12; attempt += 1) {
    const refused = answered(page, 'unlockWorkspace');
    if (attempt % 2 === 1) {
      // Typed and sent with Enter.
      await page.keyboard.type('999999');
      await page.keyboard.press('Enter');
    } else {
      // Tapped on the keypad and sent with the arrow button.
      for (const digit of '999999') await page.locator('.keypad').getByRole('button', { name: digit, exact: true }).click();
      await page.getByRole('button', { name: 'Unlock workspace' }).click();
    }
    await refused;
    await idle.waitFor();
    await page.getByRole('alert').waitFor();
    assert.equal(await field.inputValue(), '');
    assert.equal(await focused(page), 'Security PIN', `after refused attempt ${attempt}`);
  }
  await shot(page, 'focus-pin-refused-en');
  assert.deepEqual(failures, []);
});

test('closing the workspace guide with Escape gives the focus back to what opened it, or to the section shown', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  const guided = await launchBrowser({ guide: true });
  t.after(() => guided.close());
  const { page, failures } = await newPage(guided);
  t.after(() => page.close());

  // Opened by itself on the first visit: the focus lands on the section shown.
  await page.goto(harness.url);
  const guide = page.locator('dialog.workspace-guide');
  await guide.getByText('Step 1 / 7').waitFor();
  await guide.getByRole('button', { name: 'Next' }).click();
  await page.locator('main[data-workspace="teachers"]').waitFor();
  await page.keyboard.press('Escape');
  await guide.waitFor({ state: 'detached' });
  assert.equal(await focused(page), 'Teachers');

  // Replayed from the settings: the focus returns to the replay button.
  await page.locator('.sidebar [data-page="settings"]').click();
  await page.getByRole('navigation', { name: 'OWNER SETTINGS' }).getByRole('button', { name: /Getting started/ }).click();
  const replay = page.getByRole('button', { name: 'Replay workspace guide' });
  await replay.click();
  await guide.getByText('Step 1 / 7').waitFor();
  await page.keyboard.press('Escape');
  await guide.waitFor({ state: 'detached' });
  assert.equal(await focused(page), 'Replay workspace guide');
  assert.deepEqual(failures, []);
});

test('a form whose save fails keeps the focus where the user sent it from', async (t) => {
  const { harness, page, failures } = await ownerStart(t, shared.browser);
  await openWorkspace(page, harness);
  await page.locator('.sidebar [data-page="profile"]').click();
  const current = page.getByLabel('Current password');
  await current.fill('not the password');
  await page.getByLabel('New password', { exact: true }).fill('another pass 1');
  await page.getByLabel('Confirm new password').fill('another pass 1');

  // Enter in a field: the refusal leaves the focus in that field.
  let refused = answered(page, 'changePassword');
  await current.press('Enter');
  await refused;
  await page.locator('.toast[role="alert"]').waitFor();
  await page.waitForFunction(() => !document.querySelector('form[aria-busy="true"]'));
  assert.equal(await focused(page), 'Current password');
  // The button: the refusal leaves the focus on the button.
  refused = answered(page, 'changePassword');
  await page.getByRole('button', { name: 'Update password' }).click();
  await refused;
  await page.waitForFunction(() => !document.querySelector('form[aria-busy="true"]'));
  assert.equal(await focused(page), 'Update password');
  assert.equal(await current.inputValue(), 'not the password');
  assert.deepEqual(failures, []);
});

test('dialogs start on their first field, each step keeps the focus, and Tab goes round inside', async (t) => {
  const { harness, page, failures } = await ownerStart(t, shared.browser);
  await openWorkspace(page, harness);
  const within = () => page.evaluate(() => document.activeElement?.closest('dialog')?.getAttribute('aria-label') ?? null);

  // A record dialog: its first field, not the close cross.
  await page.locator('.sidebar [data-page="students"]').click();
  await page.getByRole('button', { name: '+ Add student' }).click();
  const editor = page.getByRole('dialog', { name: 'Add student' });
  await editor.waitFor();
  assert.equal(await focused(page), 'Full name');
  await page.keyboard.type('Nimal Fernando');
  await page.keyboard.press('Enter');

  // The question about optional details: on its answer, and Tab never leaves it.
  const question = page.getByRole('dialog', { name: 'Save without optional details?' });
  await question.waitFor();
  assert.equal(await focused(page), 'Save for now');
  const round = [];
  for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    round.push(`${await focused(page)} in ${await within()}`);
  }
  const asked = 'in Save without optional details?';
  assert.deepEqual(round, [`Keep editing ${asked}`, `Save for now ${asked}`, `Keep editing ${asked}`, `Save for now ${asked}`]);
  await shot(page, 'focus-optional-question');
  // Kept editing: back in the field Enter was pressed in.
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await question.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.activeElement?.getAttribute('name') === 'name');

  // The form's sections by Enter on "Next": on the last one that button is gone, and the focus
  // goes to the start of what is shown, not to the page.
  await editor.getByRole('button', { name: /^Next: / }).focus();
  await page.keyboard.press('Enter');
  await editor.getByText('2 / 3').waitFor();
  assert.match(await focused(page), /^Next: /);
  await page.keyboard.press('Enter');
  await editor.getByText('3 / 3').waitFor();
  // With no class to enrol in, the section has no control: the selected tab has the focus.
  assert.deepEqual([await focused(page), await within()], ['Classes', 'Add student']);
  assert.deepEqual(failures, []);
});
