// The fee desk in Chromium against the real core, both on clocks held at fixed instants: card
// look-up, months and their statuses, payments taken exactly once, offers, fee changes, the
// ledger and the fee audit, in English, Sinhala and Tamil.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { settled } from './harness.mjs';
import { switchLanguage } from './look.mjs';
import { OWNER, callOk, recordCalls, sharedBrowser } from './session.mjs';
import {
  MARCH,
  afterPayment,
  amounts,
  chooseMonth,
  findByCard,
  institute,
  lookFees,
  monthCard,
  openDesk,
  openPage,
  paymentDialog,
  paymentRequests,
  payments,
  restartAsStaffAt,
  setInstituteZone,
  startFeeHarness,
  until,
} from './fees-support.mjs';

const shared = sharedBrowser();

const AMAYA = 'Amaya Perera';

/** Amaya joined Physics (2,000.00 a month), Art (no fee yet) and Chemistry (left in January). */
const DESK = {
  classes: [{ name: 'Physics', feeMinor: 200000 }, { name: 'Art' }, { name: 'Chemistry', feeMinor: 150000 }],
  students: [{ name: AMAYA, classes: ['Physics', 'Art', 'Chemistry'] }],
};

async function withdrawFromChemistry(harness, seeded) {
  await callOk(harness, 'unenroll', { studentId: seeded.studentIds[AMAYA], classId: seeded.classIds.Chemistry });
}

async function chooseClass(page, name) {
  const select = page.getByLabel('Select class');
  const value = await select.locator('option', { hasText: name }).getAttribute('value');
  await select.selectOption(value);
}

/** Enters an amount, reviews it and, when asked, confirms it. */
async function pay(page, amount, { confirm = true } = {}) {
  const dialog = paymentDialog(page);
  await dialog.getByLabel('Paying now').fill(amount);
  await dialog.getByRole('button', { name: 'Review payment' }).click();
  await dialog.getByRole('heading', { name: 'Confirm payment' }).waitFor();
  if (confirm) {
    await dialog.getByRole('button', { name: 'Confirm payment' }).click();
    await dialog.waitFor({ state: 'detached' });
    await afterPayment(page);
  }
}

test('a student enrolled in January is found by card in March and pays a month in two parts', async (t) => {
  const { harness, studentIds, classIds, cards } = await institute(t, DESK, { between: withdrawFromChemistry });
  const { page, failures } = await openPage(t, shared.browser, harness, MARCH);
  const calls = recordCalls(page);
  await openDesk(page);
  await lookFees(page, 'fees-desk-empty');

  // The card as a scanner might deliver it, lower case with blanks around, and sent twice
  // while the first look-up is still on its way: one look-up.
  await page.route('**/__command/institute_call', async (route) => {
    if (route.request().postDataJSON()?.method === 'findStudentByCard') await new Promise((r) => setTimeout(r, 400));
    await route.continue();
  });
  await page.getByLabel('Card code').fill(`  ${cards[AMAYA].toLowerCase()} `);
  await page.getByLabel('Card code').press('Enter');
  await page.getByLabel('Card code').press('Enter');
  await page.locator('.selected-student h2', { hasText: AMAYA }).waitFor();
  await page.unroute('**/__command/institute_call');
  assert.deepEqual(
    calls.filter((c) => c.method === 'findStudentByCard').map((c) => c.input),
    [{ code: cards[AMAYA] }],
  );
  assert.equal(await page.getByLabel('Card code').inputValue(), '');
  await page.getByText('Select an enrolled class to record payment.').waitFor();
  await page.locator('.outstanding-badges .badge', { hasText: '7,500.00' }).waitFor();
  await page.locator('.outstanding-badges .badge', { hasText: 'Months needing an amount: 3' }).waitFor();
  assert.deepEqual(await page.getByLabel('Select class').locator('option').allTextContents(), [
    'Choose a class',
    'Art',
    'Physics',
    'Chemistry · Withdrawn',
  ]);

  // March is the billing month; January and February are overdue.
  await chooseClass(page, 'Physics');
  await monthCard(page).getByRole('heading', { name: 'March 2026' }).waitFor();
  assert.deepEqual(await monthCard(page).locator('.badge').allTextContents(), ['Unpaid']);
  const overdue = page.locator('.overdue-months');
  assert.deepEqual(await overdue.locator('.overdue-month > span:first-child').allTextContents(), ['January 2026', 'February 2026']);
  assert.equal(await overdue.locator('.badge.overdue').count(), 2);
  await lookFees(page, 'fees-desk-month');

  await overdue.getByRole('button', { name: /January 2026/ }).click();
  await monthCard(page).getByRole('heading', { name: 'January 2026' }).waitFor();
  assert.deepEqual(await monthCard(page).locator('.badge').allTextContents(), ['Unpaid', 'Overdue']);
  assert.match((await amounts(page)).join(' | '), /2,000\.00 \| .*0\.00 \| .*2,000\.00/);

  // One minor unit above the balance never leaves the page.
  await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
  const dialog = paymentDialog(page);
  assert.equal(await dialog.getByLabel('Paying now').inputValue(), '2000.00');
  assert.equal(await dialog.getByLabel('Currency').count(), 0);
  await lookFees(page, 'fees-payment-entry');
  await dialog.getByLabel('Paying now').fill('2000.01');
  await dialog.getByRole('button', { name: 'Review payment' }).click();
  await dialog.getByRole('alert').filter({ hasText: 'Payment must be positive and cannot exceed the balance.' }).waitFor();
  await dialog.getByLabel('Paying now').fill('20.001');
  await dialog.getByRole('button', { name: 'Review payment' }).click();
  await dialog.getByRole('alert').filter({ hasText: 'Too many decimal places for this currency.' }).waitFor();
  assert.deepEqual(paymentRequests(calls), []);

  await dialog.getByLabel('Paying now').fill('500');
  await dialog.getByLabel('Method').selectOption('bank');
  await dialog.getByText('Payment details (optional)').click();
  await dialog.getByLabel('Reference').fill('SLIP-42');
  await dialog.getByRole('button', { name: 'Review payment' }).click();
  await dialog.getByRole('heading', { name: 'Confirm payment' }).waitFor();
  assert.match(await dialog.locator('.payment-summary').textContent(), /500\.00 · bank · Mar 15, 2026/);
  await lookFees(page, 'fees-payment-confirm');
  // The review step opens with the focus on its action, where Enter does not send the payment.
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Confirm payment');
  await page.keyboard.press('Enter');
  await settled(page);
  assert.deepEqual(paymentRequests(calls), []);
  await dialog.getByRole('button', { name: 'Confirm payment' }).click();
  await dialog.waitFor({ state: 'detached' });
  await afterPayment(page);
  const [first] = await payments(harness, studentIds[AMAYA]);
  await page.locator('.receipt-saved', { hasText: first.receipt_number }).waitFor();
  await monthCard(page).locator('.badge', { hasText: 'Partially paid' }).waitFor();
  assert.match((await amounts(page)).join(' | '), /2,000\.00 \| .*500\.00 \| .*1,500\.00/);
  assert.deepEqual(paymentRequests(calls).map(({ requestId: _id, ...rest }) => rest), [
    {
      studentId: studentIds[AMAYA],
      classId: classIds.Physics,
      month: '2026-01',
      amountMinor: 50000,
      method: 'bank',
      reference: 'SLIP-42',
      receivedOn: '2026-03-15',
      reason: '',
    },
  ]);

  // The rest of the month: the balance exactly.
  await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
  assert.equal(await dialog.getByLabel('Paying now').inputValue(), '1500.00');
  await pay(page, '1500.00');
  await monthCard(page).locator('.badge', { hasText: /^Paid$/ }).waitFor();
  assert.equal(await monthCard(page).getByRole('button', { name: 'Make payment' }).count(), 0);
  assert.equal(await monthCard(page).getByRole('button', { name: 'Apply discount' }).count(), 0);
  assert.equal((await payments(harness, studentIds[AMAYA])).length, 2);

  // The history: both payments, late because they were received in March for January.
  await page.getByRole('button', { name: 'Payment history' }).click();
  const ledger = page.locator('.fee-ledger');
  await ledger.locator('.ledger-payments tbody tr').nth(1).waitFor();
  assert.equal(await ledger.locator('.ledger-payments .badge', { hasText: 'Late payment' }).count(), 2);
  assert.deepEqual(await ledger.locator('.ledger-payments tbody tr td:nth-child(5)').allTextContents(), [
    OWNER.name,
    OWNER.name,
  ]);
  await ledger.getByLabel('Status').selectOption('Paid');
  assert.deepEqual(await ledger.locator('.ledger-charges tbody td:nth-child(2)').allTextContents(), ['2026-01']);
  await ledger.getByLabel('Status').selectOption('Cancelled');
  await ledger.getByText('Not charged').waitFor();
  assert.equal(await ledger.locator('.ledger-payments tbody tr').count(), 0);
  await ledger.getByLabel('Status').selectOption('');
  await lookFees(page, 'fees-history');
  await page.getByRole('button', { name: 'Hide history' }).click();

  // A class the student left is still listed and payable.
  await chooseClass(page, 'Chemistry');
  await chooseMonth(page, '2026-01');
  await monthCard(page).getByRole('button', { name: 'Make payment' }).waitFor();

  // A month without a known fee asks for it; a full fee of 0 waives the month.
  await chooseClass(page, 'Art');
  await chooseMonth(page, '2026-03');
  await monthCard(page).getByRole('heading', { name: 'March 2026' }).waitFor();
  assert.deepEqual(await amounts(page), ['Amount needed', 'Amount needed', 'Amount needed']);
  assert.deepEqual(await monthCard(page).locator('.badge').allTextContents(), ['Unpaid', 'Amount needed']);
  await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
  await dialog.getByText('Amount needed').waitFor();
  assert.equal(await dialog.getByLabel('Currency').inputValue(), 'LKR');
  await dialog.getByLabel('Full monthly fee').fill('0');
  assert.equal(await dialog.getByLabel('Paying now').inputValue(), '0');
  await lookFees(page, 'fees-payment-unknown-fee');
  await dialog.getByRole('button', { name: 'Save monthly fee' }).click();
  await dialog.waitFor({ state: 'detached' });
  await monthCard(page).locator('.badge', { hasText: 'Waived' }).waitFor();
  assert.equal(await monthCard(page).getByRole('button', { name: 'Apply discount' }).count(), 0);
  assert.equal((await payments(harness, studentIds[AMAYA])).length, 2);

  // Dues: who still owes for March, and a jump back to the desk with that month chosen.
  await page.getByRole('button', { name: 'Dues', exact: true }).click();
  const dues = page.locator('.dues-table');
  await dues.locator('tbody tr').first().waitFor();
  assert.deepEqual(await dues.locator('tbody td:nth-child(2)').allTextContents(), ['Physics']);
  await lookFees(page, 'fees-dues');
  // January: Chemistry, and Art whose fee is still unknown for that month.
  await chooseMonth(page, '2026-01');
  await until(
    async () => (await dues.locator('tbody td:nth-child(2)').allTextContents()).sort().join() === 'Art,Chemistry',
    'January dues',
  );
  assert.equal(await dues.locator('tbody tr', { hasText: 'Art' }).locator('td:nth-child(3)').textContent(), 'Amount needed');
  await chooseMonth(page, '2026-03');
  await until(async () => (await dues.locator('tbody td:nth-child(2)').allTextContents()).join() === 'Physics', 'March dues');
  await dues.getByRole('button', { name: 'Make payment' }).click();
  await monthCard(page).getByRole('heading', { name: 'March 2026' }).waitFor();
  assert.equal(await page.getByLabel('Select class').locator('option:checked').textContent(), 'Physics');

  // March paid from the student's details: the desk behind shows it paid once they close, so
  // the month is never offered for payment twice.
  await monthCard(page).getByRole('button', { name: 'Make payment' }).waitFor();
  await page.getByRole('button', { name: 'View details' }).click();
  const details = page.getByRole('dialog', { name: 'Student details' });
  await details.getByRole('tab', { name: 'Fees & payments' }).click();
  const detailsClass = details.getByLabel('Select class');
  await detailsClass.selectOption(await detailsClass.locator('option', { hasText: 'Physics' }).getAttribute('value'));
  await details.locator('.month-card').getByRole('heading', { name: 'March 2026' }).waitFor();
  await details.locator('.month-card').getByRole('button', { name: 'Make payment' }).click();
  await pay(page, '2000.00');
  await details.locator('.month-card .badge', { hasText: /^Paid$/ }).waitFor();
  await details.getByRole('button', { name: 'Close' }).first().click();
  await details.waitFor({ state: 'detached' });
  await monthCard(page).locator('.badge', { hasText: /^Paid$/ }).waitFor();
  assert.equal(await monthCard(page).getByRole('button', { name: 'Make payment' }).count(), 0);

  // An unknown card leaves the selection as it was.
  await page.getByLabel('Card code').fill('FFFFFFFFFFFFFFFFFFFFFFFF');
  await page.getByRole('button', { name: 'Find student' }).click();
  await page.locator('.student-finder').getByRole('alert').filter({ hasText: 'Card not found.' }).waitFor();
  await page.locator('.selected-student h2', { hasText: AMAYA }).waitFor();
  await page.getByRole('button', { name: 'Receipt lookup' }).waitFor();

  // The narrowest window in the dark theme.
  await page.setViewportSize({ width: 880, height: 820 });
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.getByRole('button', { name: 'Payment history' }).click();
  await page.locator('.ledger-payments tbody tr').first().waitFor();
  await lookFees(page, 'fees-desk-narrow-dark');
  assert.deepEqual(failures, []);
});

test('a payment whose reply is lost is retried with the same request id and recorded once', async (t) => {
  const seeded = await institute(t, DESK);
  let harness = seeded.harness;
  const student = seeded.studentIds[AMAYA];
  const { page, failures } = await openPage(t, shared.browser, harness, MARCH);
  const calls = recordCalls(page);
  const origin = harness.url;
  let target = harness;
  let mode = 'pass';
  // Every request of the page goes to the harness in use; a payment can be dropped before it
  // reaches the core, or reach it and lose its reply, with or without the harness restarting.
  await page.route(`${origin}**`, async (route) => {
    const request = route.request();
    const isPayment = request.method() === 'POST' && request.postDataJSON()?.method === 'recordMonthlyPayment';
    if (isPayment && mode === 'drop') {
      mode = 'pass';
      await route.abort('connectionreset');
      return;
    }
    const headers = { ...request.headers(), 'x-harness-token': target.token };
    const forward = () => route.fetch({ url: request.url().replace(origin, target.url), headers });
    if (isPayment && (mode === 'lose' || mode === 'restart')) {
      const restart = mode === 'restart';
      mode = 'pass';
      await forward();
      if (restart) {
        await target.stop();
        target = await startFeeHarness({ dataDir: target.dataDir, fixedTime: MARCH });
        harness = target;
        await callOk(target, 'signIn', { email: OWNER.email, password: OWNER.password });
      }
      await route.abort('connectionreset');
      return;
    }
    await route.fulfill({ response: await forward() });
  });
  t.after(() => target.stop());

  await openDesk(page);
  await findByCard(page, seeded.cards[AMAYA], AMAYA);
  await chooseClass(page, 'Physics');
  await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
  const dialog = paymentDialog(page);

  // A send that never reached the core, then "Back" and a changed amount: the request keeps
  // its id, since the page cannot tell a dropped request from a stored one.
  await pay(page, '90', { confirm: false });
  mode = 'drop';
  await dialog.getByRole('button', { name: 'Confirm payment' }).click();
  await dialog.getByRole('alert').waitFor();
  await dialog.getByRole('button', { name: 'Back' }).click();
  await pay(page, '100', { confirm: false });
  await dialog.getByRole('button', { name: 'Confirm payment' }).click();
  await dialog.waitFor({ state: 'detached' });
  await afterPayment(page);
  let sent = paymentRequests(calls);
  assert.deepEqual(sent.map((p) => p.amountMinor), [9000, 10000]);
  assert.equal(sent[0].requestId, sent[1].requestId);
  assert.equal((await payments(harness, student)).length, 1);

  // The core stores the payment and the reply is lost; the retry, by "Confirm payment" again
  // or by "Back" and the same payment reviewed anew, answers the stored receipt.
  for (const [round, lostBy, retry] of [
    [1, 'lose', 'confirm'],
    [2, 'restart', 'back'],
  ]) {
    await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
    await pay(page, '250', { confirm: false });
    mode = lostBy;
    await dialog.getByRole('button', { name: 'Confirm payment' }).click();
    await dialog.getByRole('alert').waitFor();
    assert.equal(await dialog.getByRole('heading', { name: 'Confirm payment' }).count(), 1);
    assert.equal((await payments(harness, student)).length, 1 + round);
    if (retry === 'back') {
      await dialog.getByRole('button', { name: 'Back' }).click();
      await pay(page, '250', { confirm: false });
    }
    await dialog.getByRole('button', { name: 'Confirm payment' }).click();
    await dialog.waitFor({ state: 'detached' });
    await afterPayment(page);
    sent = paymentRequests(calls);
    assert.equal(sent.at(-1).requestId, sent.at(-2).requestId);
    const stored = await payments(harness, student);
    assert.equal(stored.length, 1 + round, `payments after round ${round}`);
    const retried = stored.filter((p) => p.request_id === sent.at(-1).requestId);
    assert.equal(retried.length, 1);
    await page.locator('.receipt-saved', { hasText: retried[0].receipt_number }).waitFor();
  }

  // Without a failed send, "Back" starts a new request.
  await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
  await pay(page, '50', { confirm: false });
  await dialog.getByRole('button', { name: 'Back' }).click();
  await pay(page, '50');
  sent = paymentRequests(calls);
  assert.equal(new Set(sent.map((p) => p.requestId)).size, 4);
  await monthCard(page).locator('.badge', { hasText: 'Partially paid' }).waitFor();
  assert.match((await amounts(page)).join(' | '), /650\.00 \| .*1,350\.00/);
  assert.deepEqual(failures, []);
});

test('staff cannot backdate or set fees; the owner backdates with a reason up to today only', async (t) => {
  const seeded = await institute(t, DESK);
  const student = seeded.studentIds[AMAYA];
  {
    const { page } = await openPage(t, shared.browser, seeded.harness, MARCH);
    const calls = recordCalls(page);
    await openDesk(page);
    await findByCard(page, seeded.cards[AMAYA], AMAYA);
    await chooseClass(page, 'Physics');
    await monthCard(page).getByRole('button', { name: 'Set monthly fee' }).waitFor();
    await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
    const dialog = paymentDialog(page);
    await dialog.getByText('Payment details (optional)').click();
    await dialog.getByRole('button', { name: 'Received on' }).click();
    const calendar = page.getByRole('dialog', { name: 'Received on' });
    assert.equal(await calendar.getByRole('button', { name: '2026-03-15' }).isDisabled(), false);
    assert.equal(await calendar.getByRole('button', { name: '2026-03-16' }).isDisabled(), true);
    await calendar.getByRole('button', { name: '2026-03-10' }).click();
    await lookFees(page, 'fees-payment-backdated');
    await dialog.getByLabel('Paying now').fill('300');
    await dialog.getByRole('button', { name: 'Review payment' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Reason is required.' }).waitFor();
    await dialog.getByLabel('Reason').fill('Paid at the branch office');
    await pay(page, '300');
    assert.deepEqual(
      paymentRequests(calls).map((p) => [p.receivedOn, p.reason]),
      [['2026-03-10', 'Paid at the branch office']],
    );
    const [stored] = await payments(seeded.harness, student);
    assert.equal(stored.received_on, '2026-03-10');
    await page.close();
  }

  const staff = await restartAsStaffAt(seeded.harness, MARCH);
  t.after(() => staff.stop());
  const { page, failures } = await openPage(t, shared.browser, staff, MARCH);
  const calls = recordCalls(page);
  await openDesk(page);
  await findByCard(page, seeded.cards[AMAYA], AMAYA);
  await chooseClass(page, 'Physics');
  await monthCard(page).getByRole('button', { name: 'Make payment' }).waitFor();
  assert.equal(await page.getByRole('button', { name: 'Set monthly fee' }).count(), 0);
  await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
  const dialog = paymentDialog(page);
  await dialog.getByText('Payment details (optional)').click();
  await dialog.getByLabel('Reference').waitFor();
  assert.equal(await dialog.getByRole('button', { name: 'Received on' }).count(), 0);
  assert.equal(await dialog.getByLabel('Reason').count(), 0);
  await lookFees(page, 'fees-payment-staff');
  await pay(page, '200');
  const [sent] = paymentRequests(calls);
  assert.equal(Object.hasOwn(sent, 'receivedOn') || Object.hasOwn(sent, 'reason'), false);
  const stored = await payments(staff, student);
  assert.equal(stored.length, 2);
  assert.equal(stored.find((p) => p.request_id === sent.requestId).received_on, '2026-03-15');
  assert.deepEqual(failures, []);
});

test('offers round the fee up, never go below what was paid, and a December fee change starts in January', async (t) => {
  const seeded = await institute(
    t,
    { classes: [{ name: 'Maths', feeMinor: 10000 }], students: [{ name: AMAYA, classes: ['Maths'] }] },
    { setupAt: '2026-12-01T05:00:00+00:00', at: '2026-12-10T05:00:00+00:00' },
  );
  const { harness } = seeded;
  const student = seeded.studentIds[AMAYA];
  const { page, failures } = await openPage(t, shared.browser, harness, '2026-12-10T05:00:00+00:00');
  const calls = recordCalls(page);
  await openDesk(page);
  await findByCard(page, seeded.cards[AMAYA], AMAYA);
  await chooseClass(page, 'Maths');
  await monthCard(page).getByRole('heading', { name: 'December 2026' }).waitFor();

  // The preview: 33.33 % of 100.00 leaves 66.67, rounded up to the next cent.
  await monthCard(page).getByRole('button', { name: 'Apply discount' }).click();
  const offer = page.getByRole('dialog', { name: 'Monthly fee offer' });
  const discount = offer.getByLabel('Discount (%)');
  assert.equal(await discount.inputValue(), '0');
  const apply = offer.getByRole('button', { name: 'Apply offer' });
  const preview = async () => offer.locator('.offer-preview dd').allTextContents();
  for (const [text, enabled, after] of [
    ['33.33', true, '66.67'],
    ['100', true, '0.00'],
    ['100.5', false, undefined],
    ['1000', false, undefined],
    ['12.345', false, undefined],
  ]) {
    await discount.fill(text);
    assert.equal(await apply.isEnabled(), enabled, `Apply offer for ${text}`);
    const shown = await preview();
    if (after === undefined) assert.deepEqual(shown, [], `no preview for ${text}`);
    else assert.match(shown[2], new RegExp(`${after.replace('.', '\\.')}$`), `fee after ${text}`);
  }
  await discount.fill('33.33');
  assert.match((await preview()).join(' | '), /100\.00 \| .*33\.33 \| .*66\.67 \| .*0\.00 \| .*66\.67/);
  await offer.getByLabel('Reason').fill('Sibling discount');
  await lookFees(page, 'fees-offer');
  await apply.click();
  await offer.waitFor({ state: 'detached' });
  await monthCard(page).locator('.badge', { hasText: 'Discount (%): 33.33' }).waitFor();
  assert.match((await amounts(page))[0], /66\.67$/);

  // Paid 60.00 of 66.67; a half-fee offer (50.00) would go below it.
  await monthCard(page).getByRole('button', { name: 'Make payment' }).click();
  await pay(page, '60');
  await monthCard(page).getByRole('button', { name: 'Apply discount' }).click();
  assert.equal(await discount.inputValue(), '33.33');
  await discount.fill('50');
  await offer.getByRole('alert').filter({ hasText: 'An offer cannot reduce the fee below money already collected.' }).waitFor();
  assert.equal(await apply.isDisabled(), true);
  // Lowering an existing offer is the core's refusal, shown in the dialog.
  await discount.fill('10');
  await offer.getByLabel('Reason').fill('Try to lower');
  await apply.click();
  await offer.getByRole('alert').filter({ hasText: 'An existing offer cannot be reduced.' }).waitFor();
  await offer.getByRole('button', { name: 'Close' }).click();
  await offer.waitFor({ state: 'detached' });

  // A new monthly fee set in December starts in January; December keeps its fee.
  await monthCard(page).getByRole('button', { name: 'Set monthly fee' }).click();
  const fee = page.getByRole('dialog', { name: 'Set monthly fee' });
  await fee.locator('.effective-month', { hasText: 'January 2027' }).waitFor();
  assert.equal(await fee.getByLabel('Currency').inputValue(), 'LKR');
  await fee.getByLabel('Monthly fee').fill('120');
  await fee.getByLabel('Reason').fill('New syllabus');
  await lookFees(page, 'fees-monthly-fee');
  await fee.getByRole('button', { name: 'Save' }).click();
  await fee.waitFor({ state: 'detached' });
  assert.deepEqual(
    calls.filter((c) => c.method === 'setStudentFee').map((c) => c.input),
    [{ studentId: student, classId: seeded.classIds.Maths, month: '2027-01', amountMinor: 12000, currency: 'LKR', reason: 'New syllabus' }],
  );
  await monthCard(page).locator('.badge', { hasText: 'Partially paid' }).waitFor();
  assert.match((await amounts(page))[0], /66\.67$/);

  // The audit trail on the profile page (every row carries the same held instant).
  await page.locator('.account-row').click();
  const panel = page.locator('.audit-panel');
  await panel.getByRole('listbox', { name: 'Select student' }).getByRole('option', { name: AMAYA }).click();
  await panel.locator('tbody tr').nth(3).waitFor();
  const rows = await panel.locator('tbody tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].slice(1).map((td) => td.textContent)),
  );
  assert.deepEqual(rows.sort(), [
    [OWNER.name, 'issue', 'Automatic monthly fee'],
    [OWNER.name, 'offer', 'Sibling discount'],
    [OWNER.name, 'payment', ''],
    [OWNER.name, 'rate', 'New syllabus'],
  ]);
  await lookFees(page, 'fees-audit');
  assert.deepEqual(failures, []);
});

test('the desk, the payment steps and the history read in Sinhala and Tamil', async (t) => {
  const seeded = await institute(t, DESK);
  const { harness } = seeded;
  await callOk(harness, 'recordMonthlyPayment', {
    studentId: seeded.studentIds[AMAYA],
    classId: seeded.classIds.Physics,
    month: '2026-01',
    requestId: 'seed-1',
    amountMinor: 50000,
    method: 'cash',
    reference: '',
  });
  const { page, failures } = await openPage(t, shared.browser, harness, MARCH);
  for (const language of ['si', 'ta']) {
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await page.locator('[data-page="fees"]').click();
    const card = page.locator('[data-scan-input]');
    await card.fill(seeded.cards[AMAYA]);
    await card.press('Enter');
    await page.locator('.selected-student h2', { hasText: AMAYA }).waitFor();
    await page.locator('.billing-choice select').selectOption(seeded.classIds.Physics);
    await monthCard(page).waitFor();
    await lookFees(page, `fees-desk-${language}`);
    await monthCard(page).locator('.month-actions button.primary').click();
    const dialog = page.locator('dialog.payment-dialog');
    await dialog.locator('.payment-details summary').click();
    await lookFees(page, `fees-payment-entry-${language}`);
    await dialog.locator('button[type="submit"]').click();
    await dialog.locator('.payment-confirmation').waitFor();
    await lookFees(page, `fees-payment-confirm-${language}`);
    await dialog.locator('.popup-close').click();
    await dialog.waitFor({ state: 'detached' });
    await page.locator('.history-toggle').click();
    await page.locator('.ledger-payments tbody tr').first().waitFor();
    await lookFees(page, `fees-history-${language}`);
  }
  assert.deepEqual(failures, []);
});

test('the desk opens on the billing month even when the institute zone has moved on', async (t) => {
  // 31 March 12:00 UTC is already 1 April in Kiritimati; billing runs on UTC.
  const at = '2026-03-31T12:00:00+00:00';
  const seeded = await institute(t, DESK, { at });
  await setInstituteZone(seeded.harness, 'Pacific/Kiritimati');
  const { page, failures } = await openPage(t, shared.browser, seeded.harness, at);
  const calls = recordCalls(page);
  await openDesk(page);
  await findByCard(page, seeded.cards[AMAYA], AMAYA);
  await page.getByRole('button', { name: 'Month', exact: true }).filter({ hasText: 'March 2026' }).waitFor();
  assert.deepEqual(
    calls.filter((c) => c.method === 'studentBilling').map((c) => c.input.month),
    ['2026-04', '2026-03'],
  );
  await chooseClass(page, 'Physics');
  await monthCard(page).getByRole('heading', { name: 'March 2026' }).waitFor();
  assert.deepEqual(failures, []);
});
