// The way into the workspace, driven as a user would: sign-up with the institute's details,
// sign-in, the language choice before anyone is signed in and the first-login setup. Google
// sign-in and the lock screen have files of their own (access-google, access-lock).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';
import { OWNER, callOk, newPage, openWorkspace, ownerStart, restartAsStaff, seedOwner, sharedBrowser } from './session.mjs';
import { look, shot as shotOnly, switchLanguage } from './look.mjs';
import { useDeviceLanguage } from './access-support.mjs';

const shared = sharedBrowser();

const LANGUAGES = ['en', 'si', 'ta'];

/** The language list of the sign-in screen, whatever language its label is in. */
function languageSelect(page) {
  return page.locator('.signin-topbar').getByRole('combobox');
}

async function fillSignUp(page, { name, email, password, confirm, institute }) {
  await page.getByLabel('Full name').fill(name);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByLabel('Confirm password').fill(confirm);
  await page.getByLabel('Institute name').fill(institute);
  await page.getByLabel('Country', { exact: true }).selectOption('LK');
  await page.getByLabel('Contact number Country code').selectOption('LK');
  await page.getByRole('textbox', { name: 'Contact number' }).fill('077 123 4567');
  await page.getByLabel('Full address').fill('12 Temple Road, Kandy');
}

async function signInThroughPage(page, email, password) {
  await page.getByRole('tab', { name: 'Sign in' }).click();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.locator('form').getByRole('button', { name: 'Sign in' }).click();
}

test('first start: sign-up refuses differing passwords, then creates the owner with the institute details and opens the workspace', async (t) => {
  const harness = await startHarness();
  t.after(() => harness.stop());
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.getByRole('tab', { name: 'Sign up', selected: true }).waitFor();
  await page.getByRole('heading', { name: 'Create institute account' }).waitFor();
  // Before anything is signed in there is no "Forgot password?" and no account warning.
  assert.equal(await page.getByRole('button', { name: 'Forgot password?' }).count(), 0);
  for (const language of LANGUAGES) {
    await languageSelect(page).selectOption(language);
    if (language === 'en') await look(page, 'access-signup-en');
    else await shotOnly(page, `access-signup-${language}`);
  }
  await languageSelect(page).selectOption('en');

  const details = { name: 'Nadia Perera', email: 'nadia@example.lk', password: 'long enough 1', institute: 'Lotus Tuition' };
  await fillSignUp(page, { ...details, confirm: 'long enough 2' });
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.getByRole('alert').filter({ hasText: 'Passwords do not match.' }).waitFor();
  assert.deepEqual(await harness.call('authStatus'), { ok: { setupRequired: true, user: null } });
  // The form keeps what was typed.
  assert.equal(await page.getByLabel('Institute name').inputValue(), 'Lotus Tuition');

  await page.getByLabel('Confirm password').fill(details.password);
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.locator('.app-shell').waitFor();
  await page.locator('.toast').filter({ hasText: 'Welcome, Nadia Perera.' }).waitFor();
  assert.equal(await page.locator('.workspace-access-screen').count(), 0);

  const settings = await callOk(harness, 'getSettings', null);
  assert.equal(settings.instituteName, 'Lotus Tuition');
  assert.equal(settings.phone, '+94771234567');
  assert.equal(settings.contactEmail, 'nadia@example.lk');
  const status = await callOk(harness, 'workspaceSecurityStatus', null);
  assert.equal(status.setupRequired, false);
  assert.deepEqual(failures, []);
});

test('later starts open on Sign in; Sign up warns and disables both buttons; the language choice changes the screen and survives a restart', async (t) => {
  let harness = await startHarness();
  await seedOwner(harness);
  await callOk(harness, 'signOut', null);
  const port = new URL(harness.url).port;
  await harness.stop();
  // The same port keeps the page's origin, and with it the device's stored language.
  harness = await startHarness({ dataDir: harness.dataDir, extraArgs: ['--port', port] });
  t.after(() => harness.stop());
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.getByRole('tab', { name: 'Sign in', selected: true }).waitFor();
  await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
  await page.getByRole('button', { name: 'Forgot password?' }).waitFor();
  await look(page, 'access-signin-en');

  await page.getByRole('tab', { name: 'Sign up' }).click();
  await page.getByRole('status').filter({ hasText: 'This device already has an account. Use Sign in to access it.' }).waitFor();
  assert.equal(await page.getByRole('button', { name: 'Create account' }).isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: 'Sign up with Google' }).isDisabled(), true);
  await look(page, 'access-signup-account-exists-en');

  await page.getByRole('tab', { name: 'Sign in' }).click();
  await page.getByLabel('Language').selectOption('si');
  const sinhala = page.locator('main.signin');
  await page.getByRole('tab', { name: 'පුරනය වන්න', selected: true }).waitFor();
  // No English text is left on the screen, apart from names that stay as they are.
  const text = (await sinhala.innerText()).replace(/ULVARA( INSTITUTE)?|Google|English|Quillstead/g, '');
  assert.doesNotMatch(text, /[A-Za-z]{3,}/);
  // A native failure with a row in the tables shows in the interface language.
  await page.getByLabel('ඊමේල්').fill(OWNER.email);
  await page.locator('input[name="password"]').fill('not the password');
  await page.locator('form button[type="submit"]').click();
  await page.getByRole('alert').filter({ hasText: 'වැරදියි' }).waitFor();
  await shotOnly(page, 'access-signin-si');

  await harness.stop();
  harness = await startHarness({ dataDir: harness.dataDir, extraArgs: ['--port', port] });
  await page.reload();
  await page.getByRole('tab', { name: 'පුරනය වන්න', selected: true }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'si');
  await languageSelect(page).selectOption('ta');
  await page.getByRole('tab', { name: 'உள்நுழையவும்', selected: true }).waitFor();
  await shotOnly(page, 'access-signin-ta');
  // The narrowest window, in the dark theme.
  await page.getByRole('button', { name: 'இருள்' }).click();
  await page.setViewportSize({ width: 880, height: 700 });
  await shotOnly(page, 'access-signin-ta-dark-880');
  assert.deepEqual(failures, []);
});

test('a staff member signing in for the first time gives the details once; signing out there records nothing', async (t) => {
  let harness = await startHarness();
  // An account that has not given its first-login details yet, turned into staff.
  await callOk(harness, 'signUp', { ...OWNER, confirmPassword: OWNER.password });
  harness = await restartAsStaff(harness);
  t.after(() => harness.stop());
  await callOk(harness, 'signOut', null);
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await signInThroughPage(page, OWNER.email, OWNER.password);
  await page.getByRole('heading', { name: 'Let’s set up your workspace' }).waitFor();
  for (const language of ['si', 'ta', 'en']) {
    await useDeviceLanguage(page, language);
    await page.locator('.workspace-access-screen.access-setup').waitFor();
    // The institute details load with the screen's first draw.
    await page.locator('.access-setup select[name="country"]').waitFor();
    if (language === 'en') await look(page, 'access-first-login-en');
    else await shotOnly(page, `access-first-login-${language}`);
  }
  await page.setViewportSize({ width: 880, height: 700 });
  await shotOnly(page, 'access-first-login-en-880');
  await page.setViewportSize({ width: 1280, height: 820 });
  await page.locator('.access-toolbar').getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('tab', { name: 'Sign in', selected: true }).waitFor();
  assert.equal((await harness.call('authStatus')).ok.user, null);

  await signInThroughPage(page, OWNER.email, OWNER.password);
  await page.getByRole('heading', { name: 'Let’s set up your workspace' }).waitFor();
  await page.getByLabel('Country', { exact: true }).selectOption('LK');
  await page.getByLabel('Contact number Country code').selectOption('LK');
  await page.getByRole('textbox', { name: 'Contact number' }).fill('0712345678');
  await page.getByRole('button', { name: 'Save and continue' }).click();
  await page.locator('.app-shell').waitFor();

  await page.locator('.sidebar').getByRole('button', { name: 'Sign out' }).click();
  await signInThroughPage(page, OWNER.email, OWNER.password);
  await page.locator('.app-shell').waitFor();
  assert.equal(await page.locator('.workspace-access-screen').count(), 0);
  assert.deepEqual(failures, []);
});

test('the frame: one header row at 1280 px, window controls pinned top-right from 880 px whatever a notice says, long toasts wrap, the sidebar keeps its account row, texts translated', async (t) => {
  const { harness, page, failures } = await ownerStart(t, shared.browser);
  await openWorkspace(page, harness);
  const controls = page.getByRole('group', { name: 'Window controls' });
  await controls.waitFor();
  const box = (locator) => locator.boundingBox();
  const longPath = '/home/office/Documents/Institute_backups/2026/institute-backup-2026-12-13-before-the-new-term-begins.sqlite';
  const notice = (message, error = false) =>
    page.evaluate(([text, isError]) => window.dispatchEvent(new CustomEvent('institute-notification', { detail: { id: crypto.randomUUID(), message: text, error: isError } })), [message, error]);

  for (const [width, height] of [[1280, 820], [880, 700]]) {
    await page.setViewportSize({ width, height });
    const before = await box(controls);
    const header = await box(page.locator('.topbar'));
    assert.ok(before.x + before.width > width - 60 && before.y < 60, `controls top-right at ${width}: ${JSON.stringify(before)}`);
    if (width === 1280) {
      const crumb = await box(page.locator('.breadcrumb'));
      const actions = await box(page.locator('.header-actions'));
      assert.ok(Math.abs(crumb.y + crumb.height / 2 - (actions.y + actions.height / 2)) < 12, 'breadcrumb and actions share a row');
    }
    await notice(`Backup saved to ${longPath}`);
    await notice('VALIDATION: Enter and confirm a six-digit PIN.', true);
    const toast = page.locator('.toast').last();
    await toast.waitFor();
    assert.deepEqual(await box(controls), before);
    assert.deepEqual(await box(page.locator('.topbar')), header);
    for (const toastBox of await Promise.all((await page.locator('.toast-dismiss').all()).map((button) => box(button)))) {
      assert.ok(toastBox.x + toastBox.width <= width, 'the dismiss button stays in view');
    }
    const account = await box(page.locator('.sidebar .account-row'));
    assert.ok(account.y + account.height <= height, `account row in view at ${width}×${height}`);
  }
  await shotOnly(page, 'access-frame-en-880');

  // Primary buttons keep their colour under the pointer.
  await page.setViewportSize({ width: 1280, height: 820 });
  await page.getByRole('button', { name: 'Lock workspace' }).click();
  const save = page.getByRole('dialog', { name: 'Set up security PIN' }).getByRole('button', { name: 'Save PIN' });
  await save.hover();
  assert.match(await save.evaluate((button) => getComputedStyle(button).backgroundImage), /gradient/);
  await page.keyboard.press('Escape');

  await switchLanguage(harness, page, 'ta');
  await page.locator('.app-shell').waitFor();
  assert.equal(await page.locator('[data-page="settings"]').innerText(), 'அமைப்புகள்');
  await notice('VALIDATION: Enter and confirm a six-digit PIN.', true);
  await page.locator('.toast').filter({ hasText: 'ஆறு இலக்க PIN-ஐ உள்ளிட்டு உறுதிப்படுத்தவும்.' }).waitFor();
  await page.setViewportSize({ width: 880, height: 700 });
  const account = await box(page.locator('.sidebar .account-row'));
  assert.ok(account.y + account.height <= 700, 'account row in view in Tamil');
  await shotOnly(page, 'access-frame-ta-880');
  assert.deepEqual(failures, []);
});
