// A dialog opens from several places and is drawn outside the section area, over whichever
// sections were opened before; their stylesheets stay for the page's life. Each dialog must look
// the same when it opens right after start-up and after every section was opened.
// Driven through the page against the harness and the real core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser, settled, fontsDrawn } from './harness.mjs';
import { look } from './look.mjs';
import { callOk, newPage, openWorkspace, seedOwner } from './session.mjs';
import { SECTIONS, openSection, computedStyles, differences } from './looks-support.mjs';
import { findByCard, seedInstitute } from './fees-support.mjs';

// Properties a stylesheet sets and the content of the moment does not.
const PROPERTIES = [
  'display', 'position', 'flex-direction', 'flex-wrap', 'align-items', 'justify-content', 'row-gap', 'column-gap',
  'grid-template-columns', 'font-size', 'font-weight', 'line-height', 'text-transform', 'text-align', 'white-space',
  'color', 'background-color', 'padding-top', 'padding-right', 'padding-bottom', 'padding-left', 'margin-top',
  'margin-bottom', 'border-top-width', 'border-bottom-width', 'border-left-width', 'border-top-left-radius',
  'box-shadow', 'opacity', 'min-width', 'max-width', 'overflow-y', 'visibility',
];

let browser;
let harness;
let seeded;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
  await seedOwner(harness);
  seeded = await seedInstitute(harness, {
    classes: [{ name: 'Physics', feeMinor: 200000 }],
    students: [{ name: 'Asha Silva', classes: ['Physics'] }],
  });
  // Part of this month paid, so the month can still be paid and discounted and has a receipt.
  const studentId = seeded.studentIds['Asha Silva'];
  const { current_month: month } = await callOk(harness, 'studentBilling', { studentId });
  await callOk(harness, 'recordMonthlyPayment', {
    studentId,
    classId: seeded.classIds.Physics,
    month,
    requestId: 'dialog-looks-1',
    amountMinor: 50000,
    method: 'cash',
    reference: '',
  });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function drawn(page) {
  await settled(page);
  await fontsDrawn(page);
  await settled(page);
}

async function closeAll(page) {
  for (let open = await page.locator('dialog[open]').count(); open > 0; open = await page.locator('dialog[open]').count()) {
    await page.keyboard.press('Escape');
    await page.waitForFunction((before) => document.querySelectorAll('dialog[open]').length < before, open);
  }
}

async function studentDetails(page, tab) {
  await page.keyboard.press('Control+k');
  const search = page.getByRole('dialog', { name: 'Search students' });
  await search.getByRole('button', { name: /Asha Silva/ }).click();
  const details = page.getByRole('dialog', { name: 'Student details' });
  await details.getByRole('tab', { name: tab }).click();
  await details.locator('[role="tabpanel"] > *').first().waitFor();
  await details.locator('[aria-busy="true"]').waitFor({ state: 'detached' });
  return details;
}

async function feesTab(page) {
  const details = await studentDetails(page, 'Fees & payments');
  const chosen = details.getByLabel('Select class');
  await chosen.selectOption(await chosen.locator('option', { hasText: 'Physics' }).getAttribute('value'));
  await details.locator('.month-card').first().waitFor();
  return details;
}

async function classEditorSchedule(page) {
  await openSection(page, 'classes');
  await page.getByRole('button', { name: '+ Add class', exact: true }).click();
  const editor = page.getByRole('dialog', { name: 'Add class' });
  await editor.getByRole('tab', { name: 'Schedule' }).click();
  await editor.getByRole('checkbox', { name: 'Tuesday' }).check();
  return editor;
}

/** The fee desk with the student found by card and the class chosen. */
async function feeDesk(page) {
  await openSection(page, 'fees');
  await findByCard(page, seeded.cards['Asha Silva'], 'Asha Silva');
  const chosen = page.getByLabel('Select class');
  await chosen.selectOption(await chosen.locator('option', { hasText: 'Physics' }).getAttribute('value'));
  const card = page.locator('.month-card');
  await card.waitFor();
  return card;
}

// Each dialog, as a user opens it; the answer is the dialog to compare.
const DIALOGS = [
  {
    name: 'student search',
    async open(page) {
      await page.keyboard.press('Control+k');
      const search = page.getByRole('dialog', { name: 'Search students' });
      await search.getByRole('button', { name: /Asha Silva/ }).waitFor();
      return search;
    },
  },
  {
    name: 'keyboard shortcuts',
    async open(page) {
      await page.keyboard.press('Control+/');
      return page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    },
  },
  { name: 'student details, overview', open: (page) => studentDetails(page, 'Overview') },
  { name: 'student details, fees', open: feesTab },
  { name: 'student details, attendance', open: (page) => studentDetails(page, 'Attendance') },
  { name: 'student details, progress', open: (page) => studentDetails(page, 'Progress') },
  {
    name: 'record payment',
    async open(page) {
      const details = await feesTab(page);
      await details.locator('.month-card').getByRole('button', { name: 'Make payment' }).first().click();
      return page.getByRole('dialog', { name: 'Record payment' });
    },
  },
  {
    name: 'student editor',
    async open(page) {
      await openSection(page, 'students');
      await page.getByRole('button', { name: '+ Add student' }).click();
      return page.getByRole('dialog', { name: 'Add student' });
    },
  },
  {
    name: 'teacher editor',
    async open(page) {
      await openSection(page, 'teachers');
      await page.getByRole('button', { name: 'Add teacher', exact: true }).click();
      return page.getByRole('dialog', { name: 'Add teacher' });
    },
  },
  {
    name: 'class editor, details',
    async open(page) {
      await openSection(page, 'classes');
      await page.getByRole('button', { name: '+ Add class', exact: true }).click();
      return page.getByRole('dialog', { name: 'Add class' });
    },
  },
  { name: 'class editor, schedule', open: classEditorSchedule },
  {
    name: 'time picker',
    async open(page) {
      const editor = await classEditorSchedule(page);
      await editor.getByRole('button', { name: 'Tuesday Start' }).click();
      return page.locator('dialog.datetime-panel');
    },
  },
  {
    name: 'subject details',
    async open(page) {
      await openSection(page, 'subjects');
      await page.getByRole('button', { name: 'Science', exact: true }).click();
      return page.getByRole('dialog', { name: 'Science' });
    },
  },
  {
    name: 'hall editor',
    async open(page) {
      await openSection(page, 'classes');
      await page.getByRole('button', { name: 'Halls', exact: true }).click();
      await page.getByRole('button', { name: 'Add hall' }).click();
      return page.getByRole('dialog', { name: 'Add hall' });
    },
  },
  {
    name: 'enrol student',
    async open(page) {
      await openSection(page, 'classes');
      await page.getByRole('button', { name: 'Enrol student', exact: true }).click();
      return page.getByRole('dialog', { name: 'Enrol student' });
    },
  },
  {
    name: 'monthly fee',
    async open(page) {
      const card = await feeDesk(page);
      await card.getByRole('button', { name: 'Set monthly fee' }).click();
      return page.getByRole('dialog', { name: 'Set monthly fee' });
    },
  },
  {
    name: 'monthly fee offer',
    async open(page) {
      const card = await feeDesk(page);
      await card.getByRole('button', { name: 'Apply discount' }).click();
      const offer = page.getByRole('dialog', { name: 'Monthly fee offer' });
      await offer.locator('.offer-preview dd').first().waitFor();
      return offer;
    },
  },
  {
    name: 'month picker',
    async open(page) {
      await feeDesk(page);
      await page.getByRole('button', { name: 'Month', exact: true }).click();
      return page.getByRole('dialog', { name: 'Select month' });
    },
  },
  {
    name: 'receipt',
    async open(page) {
      await feeDesk(page);
      await page.getByRole('button', { name: 'Payment history' }).click();
      await page.locator('.ledger-payments').getByRole('button', { name: 'Receipt' }).click();
      const receipt = page.getByRole('dialog', { name: 'Payment receipt' });
      await receipt.getByRole('img', { name: 'Receipt QR code' }).waitFor();
      return receipt;
    },
  },
  {
    name: 'exam form',
    async open(page) {
      await openSection(page, 'academics');
      await page.getByRole('button', { name: 'Create exam' }).click();
      return page.getByRole('dialog', { name: 'Create exam' });
    },
  },
];

test('every dialog looks the same when opened at start-up and after all sections were opened', async (t) => {
  for (const dialog of DIALOGS) {
    await t.test(dialog.name, async (t) => {
      const { page, failures } = await newPage(browser);
      t.after(() => page.close());
      await openWorkspace(page, harness);
      await drawn(page);
      let shown = await dialog.open(page);
      await shown.waitFor();
      await drawn(page);
      const first = await computedStyles(shown, PROPERTIES);
      await closeAll(page);
      for (const id of SECTIONS) await openSection(page, id);
      await openSection(page, 'overview');
      shown = await dialog.open(page);
      await shown.waitFor();
      await drawn(page);
      const again = await computedStyles(shown, PROPERTIES);
      const changed = differences(first, again);
      assert.deepEqual(changed.slice(0, 20), [], `${dialog.name} changed in ${changed.length} places`);
      await look(page, `dialog-looks-${dialog.name.replace(/\W+/g, '-')}`);
      assert.deepEqual(failures, []);
    });
  }
});
