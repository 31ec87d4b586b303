// The locked workspace, driven as a user would: the PIN keypad, wrong PINs and the cool-down
// (time moved by restarting the harness at a later fixed time), the owner's PIN reset, staff
// sent to the owner, and locking from the header with or without a PIN.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fontsDrawn, harnessPath, startHarness, storeForNextLoad } from './harness.mjs';
import { OWNER, callOk, newPage, restartAsStaff, seedOwner, setPin, sharedBrowser } from './session.mjs';
import { look, shot as shotOnly } from './look.mjs';
import { useDeviceLanguage } from './access-support.mjs';
import { ACCESS_LENGTHS, FIT_HELPERS, LOCK_FAULTS } from '../window/fit.mjs';

const shared = sharedBrowser();

const PIN = '246810';
// The error colours of notices are the theme's own (#ef4444 on #fef2f2), below the contrast
// that axe asks of small text; screens that show an error are checked without that one rule.
const WITH_ERROR = { allow: ['color-contrast'] };

// Every harness a test starts is stopped by the end of the file, whichever way its test ended: one
// left running keeps a port, a data folder and this file's process alive.
after(() => {
  let running = '';
  try {
    running = execFileSync('pgrep', ['-a', '-P', String(process.pid), '-f', harnessPath], { encoding: 'utf8' });
  } catch (error) {
    if (error.status !== 1) throw error;
  }
  assert.equal(running, '', 'harnesses still running after the tests');
});

async function typePin(page, pin) {
  for (const digit of pin) await page.locator('.keypad').getByRole('button', { name: digit, exact: true }).click();
}

/**
 * A fresh institute whose owner has a PIN and whose workspace is locked, and a page loaded on it;
 * the harness is stopped when the test ends (stopping it again is harmless).
 */
async function openLocked(t, harnessOptions) {
  const harness = await startHarness(harnessOptions);
  t.after(() => harness.stop());
  await seedOwner(harness);
  await setPin(harness, PIN);
  await callOk(harness, 'lockWorkspace', null);
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  return { harness, page, failures };
}

test('the lock screen keeps digits only, six at most; five wrong PINs start a cool-down that refuses even the right PIN until it ends', async (t) => {
  const start = '2026-03-02T09:00:00+00:00';
  let { harness, page, failures } = await openLocked(t, { fixedTime: start });
  const field = page.getByLabel('Security PIN');
  await field.waitFor();
  await page.getByRole('heading', { name: `Welcome back, ${OWNER.name}` }).waitFor();
  assert.equal(await field.evaluate((input) => input === document.activeElement), true);
  await look(page, 'access-lock-en');
  for (const language of ['si', 'ta']) {
    await useDeviceLanguage(page, language);
    await page.locator('.workspace-access-screen.access-locked').waitFor();
    await shotOnly(page, `access-lock-${language}`);
  }
  await useDeviceLanguage(page, 'en');

  await field.pressSequentially('1a2-b3');
  assert.equal(await field.inputValue(), '123');
  await typePin(page, '456');
  assert.equal(await field.inputValue(), '123456');
  assert.equal(await page.getByRole('button', { name: '7', exact: true }).isDisabled(), true);
  await field.press('7');
  assert.equal(await field.inputValue(), '123456');
  await page.getByRole('button', { name: 'Delete last digit' }).click();
  assert.equal(await field.inputValue(), '12345');
  assert.equal(await page.getByRole('button', { name: 'Unlock workspace' }).isDisabled(), true);

  for (let attempt = 1; attempt <= 5; attempt += 1) {
    await field.fill('999999');
    await field.press('Enter');
    await page.getByRole('alert').filter({ hasText: 'Incorrect PIN. Please try again.' }).waitFor();
    assert.equal(await field.inputValue(), '');
    await page.getByRole('status').filter({ hasText: 'Type your PIN and press Enter, or use the keypad.' }).waitFor();
  }
  await typePin(page, PIN);
  await page.getByRole('button', { name: 'Unlock workspace' }).click();
  await page.getByRole('alert').filter({ hasText: 'Too many PIN attempts. Try again in five minutes.' }).waitFor();
  await look(page, 'access-lock-cooldown-en', WITH_ERROR);
  await page.getByRole('button', { name: 'Dark' }).click();
  await shotOnly(page, 'access-lock-cooldown-en-dark');

  // Six minutes later the right PIN opens the workspace.
  await harness.stop();
  harness = await startHarness({ dataDir: harness.dataDir, fixedTime: '2026-03-02T09:06:00+00:00', extraArgs: ['--port', new URL(page.url()).port] });
  t.after(() => harness.stop());
  await page.reload();
  await typePin(page, PIN);
  await field.press('Enter');
  await page.locator('.app-shell').waitFor();
  assert.deepEqual(failures, []);
});

test('in the smallest window at the largest text sizes the PIN card goes under the heading, centred, with "Forgot PIN?" in reach; its lengths grow with the text size', async (t) => {
  const { page, failures } = await openLocked(t);
  await page.setViewportSize({ width: 880, height: 600 });
  const measured = new Map();
  for (const scale of [100, 120, 130]) {
    await storeForNextLoad(page, { 'institute.display.v1': JSON.stringify({ scale }) });
    await page.reload();
    await page.locator('.access-locked .keypad').waitFor();
    await fontsDrawn(page);
    // The same measures as in the program's own window.
    measured.set(scale, await page.evaluate(`(async (...args) => { ${FIT_HELPERS} ${ACCESS_LENGTHS} })()`));
    if (scale === 100) continue;
    const under = await page.evaluate(() =>
      document.querySelector('.access-panel').getBoundingClientRect().top >= document.querySelector('.access-intro h1').getBoundingClientRect().bottom);
    assert.equal(under, true, `at ${scale} % the card has gone under the heading`);
    const faults = await page.evaluate(`(async (...args) => { ${FIT_HELPERS} ${LOCK_FAULTS} })(false, 'Forgot PIN?')`);
    assert.deepEqual(faults, [], `at ${scale} %`);
    await look(page, `access-lock-880-${scale}`);
  }
  for (const [scale, lengths] of measured) {
    t.diagnostic(`${scale} %: headline letter ${lengths.letter.toFixed(1)} px, room above ${lengths.gap.toFixed(1)} px`);
    for (const what of ['letter', 'gap']) {
      assert.ok(Math.abs(lengths[what] - (measured.get(100)[what] * scale) / 100) <= 1.5, `${what} at ${scale} %`);
    }
  }
  assert.deepEqual(failures, []);
});

test('an owner resets a forgotten PIN with the account password and unlocks with the new one; staff are sent to the owner', async (t) => {
  let { harness, page, failures } = await openLocked(t);
  await page.getByRole('button', { name: 'Forgot PIN?' }).click();
  await page.getByRole('heading', { name: 'Reset security PIN' }).waitFor();
  await look(page, 'access-lock-recovery-en');
  await page.getByLabel('Current password').fill('not the password');
  await page.getByLabel('Six-digit PIN').fill('135790');
  await page.getByLabel('Confirm PIN').fill('135790');
  await page.getByRole('button', { name: 'Save PIN' }).click();
  await page.getByRole('alert').filter({ hasText: /incorrect/ }).waitFor();
  await page.getByLabel('Current password').fill(OWNER.password);
  await page.getByRole('button', { name: 'Save PIN' }).click();
  // Back on the keypad, still locked: the new PIN opens the workspace, the old one no longer does.
  const field = page.getByLabel('Security PIN');
  await field.waitFor();
  await field.fill(PIN);
  await field.press('Enter');
  await page.getByRole('alert').filter({ hasText: 'Incorrect PIN. Please try again.' }).waitFor();
  await typePin(page, '135790');
  await page.getByRole('button', { name: 'Unlock workspace' }).click();
  await page.locator('.app-shell').waitFor();

  // A staff member who forgot the PIN is told to ask the owner, and may sign out.
  await page.close();
  harness = await restartAsStaff(harness);
  t.after(() => harness.stop());
  await callOk(harness, 'lockWorkspace', null);
  const staff = await newPage(shared.browser);
  t.after(() => staff.page.close());
  await staff.page.goto(harness.url);
  await staff.page.getByLabel('Security PIN').waitFor();
  const advice = 'Ask the owner to reset the PIN. You can sign out to let them sign in.';
  await staff.page.getByRole('button', { name: 'Forgot PIN?' }).click();
  await staff.page.getByRole('alert').filter({ hasText: advice }).waitFor();
  assert.equal(await staff.page.getByRole('heading', { name: 'Reset security PIN' }).count(), 0);
  await look(staff.page, 'access-lock-staff-en', WITH_ERROR);
  await staff.page.locator('.access-toolbar').getByRole('button', { name: 'Sign out' }).click();
  await staff.page.getByRole('tab', { name: 'Sign in', selected: true }).waitFor();
  assert.deepEqual([...failures, ...staff.failures], []);
});

test('locking without a PIN: the owner sets one in the dialog and the workspace locks at once; staff are told to ask the owner', async (t) => {
  let harness = await startHarness();
  await seedOwner(harness);
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.locator('.app-shell').waitFor();
  await page.getByRole('button', { name: 'Lock workspace' }).click();
  const dialog = page.getByRole('dialog', { name: 'Set up security PIN' });
  await dialog.waitFor();
  await look(page, 'access-pin-dialog-en');
  await dialog.getByLabel('Current password').fill(OWNER.password);
  await dialog.getByLabel('Six-digit PIN').fill('12ab3456');
  assert.equal(await dialog.getByLabel('Six-digit PIN').inputValue(), '123456');
  await dialog.getByLabel('Confirm PIN').fill('123456');
  await dialog.getByRole('button', { name: 'Save PIN' }).click();
  await page.locator('.workspace-access-screen.access-locked').waitFor();
  assert.equal((await callOk(harness, 'workspaceSecurityStatus', null)).locked, true);
  await typePin(page, '123456');
  await page.getByRole('button', { name: 'Unlock workspace' }).click();
  await page.locator('.app-shell').waitFor();

  await page.close();
  // A fresh installation whose only account is staff and has no PIN.
  harness.stop();
  harness = await startHarness();
  await seedOwner(harness);
  harness = await restartAsStaff(harness);
  t.after(() => harness.stop());
  const staff = await newPage(shared.browser);
  t.after(() => staff.page.close());
  await staff.page.goto(harness.url);
  await staff.page.locator('.app-shell').waitFor();
  await staff.page.getByRole('button', { name: 'Lock workspace' }).click();
  await staff.page.locator('.toast').filter({ hasText: 'Ask the owner to set up the security PIN before locking the workspace.' }).waitFor();
  assert.equal(await staff.page.getByRole('dialog').count(), 0);
  assert.equal((await callOk(harness, 'workspaceSecurityStatus', null)).locked, false);
  assert.deepEqual([...failures, ...staff.failures], []);
});
