// Where the keyboard focus is in the page's dialogs in the real window, driven with real keys
// (X key events into the program's window): a record dialog opens on its first field; the
// payment dialog's steps each take the focus (Enter reviews, and the review step holds the focus
// on its action, which Enter does not press); the optional-details question opens on its answer
// and Tab keeps going round its two buttons.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until, windowId, x } from './desktop.mjs';
import { DRAWN, TITLE, callOk, pagePicture, seedScienceClass, signedUpProgram, speak } from './support.mjs';

/** Presses KEYS (xdotool names, one chord each) on the program's window, as a person would. */
function press(desktop, ...keys) {
  const id = windowId(desktop, TITLE);
  x(desktop, 'xdotool', ['windowactivate', '--sync', id]);
  x(desktop, 'xdotool', ['key', '--clearmodifiers', '--delay', '40', ...keys]);
}

/** Types TEXT on the program's window with real key events. */
function type(desktop, text) {
  x(desktop, 'xdotool', ['type', '--clearmodifiers', '--delay', '40', text]);
}

/**
 * What has the focus once the page has drawn what the keys did: "the page" for the body, "the
 * dialog" for a dialog itself, else the control's name; with the dialog it sits in.
 */
async function focused(session) {
  return session.scriptAsync(`${DRAWN}
    const e = document.activeElement;
    const within = e && e.closest('dialog') ? e.closest('dialog').getAttribute('aria-label') : null;
    if (e === null || e === document.body) return { name: 'the page', within };
    if (e.tagName === 'DIALOG') return { name: 'the dialog', within };
    const label = e.getAttribute('aria-label') || (e.labels && e.labels.length > 0 ? e.labels[0].querySelector('.field-caption, span')?.textContent || e.labels[0].textContent : e.textContent);
    return { name: label.replace(/\\s+/g, ' ').trim(), within };`);
}

/** Waits until the focus is on NAME inside the dialog WITHIN; answers what had it last. */
async function focusReaches(session, name, within) {
  let seen;
  await until(async () => {
    seen = await focused(session);
    return seen.name === name && seen.within === within;
  }, () => `the focus on "${name}" in "${within}" (it is on ${JSON.stringify(seen)})`, { limit: 20_000 });
  return seen;
}

test('the payment dialog\'s steps take the focus, and the keyboard alone reviews, goes back and pays', async (t) => {
  const { desktop, session } = await signedUpProgram(t);
  const { klass, student } = await seedScienceClass(session);
  const card = (await callOk(session, 'listStudents')).find((row) => row.id === student.id).card_code;
  await session.reload();
  await session.waitCss('.app-shell');
  await (await session.waitRole('button', 'Fees', { within: '.sidebar-nav' })).click();
  await (await session.waitRole('textbox', 'Card code')).fill(card);
  await (await session.waitRole('button', 'Find student')).click();
  await session.waitText('.selected-student h2', 'Kamal Silva');
  const classes = await session.waitRole('combobox', 'Select class');
  await classes.select(String(klass.id));
  await (await session.waitRole('button', 'Make payment')).click();
  await session.waitRole('dialog', 'Record payment');

  // Opened: the first field, where the amount is typed.
  await focusReaches(session, 'Paying now', 'Record payment');
  await pagePicture(session, 'window-focus-payment-entry');

  // Enter reviews; the review step holds the focus on its action.
  press(desktop, 'Return');
  await session.waitRole('heading', 'Confirm payment');
  assert.deepEqual(await focused(session), { name: 'Confirm payment', within: 'Record payment' }, 'the review step');
  await pagePicture(session, 'window-focus-payment-review');

  // A second Enter there does not pay; Shift+Tab, pressed after it, reaches "Back".
  press(desktop, 'Return', 'shift+Tab');
  await focusReaches(session, 'Back', 'Record payment');
  assert.ok(await session.css('.payment-confirmation'), 'still on the review step');
  const billing = await callOk(session, 'studentBilling', { studentId: student.id });
  assert.equal(JSON.stringify(billing).includes('"paid_minor":500000'), false, 'nothing paid on Enter');

  // Tab goes round the dialog and never leaves it.
  const seen = [];
  for (let step = 0; step < 4; step += 1) {
    press(desktop, 'Tab');
    seen.push(await focused(session));
  }
  assert.ok(seen.every(({ within }) => within === 'Record payment'), `Tab stays in the dialog: ${JSON.stringify(seen)}`);
  const names = seen.map(({ name }) => name);
  assert.ok(names.includes('Confirm payment') && names.includes('Close') && names.includes('Back'), names.join(', '));

  // Back returns to the entries with the focus in the amount again; Enter reviews once more.
  assert.equal(names.at(-1), 'Confirm payment', 'four Tabs from "Back" go round to the action');
  press(desktop, 'shift+Tab');
  await focusReaches(session, 'Back', 'Record payment');
  press(desktop, 'Return');
  await session.waitRole('button', 'Review payment');
  await focusReaches(session, 'Paying now', 'Record payment');
  press(desktop, 'Return');
  await session.waitRole('heading', 'Confirm payment');
  await focusReaches(session, 'Confirm payment', 'Record payment');

  // Space presses the focused action: the payment is recorded and its receipt shown.
  press(desktop, 'space');
  await session.waitRole('dialog', 'Payment receipt');
  const receipt = await focused(session);
  assert.equal(receipt.within, 'Payment receipt', `the receipt holds the focus: ${JSON.stringify(receipt)}`);
  await pagePicture(session, 'window-focus-payment-receipt');
});

test('record dialogs open on their first field; the optional-details question opens on its answer and keeps Tab inside', async (t) => {
  const { desktop, session } = await signedUpProgram(t);
  await seedScienceClass(session);
  await session.reload();
  await session.waitCss('.app-shell');

  const DIALOGS = [
    { section: 'Teachers', open: 'Add teacher', dialog: 'Add teacher', field: 'Full name' },
    { section: 'Classes', open: '+ Add class', dialog: 'Add class', field: 'Class name' },
    { section: 'Students', open: '+ Add student', dialog: 'Add student', field: 'Full name' },
  ];
  for (const { section, open, dialog, field } of DIALOGS) {
    await (await session.waitRole('button', section, { within: '.sidebar-nav' })).click();
    await (await session.waitRole('button', open)).click();
    await session.waitRole('dialog', dialog);
    await focusReaches(session, field, dialog);
    await pagePicture(session, `window-focus-${dialog.toLowerCase().replaceAll(' ', '-')}`);
    if (section !== 'Students') {
      press(desktop, 'Escape');
      await until(async () => !(await session.css(`dialog[aria-label="${dialog}"]`)), `"${dialog}" closed`);
    }
  }

  // The student's name typed and sent with Enter: the question about the optional details.
  type(desktop, 'Nimal Fernando');
  press(desktop, 'Return');
  const QUESTION = 'Save without optional details?';
  await session.waitRole('dialog', QUESTION);
  await focusReaches(session, 'Save for now', QUESTION);
  await pagePicture(session, 'window-focus-optional-question');
  const round = [];
  for (const key of ['Tab', 'Tab', 'shift+Tab', 'shift+Tab']) {
    press(desktop, key);
    round.push((await focused(session)).name);
  }
  assert.deepEqual(round, ['Keep editing', 'Save for now', 'Keep editing', 'Save for now'], 'Tab goes round the two answers');

  // "Keep editing" gives the focus back to the field Enter was pressed in.
  press(desktop, 'shift+Tab', 'Return');
  await until(async () => !(await session.css(`dialog[aria-label="${QUESTION}"]`)), 'the question answered');
  await focusReaches(session, 'Full name', 'Add student');

  // Asked again, Enter answers: the student is saved.
  press(desktop, 'Return');
  await session.waitRole('dialog', QUESTION);
  await focusReaches(session, 'Save for now', QUESTION);
  press(desktop, 'Return');
  await until(async () => (await callOk(session, 'listStudents')).some((row) => row.name === 'Nimal Fernando'), 'the student saved');
  await until(async () => !(await session.css('dialog[aria-label="Add student"]')), 'the dialog closed');
});

test('in Sinhala and Tamil the student dialog and its question hold the focus the same way', async (t) => {
  const { desktop, session } = await signedUpProgram(t);
  // What has the focus, by the page's own marks rather than its words.
  const at = () => session.scriptAsync(`${DRAWN}
    const e = document.activeElement;
    const dialog = e && e.closest('dialog');
    return [dialog ? dialog.className : 'no dialog', e ? (e.getAttribute('name') || e.className || e.tagName) : 'nothing'].join(' / ');`);
  const reaches = async (wanted) => {
    let seen;
    await until(async () => (seen = await at()) === wanted, () => `the focus on ${wanted} (it is on ${seen})`, { limit: 20_000 });
  };
  for (const [language, name] of [['si', 'නිමල් ප්‍රනාන්දු'], ['ta', 'நிமல் பெர்னாண்டோ']]) {
    await speak(session, language);
    await (await session.waitCss('.sidebar [data-page="students"]')).click();
    await (await session.waitCss('[data-add-student]')).click();
    await reaches('record-editor-dialog student-editor-dialog / name');
    // Typed as a keyboard of that script would (xdotool types each letter as its own key). xdotool
    // types a letter of another script by mapping a spare key to it for that key press; on a loaded
    // machine the window can read the press after the key was mapped to the next letter, and a
    // joiner or sign goes missing. A person seeing that types the name again; so does the test.
    const shown = () => session.scriptAsync(`${DRAWN} return document.activeElement.value;`);
    for (let tries = 1; ; tries += 1) {
      type(desktop, name);
      try {
        await until(async () => (await shown()) === name, 'the name as typed', { limit: 15_000 });
        break;
      } catch (error) {
        if (tries === 3) throw error;
      }
      press(desktop, 'ctrl+a', 'BackSpace');
      await until(async () => (await shown()) === '', 'the name field emptied');
    }
    press(desktop, 'Return');
    await reaches('record-editor-dialog optional-save-dialog / primary');
    await pagePicture(session, `window-focus-optional-question-${language}`);
    press(desktop, 'Tab');
    await reaches('record-editor-dialog optional-save-dialog / secondary');
    press(desktop, 'Tab');
    await reaches('record-editor-dialog optional-save-dialog / primary');
    press(desktop, 'Return');
    await until(async () => (await callOk(session, 'listStudents')).some((row) => row.name === name), `the student saved in ${language}`);
  }
});
