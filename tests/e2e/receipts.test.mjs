import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { startHarness } from './harness.mjs';
import { OWNER, callOk, newPage, recordCalls, seedOwner, sharedBrowser } from './session.mjs';
import { switchLanguage } from './look.mjs';
import {
  MONTHLY_FEE,
  pageSizes,
  pay,
  readPrintedCode,
  seedClass,
  seedStudent,
  lookAtReceipt,
  lookInLayout,
  setInstituteLanguage,
  wording,
} from './receipts-support.mjs';

const LOGO = fileURLToPath(new URL('../../web/src/assets/128x128.png', import.meta.url));

const shared = sharedBrowser();

/** An institute of its own for one test: the owner signed in and a class with a monthly fee. */
async function institute(t) {
  const harness = await startHarness();
  t.after(() => harness.stop());
  await seedOwner(harness);
  return { harness, klass: await seedClass(harness) };
}

/** A section of the sidebar, named in the interface's language. */
async function openSection(page, name, language = 'en') {
  const w = (key) => wording(language, key);
  await page.getByRole('navigation', { name: w('Main navigation') }).getByRole('button', { name: w(name) }).click();
}

/** The fees section's look-up tab, as the desk shows it. */
async function openLookup(page, language = 'en') {
  await openSection(page, 'Fees', language);
  await page.getByRole('button', { name: wording(language, 'Receipt lookup'), exact: true }).click();
}

async function lookUp(page, code) {
  await page.getByLabel('Receipt number or QR code').fill(code);
  await page.getByRole('button', { name: 'Find receipt' }).click();
}

/** The texts of the matches, with the no-break spaces of money written as plain spaces. */
async function texts(locator) {
  return (await locator.allTextContents()).map((text) => text.replace(/\u00a0/g, ' '));
}

/** The receipt host's print page rule. */
async function pageRule(page) {
  return page.evaluate(() => {
    const rules = document.querySelectorAll('style[data-receipt-page]');
    return [...rules].map((rule) => `${rule.media}|${rule.textContent}`);
  });
}

/** Where the QR image lies on the printed paper, in CSS pixels from the paper's corner, with room around it. */
async function qrBox(dialog) {
  const paper = await dialog.getByRole('article').boundingBox();
  const code = await dialog.getByRole('img', { name: 'Receipt QR code' }).boundingBox();
  const room = 24;
  return {
    x: Math.max(0, code.x - paper.x - room),
    y: Math.max(0, code.y - paper.y - room),
    width: code.width + 2 * room,
    height: code.height + 2 * room,
  };
}

// Each test has an institute of its own, so the three run side by side.
describe('receipts', { concurrency: true }, () => {
  test('a receipt prints alone on one A4 page and on a roll as long as itself; its printed QR finds it again', async (t) => {
    const { harness, klass } = await institute(t);
    const { student, month } = await seedStudent(harness, klass, 'Amaya Perera');
    const first = await pay(harness, { student, klass, month, amountMinor: 200000 });
    const second = await pay(harness, { student, klass, month, amountMinor: 300000, reference: 'BOC-7781' });
    const { page, failures } = await newPage(shared.browser);
    t.after(() => page.close());
    const calls = recordCalls(page);
    await page.goto(harness.url);
    await openLookup(page);

    // The receipt number is matched exactly: in lower case it is another number.
    await lookUp(page, second.receipt_number.toLowerCase());
    await page.getByRole('alert').filter({ hasText: 'NOT_FOUND: Receipt not found.' }).waitFor();
    await lookInLayout(page, 'receipt-lookup-en', '.receipt-lookup');
    // The installation id is compared with its letter case: in upper case it names another installation.
    const [, , installation, paymentId] = second.qr.split(':');
    await lookUp(page, `ULVARA-RECEIPT:1:${installation.toUpperCase()}:${paymentId}`);
    await page.getByRole('alert').filter({ hasText: 'INVALID_RECEIPT: This QR belongs to another installation or is invalid.' }).waitFor();

    await lookUp(page, second.receipt_number);
    const dialog = page.getByRole('dialog', { name: 'Payment receipt' });
    await dialog.waitFor();
    assert.equal(await page.getByRole('alert').count(), 0);
    // The second payment of the month shows the first as paid before, and the whole fee as due.
    const summary = dialog.locator('.receipt-summary');
    assert.deepEqual(await summary.locator('dt').allTextContents(), ['Fee due', 'Paid before', 'Balance remaining']);
    assert.deepEqual(await texts(summary.locator('dd')), ['LKR 5,000.00', 'LKR 2,000.00', 'LKR 0.00']);
    await dialog.getByText('Reference: BOC-7781').waitFor();
    await dialog.getByRole('img', { name: 'Receipt QR code' }).waitFor();
    await dialog.getByRole('button', { name: 'A4 page' }).and(page.locator('[aria-pressed="true"]')).waitFor();
    await lookAtReceipt(page, 'receipt-a4-en');

    await page.emulateMedia({ media: 'print' });
    assert.deepEqual(await pageRule(page), ['print|@page { size: A4; margin: 0; }']);
    const box = await qrBox(dialog);
    const a4 = await page.pdf({ preferCSSPageSize: true, printBackground: true });
    assert.deepEqual(pageSizes(a4), [[210, 297]]);
    const code = readPrintedCode(a4, 'receipt-a4', box);
    assert.equal(code, second.qr);
    await page.emulateMedia({ media: 'screen' });

    // The roll: a page 80 mm wide and as long as the drawn receipt and 2 mm.
    await dialog.getByRole('button', { name: '80 mm roll' }).click();
    const roll = dialog.getByRole('article');
    await roll.getByText('Paid before').waitFor();
    assert.deepEqual(await texts(roll.locator('.roll-row', { hasText: 'Paid before' }).locator('dd')), ['−LKR 2,000.00']);
    await page.waitForFunction(() => document.querySelector('style[data-receipt-page]')?.textContent.includes('80mm'));
    const drawnMm = await roll.evaluate((paper) => Math.ceil(paper.offsetHeight / (96 / 25.4)) + 2);
    assert.deepEqual(await pageRule(page), [`print|@page { size: 80mm ${drawnMm}mm; margin: 0; }`]);
    await lookAtReceipt(page, 'receipt-roll-en');
    await page.emulateMedia({ media: 'print' });
    const rollBox = await qrBox(dialog);
    const rollPdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
    assert.deepEqual(pageSizes(rollPdf), [[80, drawnMm]]);
    assert.equal(readPrintedCode(rollPdf, 'receipt-roll', rollBox), second.qr);
    await page.emulateMedia({ media: 'screen' });

    // Back on A4 the A4 rule returns; printing goes to the native print operation.
    await dialog.getByRole('button', { name: 'A4 page' }).click();
    assert.deepEqual(await pageRule(page), ['print|@page { size: A4; margin: 0; }']);
    await dialog.getByRole('button', { name: 'Print receipt' }).click();
    await page.waitForFunction(() => !document.querySelector('.receipt-dialog .primary')?.disabled);
    assert.ok(calls.some((c) => c.method === 'printReceipt'));
    await dialog.getByRole('button', { name: 'Close' }).last().click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await pageRule(page), []);
    assert.equal(await page.locator('.receipt-host').count(), 0);

    // The code read from the paper, pasted with spaces around it, opens the same receipt.
    await lookUp(page, `  ${code}  `);
    await dialog.waitFor();
    assert.equal(await dialog.locator('.receipt-meta .receipt-number').textContent(), second.receipt_number);
    const lookups = calls.filter((c) => c.method === 'lookupReceipt').map((c) => c.input.code);
    assert.deepEqual(lookups.slice(-1), [`  ${code}  `]);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // A month paid in one payment has nothing paid before.
    await lookUp(page, first.receipt_number);
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('.receipt-summary dt').allTextContents(), ['Fee due', 'Balance remaining']);
    assert.deepEqual((await texts(dialog.locator('.receipt-summary dd'))).slice(-1), ['LKR 3,000.00']);

    // A refused print says the payment is safe, and the receipt can be printed again.
    await callOk(harness, 'signOut');
    await dialog.getByRole('button', { name: 'Print receipt' }).click();
    const refused = dialog.getByRole('alert');
    await refused.filter({ hasText: 'Printing failed. Payment is saved; retry printing. Sign in to continue.' }).waitFor();
    await callOk(harness, 'signIn', { email: OWNER.email, password: OWNER.password });
    await dialog.getByRole('button', { name: 'Print receipt' }).click();
    await refused.waitFor({ state: 'detached' });
    assert.equal(calls.filter((c) => c.method === 'printReceipt').length, 3);
    assert.deepEqual(failures, []);
  });

  test('a 10 % offer shows its discount line, and receipts keep the language they were paid in', async (t) => {
    const { harness, klass } = await institute(t);
    const receipts = {};
    for (const [language, name] of [
      ['ta', 'Kavin Raj'],
      ['si', 'Nimali Silva'],
    ]) {
      const { student, month } = await seedStudent(harness, klass, name);
      await callOk(harness, 'applyFeeOffer', {
        studentId: student.id,
        classId: klass.id,
        month,
        reason: 'Sibling discount',
        discountBasisPoints: 1000,
      });
      await setInstituteLanguage(harness, language);
      receipts[language] = await pay(harness, { student, klass, month, amountMinor: 450000 });
    }
    await setInstituteLanguage(harness, 'en');
    assert.equal(receipts.ta.discount_basis_points, 1000);
    const { page, failures } = await newPage(shared.browser);
    t.after(() => page.close());
    await page.goto(harness.url);
    await openLookup(page);

    // The interface is English; the receipt is Tamil, as it was when paid.
    await lookUp(page, receipts.ta.receipt_number);
    const tamil = page.getByRole('dialog', { name: 'கொடுப்பனவுப் பற்றுச்சீட்டு' });
    await tamil.waitFor();
    assert.equal(await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Fees' }).count(), 1);
    const discount = tamil.locator('.receipt-discount td');
    assert.equal(await discount.first().textContent(), 'தள்ளுபடி (10%)');
    assert.match(await discount.last().textContent(), /^−.*500\.00$/);
    assert.equal(await page.locator('.receipt-host').getAttribute('lang'), 'ta');
    await lookAtReceipt(page, 'receipt-a4-ta-in-en');
    await tamil.getByRole('button', { name: '80 mm சுருள்' }).click();
    await tamil.locator('.roll-row', { hasText: 'தள்ளுபடி (10%)' }).waitFor();
    await page.keyboard.press('Escape');

    // Each receipt in its own language under the matching interface, on A4 and on the roll.
    for (const language of ['si', 'ta']) {
      const w = (key) => wording(language, key);
      await switchLanguage(harness, page, language);
      await openLookup(page, language);
      await lookInLayout(page, `receipt-lookup-${language}`, '.receipt-lookup');
      await page.getByLabel(w('Receipt number or QR code')).fill(receipts[language].receipt_number);
      await page.getByRole('button', { name: w('Find receipt') }).click();
      const dialog = page.getByRole('dialog', { name: w('Payment receipt') });
      await dialog.getByRole('img', { name: w('Receipt QR code') }).waitFor();
      await dialog.locator('.receipt-discount').getByText(`${w('Discount')} (10%)`).waitFor();
      await lookAtReceipt(page, `receipt-a4-${language}`);
      await dialog.getByRole('button', { name: w('80 mm roll') }).click();
      await dialog.getByRole('img', { name: w('Receipt QR code') }).waitFor();
      await lookAtReceipt(page, `receipt-roll-${language}`);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    }
    await setInstituteLanguage(harness, 'en');
    assert.deepEqual(failures, []);
  });

  test('the designer previews each keystroke, sends the logo only when it changed and discards back to the saved design', async (t) => {
    const { harness } = await institute(t);
    const { page, failures } = await newPage(shared.browser);
    t.after(() => page.close());
    const calls = recordCalls(page);
    const sentDesigns = () => calls.filter((c) => c.method === 'saveReceiptDesign').map((c) => c.input);
    await page.goto(harness.url);
    await openSection(page, 'Settings');
    await page.getByRole('button', { name: 'Receipt design' }).click();
    const form = page.getByRole('form', { name: 'Receipt design' });
    const save = form.getByRole('button', { name: 'Save design' });
    const discard = form.getByRole('button', { name: 'Discard changes' });
    const preview = page.getByRole('region', { name: 'Receipt preview' });
    await preview.getByRole('img', { name: 'Receipt QR code' }).waitFor();
    assert.equal(await save.isDisabled(), true);
    assert.equal(await discard.count(), 0);
    // The sample shows its 10 % discount in the institute's currency.
    await preview.getByText('Discount (10%)').waitFor();
    await lookInLayout(page, 'designer-a4-en', '.receipt-designer');

    const saveAndWait = async () => {
      const earlier = sentDesigns().length;
      await save.click();
      await discard.waitFor({ state: 'detached' });
      await page.getByText('Receipt design saved.').first().waitFor();
      assert.equal(sentDesigns().length, earlier + 1);
      return sentDesigns().at(-1);
    };

    // Only the logo changes: the design is dirty, and the save sends the logo with every other field as it was.
    const before = await callOk(harness, 'getReceiptDesign');
    const chooser = page.waitForEvent('filechooser');
    await form.getByRole('button', { name: 'Receipt logo · Choose photo' }).click();
    await (await chooser).setFiles(LOGO);
    await form.getByRole('button', { name: 'Receipt logo · Change photo' }).waitFor();
    await preview.locator('img.receipt-logo').waitFor();
    assert.equal(await save.isDisabled(), false);
    const withLogo = await saveAndWait();
    const { logo, ...fields } = withLogo;
    const { version: _version, logoId: _logoId, ...unchanged } = before;
    assert.deepEqual(fields, unchanged);
    assert.equal(logo.name, '128x128.png');
    assert.equal(logo.data, fs.readFileSync(LOGO).toString('base64'));
    const stored = await callOk(harness, 'getReceiptDesign');
    assert.equal(typeof stored.logoId, 'string');
    assert.equal(stored.version, before.version + 1);

    // A text change alone leaves the logo out of the save, and the stored logo stays.
    await form.getByLabel('Title').fill('Fee receipt');
    await preview.getByText('Fee receipt', { exact: true }).waitFor();
    const retitled = await saveAndWait();
    assert.equal(Object.hasOwn(retitled, 'logo'), false);
    assert.equal((await callOk(harness, 'getReceiptDesign')).logoId, stored.logoId);

    // Removing the logo sends null.
    await form.getByRole('button', { name: 'Remove photo' }).click();
    await form.getByRole('button', { name: 'Receipt logo · Choose photo' }).waitFor();
    assert.equal(await preview.locator('img.receipt-logo').count(), 0);
    assert.equal((await saveAndWait()).logo, null);
    const saved = await callOk(harness, 'getReceiptDesign');
    assert.equal(saved.logoId, null);

    // Edits in both formats and a new logo, then "Discard changes" puts the saved design back.
    await form.getByLabel('Institute name').fill('Changed Institute');
    await preview.getByText('Changed Institute').waitFor();
    await form.getByRole('radio', { name: 'Ember' }).check();
    assert.equal(await preview.getByRole('article').getAttribute('data-accent'), 'ember');
    const again = page.waitForEvent('filechooser');
    await form.getByRole('button', { name: 'Receipt logo · Choose photo' }).click();
    await (await again).setFiles(LOGO);
    await form.getByRole('button', { name: 'Receipt logo · Change photo' }).waitFor();
    // The preview tab hides the A4 fields but keeps their values; "Print on" is a choice of its own.
    await form.getByRole('tab', { name: '80 mm roll' }).click();
    assert.equal(await form.getByRole('radio', { name: 'Ember' }).count(), 0);
    await form.getByRole('checkbox', { name: 'Cashier name' }).uncheck();
    const printOn = form.getByRole('group', { name: 'Print on' });
    assert.equal(await printOn.getByRole('button', { name: 'A4 page' }).getAttribute('aria-pressed'), 'true');
    await printOn.getByRole('button', { name: '80 mm roll' }).click();
    assert.equal(await printOn.getByRole('button', { name: '80 mm roll' }).getAttribute('aria-pressed'), 'true');
    await preview.getByText('Changed Institute').waitFor();
    assert.equal(await preview.getByText('Front desk').count(), 0);
    await lookInLayout(page, 'designer-roll-en', '.receipt-designer');
    await form.getByRole('tab', { name: 'A4 page' }).click();
    assert.equal(await form.getByRole('radio', { name: 'Ember' }).isChecked(), true);

    await discard.click();
    await discard.waitFor({ state: 'detached' });
    assert.equal(await form.getByLabel('Institute name').inputValue(), saved.instituteName);
    assert.equal(await form.getByRole('radio', { name: 'Navy' }).isChecked(), true);
    await form.getByRole('button', { name: 'Receipt logo · Choose photo' }).waitFor();
    assert.equal(await printOn.getByRole('button', { name: 'A4 page' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await save.isDisabled(), true);

    // A name that is blank once trimmed passes the browser's check and is refused by the core, as received.
    await form.getByLabel('Institute name').fill('   ');
    await save.click();
    await form.getByRole('alert').filter({ hasText: 'VALIDATION: instituteName is required.' }).waitFor();
    assert.equal(await form.getByLabel('Institute name').inputValue(), '   ');
    assert.equal((await callOk(harness, 'getReceiptDesign')).version, saved.version);
    await discard.click();

    for (const language of ['si', 'ta']) {
      const w = (key) => wording(language, key);
      await switchLanguage(harness, page, language);
      await openSection(page, 'Settings', language);
      await page.getByRole('button', { name: w('Receipt design') }).click();
      await page.getByRole('region', { name: w('Receipt preview') }).getByRole('img', { name: w('Receipt QR code') }).waitFor();
      await lookInLayout(page, `designer-a4-${language}`, '.receipt-designer');
      const designer = page.getByRole('form', { name: w('Receipt design') });
      await designer.getByRole('tab', { name: w('80 mm roll') }).click();
      await designer.getByRole('checkbox', { name: w('Cashier name') }).waitFor();
      await lookInLayout(page, `designer-roll-${language}`, '.receipt-designer');
    }
    await setInstituteLanguage(harness, 'en');
    assert.deepEqual(failures, []);
  });
});
