import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { artifact } from './harness.mjs';
import { newPage, openWorkspace, sharedOwnerSession } from './session.mjs';
import { pageSizes } from './receipts-support.mjs';

const shared = sharedOwnerSession();

// Whether each match is shown, in document order.
async function shown(page, selector) {
  return page.locator(selector).evaluateAll((elements) =>
    // Hidden by its own rule or by an ancestor's.
    elements.map((element) => element.checkVisibility()),
  );
}

test('a printout of the main layout holds neither the frame nor the toasts, on card paper', async (t) => {
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  // A page zoomed to 130 % on screen prints at 100 %.
  await page.addInitScript(() => localStorage.setItem('institute.display.v1', JSON.stringify({ scale: 130 })));
  await openWorkspace(page, shared.harness);
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent('institute-notification', { detail: { id: crypto.randomUUID(), message: 'A toast', error: false } }),
    ),
  );
  await page.locator('body > .toast-stack .toast').waitFor();
  // The window controls are drawn once the shell has answered with the window's state.
  await page.getByRole('group', { name: 'Window controls' }).waitFor();
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).zoom), '1.3');
  const frame = '.sidebar, .topbar, .window-controls, body > .toast-stack';
  const parts = frame.split(', ');
  assert.deepEqual(
    Object.fromEntries(await Promise.all(parts.map(async (part) => [part, await shown(page, part)]))),
    Object.fromEntries(parts.map((part) => [part, [true]])),
  );

  await page.emulateMedia({ media: 'print' });
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).zoom), '1');
  assert.deepEqual(await shown(page, '#root'), [true]);
  assert.deepEqual(await shown(page, frame), [false, false, false, false]);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body, '::before').display), 'none');
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)');

  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  fs.writeFileSync(artifact('print-main-layout.pdf'), pdf);
  assert.deepEqual(pageSizes(pdf), [[85, 54]]);

  // With the card dialog open in the main layout, the card alone prints, without its print button.
  await page.evaluate(() => {
    const card = document.createElement('dialog');
    card.id = 'card-dialog';
    card.open = true;
    const face = document.createElement('div');
    face.className = 'card-face';
    face.textContent = 'Student card';
    const button = document.createElement('button');
    button.id = 'print-button';
    button.textContent = 'Print';
    card.append(face, button);
    document.querySelector('.app-shell').append(card);
  });
  await page.emulateMedia({ media: 'print' });
  assert.deepEqual(await shown(page, '.sidebar, .workspace-column, #card-dialog, .card-face, #print-button'), [
    false,
    false,
    true,
    true,
    false,
  ]);
  const card = await page.pdf({ preferCSSPageSize: true });
  fs.writeFileSync(artifact('print-card.pdf'), card);
  assert.deepEqual(pageSizes(card), [[85, 54]]);
  assert.deepEqual(failures, []);
});

test('a receipt host prints alone, without its heading rows and no-print parts', async (t) => {
  const { page, failures } = await newPage(shared.browser);
  t.after(() => page.close());
  await openWorkspace(page, shared.harness);
  // An open dialog prints too, as a plain block without its title-bar buttons.
  await page.getByRole('button', { name: 'Lock workspace' }).click();
  await page.getByRole('dialog', { name: 'Set up security PIN' }).waitFor();
  await page.emulateMedia({ media: 'print' });
  assert.deepEqual(await shown(page, 'dialog.security-pin-dialog'), [true]);
  assert.equal(
    await page.locator('dialog.security-pin-dialog').evaluate((d) => getComputedStyle(d).boxShadow + '|' + getComputedStyle(d).borderTopWidth),
    'none|0px',
  );
  await page.keyboard.press('Escape');
  await page.getByRole('dialog', { name: 'Set up security PIN' }).waitFor({ state: 'detached' });

  await page.evaluate(() => {
    const host = document.createElement('div');
    host.className = 'receipt-host';
    const dialog = document.createElement('dialog');
    dialog.open = true;
    const heading = document.createElement('div');
    heading.className = 'table-heading';
    heading.textContent = 'Receipt';
    const body = document.createElement('p');
    body.className = 'receipt-line';
    body.textContent = 'Paid in full';
    const button = document.createElement('button');
    button.className = 'no-print';
    button.textContent = 'Print';
    dialog.append(heading, body, button);
    host.append(dialog);
    document.body.append(host);
  });
  assert.deepEqual(await shown(page, '#root'), [false]);
  assert.deepEqual(await shown(page, '.receipt-host, .receipt-host dialog, .receipt-line'), [true, true, true]);
  assert.deepEqual(await shown(page, '.receipt-host .table-heading, .receipt-host .no-print'), [false, false]);
  assert.equal(await page.locator('.receipt-host dialog').evaluate((d) => getComputedStyle(d).color), 'rgb(0, 0, 0)');

  const pdf = await page.pdf({ preferCSSPageSize: true });
  fs.writeFileSync(artifact('print-receipt-host.pdf'), pdf);
  assert.ok(pageSizes(pdf).length >= 1);

  // Without a receipt host the page root prints again.
  await page.evaluate(() => document.querySelector('.receipt-host')?.remove());
  assert.deepEqual(await shown(page, '#root'), [true]);
  assert.deepEqual(failures, []);
});
