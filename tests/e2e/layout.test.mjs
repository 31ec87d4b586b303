import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, artifact, settled as pageSettled, until } from './harness.mjs';
import { newPage, recordWindowActions, restartAsStaff, seedOwner, sharedBrowser } from './session.mjs';

const shared = sharedBrowser();

const OWNER_SECTIONS = [
  'overview',
  'students',
  'teachers',
  'subjects',
  'classes',
  'attendance',
  'fees',
  'academics',
  'profile',
  'settings',
];

async function openWorkspace(t, { staff = false } = {}) {
  let harness = await startHarness();
  await seedOwner(harness);
  if (staff) harness = await restartAsStaff(harness);
  t.after(() => harness.stop());
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await page.goto(harness.url);
  await page.locator('.app-shell').waitFor();
  return { harness, page, failures };
}

async function navigation(page) {
  return page.locator('nav[aria-label="Main navigation"] [data-page]').evaluateAll((buttons) => buttons.map((b) => b.dataset.page));
}

test('the owner sees ten sections and staff eight', async (t) => {
  const owner = await openWorkspace(t);
  assert.deepEqual(await navigation(owner.page), OWNER_SECTIONS);
  await owner.page.locator('[data-page="settings"]').click();
  await owner.page.locator('main[data-workspace="settings"]').waitFor();
  assert.equal(await owner.page.locator('.topbar .breadcrumb-current').textContent(), 'Settings');

  const staff = await openWorkspace(t, { staff: true });
  assert.deepEqual(
    await navigation(staff.page),
    OWNER_SECTIONS.filter((id) => id !== 'academics' && id !== 'settings'),
  );
  await staff.page.locator('.sidebar .account-text', { hasText: 'Staff' }).waitFor();

  // Staff cannot lock without a PIN and are told to ask the owner; the owner gets the PIN dialog.
  await staff.page.getByRole('button', { name: 'Lock workspace' }).click();
  await staff.page
    .locator('.toast-stack [role="alert"]', { hasText: 'Ask the owner to set up the security PIN before locking the workspace.' })
    .waitFor();
  await owner.page.getByRole('button', { name: 'Lock workspace' }).click();
  await owner.page.getByRole('dialog', { name: 'Set up security PIN' }).waitFor();
  // The page under an open dialog does not scroll.
  const pageStyles = () =>
    owner.page.evaluate(() => [document.documentElement.style.overflow, document.body.style.position]);
  assert.deepEqual(await pageStyles(), ['hidden', 'fixed']);
  await owner.page.keyboard.press('Escape');
  await owner.page.getByRole('dialog', { name: 'Set up security PIN' }).waitFor({ state: 'detached' });
  // The focus goes back to the button that opened the dialog.
  assert.equal(await owner.page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Lock workspace');
  assert.deepEqual(await pageStyles(), ['', '']);
  assert.deepEqual([...owner.failures, ...staff.failures], []);
});

test('window controls and the title-bar drag rule talk to the window', async (t) => {
  const { page, failures } = await openWorkspace(t);
  const actions = recordWindowActions(page);
  const controls = page.getByRole('group', { name: 'Window controls' });
  await controls.waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.windowPlatform), 'windows');
  assert.deepEqual(
    await controls.getByRole('button').evaluateAll((buttons) => buttons.map((b) => [b.getAttribute('aria-label'), b.title])),
    [
      ['Minimize window', 'Minimize window'],
      ['Maximize window', 'Maximize window'],
      ['Close window', 'Close window'],
    ],
  );

  await controls.getByRole('button', { name: 'Maximize window' }).click();
  await controls.getByRole('button', { name: 'Restore window' }).waitFor();
  await controls.getByRole('button', { name: 'Restore window' }).click();
  await controls.getByRole('button', { name: 'Maximize window' }).waitFor();
  await controls.getByRole('button', { name: 'Minimize window' }).click();
  await controls.getByRole('button', { name: 'Close window' }).click();

  // Empty header space moves the window; a double click maximises it.
  const header = page.locator('header.topbar');
  const box = await page.locator('.topbar .breadcrumb').boundingBox();
  const empty = { x: box.x + box.width - 4, y: box.y + box.height / 2 };
  await page.mouse.click(empty.x, empty.y);
  await page.mouse.dblclick(empty.x, empty.y);
  // Presses on controls, inside the header actions or with another button never move it.
  await header.getByRole('button', { name: 'Keyboard Shortcuts' }).click();
  await page.locator('.header-actions').dispatchEvent('mousedown', { button: 0, detail: 1 });
  await page.mouse.click(empty.x, empty.y, { button: 'right' });
  await pageSettled(page);
  const settled = [...actions];
  assert.deepEqual(settled, ['toggleMaximize', 'toggleMaximize', 'minimize', 'close', 'drag', 'drag', 'toggleMaximize']);

  // A resize asks for the window state again.
  await page.setViewportSize({ width: 1100, height: 760 });
  await page.waitForFunction(() => true);
  await until(() => actions.at(-1) === 'status', 'the window state asked again after a resize');
  assert.deepEqual(failures, []);
});

test('at most three toasts show, never two with the same message', async (t) => {
  const { page, failures } = await openWorkspace(t);
  const stack = page.locator('body > .toast-stack');
  await page.locator('.topbar').waitFor();
  await page.evaluate(() => {
    for (const [message, error] of [
      ['First notice', false],
      ['Second notice', true],
      ['Third notice', false],
      ['Fourth notice', false],
    ]) {
      window.dispatchEvent(
        new CustomEvent('institute-notification', { detail: { id: crypto.randomUUID(), message, error } }),
      );
    }
  });
  const shown = async () => stack.locator('.toast span').allTextContents();
  assert.deepEqual(await shown(), ['Second notice', 'Third notice', 'Fourth notice']);
  assert.equal(await stack.locator('[role="alert"] strong').textContent(), 'Please check');
  assert.equal(await stack.locator('[role="status"] strong').first().textContent(), 'Notification');

  // The same message again leaves one toast, now last.
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent('institute-notification', { detail: { id: crypto.randomUUID(), message: 'Third notice', error: false } }),
    ),
  );
  assert.deepEqual(await shown(), ['Second notice', 'Fourth notice', 'Third notice']);
  await stack.getByRole('button', { name: 'Dismiss notification' }).first().click();
  assert.deepEqual(await shown(), ['Fourth notice', 'Third notice']);

  // Error notices enter the notification panel; opening it marks them seen.
  const bell = page.getByRole('button', { name: 'Notifications' });
  const count = bell.locator('.notification-count');
  const before = Number(await count.textContent());
  assert.ok(before >= 1);
  await bell.click();
  await page.locator('.notification-panel li', { hasText: 'Second notice' }).waitFor();
  await bell.click();
  assert.equal(await count.textContent(), '0');
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent('institute-notification', { detail: { id: crypto.randomUUID(), message: 'Later error', error: true } }),
    ),
  );
  await page.waitForFunction(() => document.querySelector('.notification-count')?.textContent === '1');

  // A toast raised while a dialog is open is drawn inside that dialog.
  await page.getByRole('button', { name: 'Lock workspace' }).click();
  const dialog = page.getByRole('dialog', { name: 'Set up security PIN' });
  await dialog.waitFor();
  await dialog.locator('.toast-stack').waitFor({ state: 'attached' });
  assert.equal(await page.locator('body > .toast-stack').count(), 0);
  assert.deepEqual(failures, []);
  await page.screenshot({ path: artifact('toasts.png') });
});

test('the dark theme recolours the page at once and is remembered', async (t) => {
  const { page, failures } = await openWorkspace(t);
  const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const picker = page.locator('.topbar .theme-picker');

  await page.emulateMedia({ colorScheme: 'light' });
  assert.equal(await theme(), 'light');
  assert.equal(await background(), 'rgb(234, 240, 247)');
  // The violet accent in the light theme: active navigation text and the primary gradient.
  assert.equal(
    await page.locator('[data-page="overview"]').evaluate((b) => getComputedStyle(b).color),
    'rgb(52, 99, 142)',
  );

  await picker.getByRole('button', { name: 'Dark' }).click();
  assert.equal(await theme(), 'dark');
  assert.equal(await background(), 'rgb(30, 35, 45)');
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), 'dark');
  assert.equal(await picker.getByRole('button', { name: 'Dark' }).getAttribute('aria-pressed'), 'true');
  assert.equal(await page.evaluate(() => localStorage.getItem('institute.appearance')), 'dark');
  await page.screenshot({ path: artifact('dark.png') });

  // "dark" ignores the computer; "system" follows it live.
  await page.emulateMedia({ colorScheme: 'light' });
  assert.equal(await theme(), 'dark');
  await picker.getByRole('button', { name: 'System' }).click();
  assert.equal(await theme(), 'light');
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');

  // The choice survives a reload.
  await picker.getByRole('button', { name: 'Dark' }).click();
  await page.emulateMedia({ colorScheme: 'light' });
  await page.reload();
  await page.locator('.app-shell').waitFor();
  assert.equal(await theme(), 'dark');
  assert.deepEqual(failures, []);
});
