// The overview, profile and settings sections, the update panel against a local HTTPS update
// server, the keyboard shortcuts and the workspace guide, driven through the page against the
// harness and the real core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startHarness, launchBrowser, settled } from './harness.mjs';
import { OWNER, callOk, newPage, nextConfirm, openWorkspace, recordCalls, restartAsStaff, seedOwner } from './session.mjs';
import { shot, switchLanguage } from './look.mjs';
import { changeSettings, lookWorkspace, openSection, seedClasses, startUpdateServer } from './workspace-support.mjs';

// Monday 1 June 2026, 16:00 in New York and already Tuesday 08:00 in Auckland.
const NOW = '2026-06-01T20:00:00Z';
const NOT_CONFIGURED =
  'Automatic installation is unavailable in this build. Install a publisher release configured with the update-signing public key, then try again.';

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ fixedTime: NOW });
  await seedOwner(harness);
  await changeSettings(harness, { timeZone: 'America/New_York' });
  const ids = await seedClasses(harness, [
    { name: 'Harbour Monday', timeZone: 'Pacific/Auckland', schedules: [{ weekday: 1, startTime: '07:00', endTime: '08:00' }] },
    { name: 'Harbour Tuesday', timeZone: 'Pacific/Auckland', schedules: [{ weekday: 2, startTime: '09:00', endTime: '10:00' }] },
    { name: 'Lakeside Early', timeZone: 'America/New_York', schedules: [{ weekday: 1, startTime: '08:30', endTime: '08:50' }] },
    { name: 'Lakeside Nine', timeZone: 'America/New_York', schedules: [{ weekday: 1, startTime: '09:00', endTime: '10:00' }] },
  ]);
  await callOk(harness, 'addStudent', { name: 'Asha Silva', classIds: [ids['Harbour Tuesday']] });
  const gone = await callOk(harness, 'addStudent', { name: 'Bima Fernando', classIds: [ids['Harbour Tuesday']] });
  // An inactive student still counts among the students; the enrolment stays active.
  await callOk(harness, 'setStudentActive', { id: gone.id, active: false });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function openOwnerPage(t, width = 1280) {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.setViewportSize({ width, height: 820 });
  await page.clock.setFixedTime(new Date(NOW));
  await openWorkspace(page, harness);
  return { page, failures };
}

test('overview lists today by each class’s own zone; the settings jump to a bad field and a new zone moves today', async (t) => {
  const { page, failures } = await openOwnerPage(t);
  const overview = page.locator('.overview-page');
  await overview.getByRole('heading', { name: 'Monday, June 1' }).waitFor();
  assert.equal(await overview.locator('.clock-zone').textContent(), 'America/New York');
  // Auckland's Monday class has passed there: it is Tuesday in its own zone.
  const rows = overview.locator('.today-list li');
  assert.deepEqual(
    (await rows.locator('.today-class strong').allTextContents()),
    ['Lakeside Early', 'Harbour Tuesday', 'Lakeside Nine'],
  );
  const tuesday = rows.filter({ hasText: 'Harbour Tuesday' });
  assert.match(await tuesday.textContent(), /09:00.*10:00.*Harbour Tuesday.*Tara Perera.*2/);
  const counts = await overview.locator('.overview-count').allTextContents();
  assert.deepEqual(counts, ['2Students', '4Classes', '0Check-ins today']);
  assert.equal(await overview.getByRole('button', { name: /Exams & marks/ }).count(), 1);
  await lookWorkspace(page, 'workspace-overview-en');
  await tuesday.getByRole('button').click();
  await page.locator('main[data-workspace="classes"]').waitFor();

  await openSection(page, 'settings');
  const nav = page.getByRole('navigation', { name: 'OWNER SETTINGS' });
  await lookWorkspace(page, 'workspace-settings-identity-en');
  await nav.getByRole('button', { name: /Language & formats/ }).click();
  await page.locator('summary', { hasText: 'Language & formats' }).click();
  await lookWorkspace(page, 'workspace-settings-locale-en');
  const zone = page.getByLabel('Time zone');
  await zone.fill('');
  await page.getByLabel('Format preview', { exact: false }).count();
  // Fold the group and go elsewhere: the save must bring the field back.
  await page.locator('summary', { hasText: 'Language & formats' }).click();
  await nav.getByRole('button', { name: /Institute identity/ }).click();
  await page.getByRole('button', { name: 'Save institute settings' }).first().click();
  await assert.doesNotReject(() => zone.waitFor({ state: 'visible' }));
  assert.equal(await nav.getByRole('button', { name: /Language & formats/ }).getAttribute('aria-current'), 'page');
  await page.waitForFunction(() => document.activeElement?.getAttribute('name') === 'timeZone');
  assert.equal(await page.locator('details.settings-group').getAttribute('open'), '');

  // A zone the browser does not know is refused before anything is sent.
  const calls = recordCalls(page);
  await zone.fill('Mars/Olympus');
  await page.getByRole('button', { name: 'Save institute settings' }).filter({ visible: true }).click();
  await page.getByRole('alert').filter({ hasText: 'Choose valid language, number, currency and time-zone formats.' }).waitFor();
  assert.equal(calls.filter((c) => c.method === 'saveSettings').length, 0);

  // A website without a scheme goes to the core, which refuses it with its own text.
  await zone.fill('Pacific/Auckland');
  await nav.getByRole('button', { name: /Institute identity/ }).click();
  await page.getByLabel('Website').fill('example.lk');
  await page.getByRole('button', { name: 'Save institute settings' }).filter({ visible: true }).click();
  await page.getByRole('alert').filter({ hasText: 'Website must start with http:// or https://.' }).waitFor();
  assert.equal((await callOk(harness, 'getSettings')).timeZone, 'America/New_York');

  await page.getByLabel('Website').fill('https://example.lk');
  await page.getByRole('button', { name: 'Save institute settings' }).filter({ visible: true }).click();
  await page.getByRole('status').filter({ hasText: 'Institute settings saved.' }).waitFor();
  const stored = await callOk(harness, 'getSettings');
  assert.equal(stored.timeZone, 'Pacific/Auckland');
  assert.equal(stored.website, 'https://example.lk');

  await openSection(page, 'overview');
  await overview.getByRole('heading', { name: 'Tuesday, June 2' }).waitFor();
  assert.equal(await overview.locator('.clock-zone').textContent(), 'Pacific/Auckland');
  assert.deepEqual(failures, []);
  await changeSettings(harness, { timeZone: 'America/New_York', website: '' });
});

test('device preferences and the shortcuts: Ctrl+K, Ctrl+/, Ctrl+Shift+P and Ctrl+Shift+S, and their refusals', async (t) => {
  const { page, failures } = await openOwnerPage(t);
  const dialogs = page.locator('dialog[open]');

  await page.keyboard.press('Control+k');
  const search = page.getByRole('dialog', { name: 'Search students' });
  await search.waitFor();
  await lookWorkspace(page, 'workspace-shortcut-search-en', '.student-search-dialog');
  // With a dialog open no shortcut reacts.
  await page.keyboard.press('Control+Shift+P');
  assert.equal(await page.locator('main').getAttribute('data-workspace'), 'overview');
  await page.keyboard.press('Escape');
  await search.waitFor({ state: 'detached' });

  await page.keyboard.press('Control+/');
  const help = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
  await help.waitFor();
  const helpRows = help.locator('.shortcut-list li');
  assert.equal(await helpRows.count(), 7);
  await lookWorkspace(page, 'workspace-shortcut-help-en', '.shortcut-help');
  assert.equal(await help.getByRole('searchbox', { name: 'Search shortcuts' }).evaluate((el) => el === document.activeElement), true);
  await help.getByRole('searchbox', { name: 'Search shortcuts' }).fill('PAYMENT');
  assert.deepEqual(await helpRows.allTextContents(), ['Collect paymentOpen fee collection and focus card inputCtrl + Shift + P']);
  await help.getByRole('button', { name: 'Close' }).click();
  await help.waitFor({ state: 'detached' });

  for (const keys of ['Control+Alt+k', 'Control+Shift+K', 'Alt+k', 'k']) {
    await page.keyboard.press(keys);
    await settled(page);
    assert.equal(await dialogs.count(), 0, keys);
  }

  await page.keyboard.press('Control+Shift+P');
  await page.locator('main[data-workspace="fees"]').waitFor();
  // The fee desk's card field takes the cursor once the desk has one.
  if ((await page.locator('[data-scan-input]').count()) > 0) {
    await page.waitForFunction(() => document.activeElement?.hasAttribute('data-scan-input'));
  }

  await page.keyboard.press('Control+Shift+S');
  await page.locator('main[data-workspace="students"]').waitFor();
  await page.getByRole('dialog', { name: 'Add student' }).waitFor();
  await page.keyboard.press('Escape');

  // Switched off on this device, no shortcut reacts; the choice survives a reload.
  await openSection(page, 'settings');
  await page.getByRole('navigation', { name: 'OWNER SETTINGS' }).getByRole('button', { name: /Text size & shortcuts/ }).click();
  await page.getByRole('button', { name: 'Increase text size' }).click();
  await page.getByText('110%').waitFor();
  await page.getByRole('checkbox', { name: 'Enable keyboard shortcuts' }).uncheck();
  // The text-size buttons show "A−" and "A+" under the spoken names "Decrease text size" and
  // "Increase text size".
  await lookWorkspace(page, 'workspace-settings-reading-en', 'main', { allow: ['label-content-name-mismatch'] });
  await page.reload();
  await page.locator('.app-shell').waitFor();
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--reading-scale')), '1.1');
  for (const keys of ['Control+k', 'Control+/', 'Control+Shift+P']) {
    await page.keyboard.press(keys);
    await settled(page);
    assert.equal(await dialogs.count(), 0, keys);
  }
  assert.equal(await page.locator('main').getAttribute('data-workspace'), 'overview');
  // The header's button still opens the help.
  await page.getByRole('button', { name: 'Keyboard Shortcuts' }).click();
  await page.getByRole('dialog', { name: 'Keyboard shortcuts' }).waitFor();
  await page.keyboard.press('Escape');
  await page.evaluate(() => localStorage.removeItem('institute.display.v1'));
  assert.deepEqual(failures, []);
});

test('the owner’s profile keeps language and format; a password change empties the form only on success', async (t) => {
  const { page, failures } = await openOwnerPage(t);
  await openSection(page, 'profile');
  assert.equal(await page.getByLabel('Preferred language').count(), 0);
  assert.equal(await page.getByLabel('Number format').count(), 0);
  await lookWorkspace(page, 'workspace-profile-en');
  const calls = recordCalls(page);
  await page.getByLabel('Full name').fill('Olive O. Owner');
  await page.getByRole('button', { name: 'Save profile' }).click();
  await page.getByRole('status').filter({ hasText: 'Profile updated.' }).waitFor();
  const sent = calls.find((c) => c.method === 'updateProfile');
  assert.equal(sent.input.language, 'default');
  assert.equal(sent.input.numberLocale, 'default');
  await page.locator('.profile-name', { hasText: 'Olive O. Owner' }).waitFor();

  const current = page.getByLabel('Current password');
  const fresh = page.getByLabel('New password', { exact: true });
  const again = page.getByLabel('Confirm new password');
  await current.fill('not my password');
  await fresh.fill('a better secret 2');
  await again.fill('a better secret 2');
  await page.getByRole('button', { name: 'Update password' }).click();
  await page.getByRole('alert').filter({ hasText: 'Current password is incorrect.' }).waitFor();
  assert.equal(await fresh.inputValue(), 'a better secret 2');
  await current.fill(OWNER.password);
  await page.getByRole('button', { name: 'Update password' }).click();
  await page.getByRole('status').filter({ hasText: 'Password updated.' }).waitFor();
  assert.deepEqual([await current.inputValue(), await fresh.inputValue(), await again.inputValue()], ['', '', '']);
  await callOk(harness, 'changePassword', { currentPassword: 'a better secret 2', newPassword: OWNER.password, confirmPassword: OWNER.password });
  await callOk(harness, 'updateProfile', { name: OWNER.name, email: OWNER.email, phone: '', language: 'default', numberLocale: 'default' });
  assert.deepEqual(failures, []);
});

test('each section in Sinhala and Tamil', async (t) => {
  const { page, failures } = await openOwnerPage(t);
  t.after(() => changeSettings(harness, { language: 'en' }));
  for (const language of ['si', 'ta']) {
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await page.locator('.overview-page .today-list').waitFor();
    await lookWorkspace(page, `workspace-overview-${language}`);
    await openSection(page, 'profile');
    await lookWorkspace(page, `workspace-profile-${language}`);
    await openSection(page, 'settings');
    await lookWorkspace(page, `workspace-settings-identity-${language}`);
    await page.locator('.settings-nav-button').nth(3).click();
    await page.locator('details.settings-group summary').click();
    await lookWorkspace(page, `workspace-settings-locale-${language}`);
    await page.locator('.settings-nav-button').nth(6).click();
    await page.locator('.update-panel .notice.error').waitFor();
    await lookWorkspace(page, `workspace-settings-updates-${language}`);
  }
  await switchLanguage(harness, page, 'en');
  assert.deepEqual(failures, []);
});

test('a build without updates shows the not-configured line and the narrow window keeps its layout', async (t) => {
  const { page, failures } = await openOwnerPage(t, 880);
  await openSection(page, 'settings');
  // The security PIN: the account password first, then the PIN twice.
  await page.getByRole('navigation', { name: 'OWNER SETTINGS' }).getByRole('button', { name: /Security/ }).click();
  await page.getByText('Set a PIN before entering or scanning keyboard card codes.').waitFor();
  await page.getByLabel('Current password').fill('not my password');
  await page.getByLabel('Six-digit PIN').fill('12a3456');
  await page.getByLabel('Confirm PIN').fill('123456');
  assert.equal(await page.getByLabel('Six-digit PIN').inputValue(), '123456');
  await page.getByRole('button', { name: 'Save PIN' }).click();
  await page.locator('.security-pin-panel [role="alert"]').filter({ hasText: 'The current account password is incorrect.' }).waitFor();
  await page.getByLabel('Current password').fill(OWNER.password);
  await page.getByRole('button', { name: 'Save PIN' }).click();
  await page.getByText('Attendance PIN saved.').waitFor();
  await page.getByText('Attendance PIN is configured.').waitFor();
  assert.equal(await page.getByLabel('Six-digit PIN').inputValue(), '');
  await lookWorkspace(page, 'workspace-settings-security-880');
  assert.equal((await callOk(harness, 'attendancePinStatus')).configured, true);
  await page.getByRole('navigation', { name: 'OWNER SETTINGS' }).getByRole('button', { name: /Application updates/ }).click();
  await page.getByRole('alert').filter({ hasText: NOT_CONFIGURED }).waitFor();
  await page.getByText(/^v1\.0\.0 · /).waitFor();
  await lookWorkspace(page, 'workspace-settings-updates-880');
  await openSection(page, 'overview');
  await lookWorkspace(page, 'workspace-overview-880');
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
  await shot(page, 'workspace-overview-880-dark');
  assert.deepEqual(failures, []);
});

test('updates: found after sign-in, downloaded with the percentage advancing, installed only when confirmed', async (t) => {
  const server = await startUpdateServer();
  t.after(() => server.stop());
  const updating = await startHarness({ extraArgs: server.harnessArgs });
  t.after(() => updating.stop());
  await seedOwner(updating);
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.goto(updating.url);
  await page.locator('.app-shell').waitFor();
  // The background check runs two seconds after the owner arrives.
  const bell = page.getByRole('button', { name: 'Notifications' });
  await bell.filter({ hasText: 'Update available: 1.0.1' }).waitFor();
  assert.ok(server.requests.some((url) => url.startsWith('/updates/linux')));
  await bell.click();
  await page.getByRole('button', { name: 'Review update' }).click();
  const panel = page.locator('.update-panel');
  await panel.getByText('Update available: 1.0.1').waitFor();
  await lookWorkspace(page, 'workspace-update-available-en');

  // Every value the progress bar is given, kept as the page sets it.
  await page.evaluate(() => {
    const percents = [];
    window.__percents = percents;
    new MutationObserver(() => {
      const value = document.querySelector('.update-panel progress')?.getAttribute('value');
      if (value != null && Number(value) !== percents.at(-1)) percents.push(Number(value));
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['value'] });
  });
  await panel.getByRole('button', { name: 'Update software' }).click();
  await panel.getByRole('progressbar').waitFor();
  await lookWorkspace(page, 'workspace-update-downloading-en');
  await panel.getByText('Ready to restart and install.').waitFor();
  const percents = await page.evaluate(() => window.__percents);
  assert.ok(percents.length >= 2, `percentages seen: ${percents}`);
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b));

  const backups = path.join(updating.dataDir, 'update-backups');
  const declined = nextConfirm(page, false);
  await panel.getByRole('button', { name: 'Restart and install' }).click();
  assert.equal(
    await declined,
    'Save your work before restarting. Back up your database and install the downloaded update now?',
  );
  await settled(page);
  assert.equal((await callOk(updating, 'updateStatus')).phase, 'ready');
  assert.equal(fs.existsSync(backups), false);
  await lookWorkspace(page, 'workspace-update-ready-en');
  // The header's one-step update asks the same question once the download is ready.
  await bell.click();
  const declinedAgain = nextConfirm(page, false);
  await page.locator('.notification-panel').getByRole('button', { name: 'Restart and install' }).click();
  await declinedAgain;
  await settled(page);
  assert.equal((await callOk(updating, 'updateStatus')).phase, 'ready');
  assert.equal(fs.existsSync(backups), false);

  // Confirmed, the core copies the database first; the harness cannot replace itself, so the
  // install then reports its failure.
  const accepted = nextConfirm(page, true);
  await panel.getByRole('button', { name: 'Restart and install' }).click();
  await accepted;
  await panel.getByText('Update failed. Check your connection or contact your administrator.').waitFor();
  await page.getByRole('alert').first().waitFor();
  assert.equal((await callOk(updating, 'updateStatus')).phase, 'error');
  assert.equal(fs.readdirSync(backups).filter((name) => /^before-update-\d+\.sqlite$/.test(name)).length, 1);
  assert.deepEqual(failures, []);
});

test('staff: own language or the institute’s, no update checks, and a guide of six steps', async (t) => {
  const guided = await launchBrowser({ guide: true });
  t.after(() => guided.close());
  let staffHarness = await startHarness();
  await seedOwner(staffHarness);
  staffHarness = await restartAsStaff(staffHarness);
  t.after(() => staffHarness.stop());
  const { page, failures } = await newPage(guided);
  t.after(() => page.close());
  const calls = recordCalls(page, { updateChecks: true });
  // The page's timers run on a clock the test can move on.
  await page.clock.install();
  await page.goto(staffHarness.url);
  await page.locator('.app-shell').waitFor();
  const guide = page.getByRole('dialog', { name: 'Teachers' });
  await guide.waitFor();
  await guide.getByText('Step 1 / 6').waitFor();
  await lookWorkspace(page, 'workspace-guide-staff-en', 'dialog.workspace-guide');
  await guide.getByRole('button', { name: 'Skip guide' }).click();
  await guide.waitFor({ state: 'detached' });
  // Past the moment an owner's first check goes out (two seconds after arriving).
  await page.clock.runFor(10_000);
  await settled(page);
  assert.equal(calls.filter((c) => /update/i.test(c.method)).length, 0);

  await openSection(page, 'profile');
  const refused = calls.length;
  await page.getByLabel('Number format').fill('qq-QQ');
  await page.getByRole('button', { name: 'Save profile' }).click();
  await page.getByRole('alert').filter({ hasText: 'Choose a supported number format.' }).waitFor();
  assert.equal(calls.slice(refused).filter((c) => c.method === 'updateProfile').length, 0);

  await page.getByLabel('Number format').fill('default');
  await page.getByLabel('Preferred language').selectOption('ta');
  await page.getByRole('button', { name: 'Save profile' }).click();
  await page.getByRole('heading', { name: 'எனது சுயவிவரம்' }).waitFor();
  await lookWorkspace(page, 'workspace-profile-staff-ta');
  assert.equal((await callOk(staffHarness, 'getProfile')).language, 'ta');
  await page.getByLabel('விருப்பமான மொழி').selectOption('default');
  await page.locator('.profile-form button[type="submit"]').first().click();
  await page.getByRole('heading', { name: 'My profile' }).waitFor();
  assert.equal((await callOk(staffHarness, 'getProfile')).language, 'default');
  assert.deepEqual(failures, []);
});

test('the owner’s guide: seven steps, Next opens each section, skipped per installation and replayed from the settings', async (t) => {
  const guided = await launchBrowser({ guide: true });
  t.after(() => guided.close());
  const { page, failures } = await newPage(guided);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  const dialog = page.locator('dialog.workspace-guide');
  await dialog.getByText('Step 1 / 7').waitFor();
  assert.equal(await dialog.getAttribute('aria-labelledby') !== null, true);
  await dialog.getByRole('button', { name: 'Next' }).click();
  await page.locator('main[data-workspace="teachers"]').waitFor();
  await dialog.getByText('Step 2 / 7').waitFor();
  // The target over the highlighted sidebar button acts as Next.
  await dialog.getByRole('button', { name: 'Subjects' }).click();
  await page.locator('main[data-workspace="subjects"]').waitFor();
  await dialog.getByText('Step 3 / 7').waitFor();
  await lookWorkspace(page, 'workspace-guide-owner-en', 'dialog.workspace-guide');
  const box = await page.evaluate(() => {
    const style = document.querySelector('dialog.workspace-guide').style;
    return ['--guide-x', '--guide-y', '--guide-w', '--guide-h', '--guide-cx', '--guide-cy'].map((name) => style.getPropertyValue(name));
  });
  assert.ok(box.every((value) => /^-?\d+px$/.test(value)), String(box));
  await dialog.getByRole('button', { name: 'Back' }).click();
  await dialog.getByText('Step 2 / 7').waitFor();
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  const { installationId } = await callOk(harness, 'getSettings');
  assert.equal(await page.evaluate((id) => localStorage.getItem(`institute.guide.v1.${id}`), installationId), 'skipped');
  // Another installation on this computer has its own record.
  assert.equal(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('institute.guide.v1.')).length), 1);
  await page.reload();
  await page.locator('.app-shell').waitFor();
  await settled(page);
  assert.equal(await dialog.count(), 0);

  await openSection(page, 'settings');
  await page.getByRole('navigation', { name: 'OWNER SETTINGS' }).getByRole('button', { name: /Getting started/ }).click();
  await page.getByRole('button', { name: 'Replay workspace guide' }).click();
  await dialog.getByText('Step 1 / 7').waitFor();
  for (let step = 1; step < 7; step += 1) await dialog.getByRole('button', { name: 'Next' }).click();
  await dialog.getByText('Step 7 / 7').waitFor();
  await dialog.getByRole('button', { name: 'Finish' }).click();
  await page.locator('main[data-workspace="academics"]').waitFor();
  assert.equal(await page.evaluate((id) => localStorage.getItem(`institute.guide.v1.${id}`), installationId), 'completed');
  assert.deepEqual(failures, []);
});
