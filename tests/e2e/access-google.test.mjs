// Google sign-in through the real core: the harness sends the flow's code exchange and profile
// requests to an HTTPS stand-in on 127.0.0.1, and the test plays the browser by visiting the
// loopback callback with the state of the link the program opened. The callback port is fixed,
// so these tests run one after another in this one file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { callOk, newPage } from './session.mjs';
import { look, shot } from './look.mjs';
import { wording } from './receipts-support.mjs';
import { openedUrls, playGoogleBrowser, startGoogleHarness, startGoogleStandIn } from './access-support.mjs';

let browser;
let standIn;

const PERSON = { sub: 'google-sub-1', email: 'ravi.owner@gmail.com', name: 'Ravi Kumar' };
const PASSWORD = 'first password 1';

before(async () => {
  browser = await launchBrowser();
  standIn = await startGoogleStandIn(PERSON);
});

after(async () => {
  await browser?.close();
  await standIn?.close();
});

/** An installation whose owner signed up with email and password, signed out. */
async function installationWithOwner(t, options) {
  const harness = await startGoogleHarness(standIn, options);
  t.after(() => harness.stop());
  await callOk(harness, 'signUp', { name: PERSON.name, email: PERSON.email, password: PASSWORD, confirmPassword: PASSWORD });
  await callOk(harness, 'completeInitialSetup', {
    phone: '+94771234567',
    phoneCountry: 'LK',
    country: 'LK',
    businessType: 'Education institute',
    address: '',
  });
  await callOk(harness, 'signOut', null);
  return harness;
}

test('Google sign-in on a computer without accounts leads to the first-owner form, then the workspace without another setup step', async (t) => {
  const harness = await startGoogleHarness(standIn);
  t.after(() => harness.stop());
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.getByRole('tab', { name: 'Sign up', selected: true }).waitFor();
  await page.getByRole('button', { name: 'Sign up with Google' }).click();
  await page.getByRole('button', { name: 'Waiting for Google…' }).waitFor();
  await page.getByRole('status').filter({ hasText: 'This request expires after two minutes.' }).waitFor();
  assert.equal(await page.getByRole('tab', { name: 'Sign in' }).isDisabled(), true);
  await shot(page, 'access-google-waiting-en');
  await playGoogleBrowser(harness, 0);

  await page.getByRole('heading', { name: 'Set up your institute' }).waitFor();
  assert.equal(await page.locator('main.signin.signup').count(), 1);
  await page.getByText(PERSON.email).waitFor();
  assert.equal(await page.getByLabel('Full name').inputValue(), PERSON.name);
  await look(page, 'access-google-setup-en');
  for (const language of ['si', 'ta']) {
    await page.locator('.signin-topbar').getByRole('combobox').selectOption(language);
    // The screen changes language once that language's texts have loaded.
    await page.getByRole('heading', { name: wording(language, 'Set up your institute') }).waitFor();
    await shot(page, `access-google-setup-${language}`);
  }
  await page.locator('.signin-topbar').getByRole('combobox').selectOption('en');

  await page.getByLabel('Institute name').fill('Ravi Maths Academy');
  await page.getByLabel('Country', { exact: true }).selectOption('LK');
  await page.getByLabel('Contact number Country code').selectOption('LK');
  await page.getByRole('textbox', { name: 'Contact number' }).fill('0771234567');
  await page.getByLabel('Offline master password').fill('offline pass 1');
  await page.getByLabel('Confirm offline password').fill('offline pass 1');
  await page.getByRole('button', { name: 'Complete setup' }).click();
  await page.locator('.app-shell').waitFor();
  assert.equal(await page.locator('.workspace-access-screen').count(), 0);

  const settings = await callOk(harness, 'getSettings', null);
  assert.equal(settings.instituteName, 'Ravi Maths Academy');
  assert.equal(settings.phone, '+94771234567');
  assert.equal((await callOk(harness, 'workspaceSecurityStatus', null)).setupRequired, false);
  // The flow went through the stand-in: one code exchange with this installation's device.
  assert.equal(standIn.exchanges.at(-1).device.installationId, settings.installationId);
  assert.deepEqual(failures, []);
});

test('linking Google to an existing account asks for its password once; the next Google sign-in opens the workspace directly', async (t) => {
  const harness = await installationWithOwner(t);
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await playGoogleBrowser(harness, 0);
  const dialog = page.getByRole('dialog', { name: 'Complete Google sign-in' });
  await dialog.getByRole('heading', { name: 'Link your Google account' }).waitFor();
  await look(page, 'access-google-link-en');

  // A refused password leaves the focus where it was sent from: the field (Enter) or the button.
  const focusedName = () => page.evaluate(() => document.activeElement?.getAttribute('name') ?? document.activeElement?.textContent);
  const refusal = dialog.getByRole('alert').filter({ hasText: 'Incorrect email or password.' });
  const finished = () =>
    page.waitForResponse(
      (response) => response.url().endsWith('/__command/institute_call') && response.request().postDataJSON().method === 'finishGoogleSignIn',
    );
  let answer = finished();
  await dialog.getByLabel('Existing local password').fill('wrong password 1');
  await dialog.getByLabel('Existing local password').press('Enter');
  await answer;
  await refusal.waitFor();
  await dialog.locator('form[aria-busy="false"]').waitFor();
  assert.equal(await focusedName(), 'password');
  answer = finished();
  await dialog.getByLabel('Existing local password').fill('wrong password 2');
  await dialog.getByRole('button', { name: 'Complete Google sign-in' }).click();
  await answer;
  await dialog.locator('form[aria-busy="false"]').waitFor();
  assert.equal(await focusedName(), 'Complete Google sign-in');
  await dialog.getByLabel('Existing local password').fill(PASSWORD);
  await dialog.getByRole('button', { name: 'Complete Google sign-in' }).click();
  await page.locator('.app-shell').waitFor();

  await page.locator('.sidebar').getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await playGoogleBrowser(harness, 1);
  await page.locator('.app-shell').waitFor();
  assert.equal(await page.getByRole('dialog').count(), 0);
  assert.deepEqual(failures, []);
});

test('Escape cancels the link natively; "Forgot password?" turns the dialog into the reset dialog without another browser trip', async (t) => {
  const harness = await installationWithOwner(t);
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  // In Sinhala and Tamil first: both dialogs, each left with Escape.
  const languages = page.locator('.signin-topbar').getByRole('combobox');
  let flows = 0;
  for (const language of ['si', 'ta']) {
    await languages.selectOption(language);
    await page.locator('.google-button').click();
    await playGoogleBrowser(harness, flows++);
    const dialog = page.locator('.google-setup-dialog');
    await dialog.waitFor();
    await shot(page, `access-google-link-${language}`);
    await dialog.locator('.text-button').click();
    await dialog.locator('input[name="confirmPassword"]').waitFor();
    await shot(page, `access-google-recover-${language}`);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
  await languages.selectOption('en');

  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await playGoogleBrowser(harness, flows++);
  await page.getByRole('dialog', { name: 'Complete Google sign-in' }).waitFor();
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  // The pending Google identity is gone on the native side too.
  assert.deepEqual(await harness.call('finishGoogleSignIn', { password: PASSWORD }), {
    error: 'Sign in with Google again before completing setup.',
  });

  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await playGoogleBrowser(harness, flows++);
  const link = page.getByRole('dialog', { name: 'Complete Google sign-in' });
  await link.getByRole('button', { name: 'Forgot password?' }).click();
  const reset = page.getByRole('dialog', { name: 'Reset local password' });
  await reset.getByRole('heading', { name: 'Reset local password' }).waitFor();
  assert.equal((await openedUrls(harness)).length, flows);
  await look(page, 'access-google-recover-en');

  await reset.getByLabel('New password').fill('new password 22');
  await reset.getByLabel('Confirm offline password').fill('new password 22');
  await reset.getByRole('button', { name: 'Reset local password' }).click();
  await page.locator('.app-shell').waitFor();

  // The new password works for an ordinary sign-in.
  await page.locator('.sidebar').getByRole('button', { name: 'Sign out' }).click();
  await page.getByLabel('Email').fill(PERSON.email);
  await page.getByLabel('Password', { exact: true }).fill('new password 22');
  await page.locator('form').getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.app-shell').waitFor();
  assert.deepEqual(failures, []);
});

test('a Google sign-in abandoned in the browser times out with its own text and the button returns', async (t) => {
  const harness = await startGoogleHarness(standIn, { extra: ['--google-callback-limit-ms', '1500'] });
  t.after(() => harness.stop());
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.getByRole('button', { name: 'Sign up with Google' }).click();
  await page.getByRole('alert').filter({ hasText: 'Google sign-in timed out. Please try again.' }).waitFor();
  await page.getByRole('button', { name: 'Sign up with Google' }).waitFor();
  assert.equal(await page.getByRole('tab', { name: 'Sign in' }).isDisabled(), false);
  assert.equal((await openedUrls(harness)).length, 1);
  assert.deepEqual(failures, []);
});
