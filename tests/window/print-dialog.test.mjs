// Printing through the real print dialog, as a desk does it twice in a row: the first time the
// printer ("Print to File") is chosen; the second print offers it again, so Print goes at once.
// Each printout is offered a file named for what it is, in the user's documents folder. The save
// dialogs (here the backup's) start there too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { geometry, until, x } from './desktop.mjs';
import { callOk, seedScienceClass, payThisMonth, picture, signedUpProgram } from './support.mjs';

/** The shown window titled exactly TITLE, or none. */
function shown(desktop, title) {
  try {
    return x(desktop, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim().split('\n').filter(Boolean)[0];
  } catch {
    return undefined;
  }
}

/** Presses KEYS in the dialog window ID. */
function keys(desktop, id, ...pressed) {
  x(desktop, 'xdotool', ['windowactivate', '--sync', id]);
  x(desktop, 'xdotool', ['key', '--clearmodifiers', ...pressed]);
}

async function openSection(session, name) {
  await (await session.waitRole('button', name, { within: '.sidebar-nav' })).click();
}

test('the print dialog keeps the printer between prints and offers a named file in the documents folder, where saving starts too', async (t) => {
  // The user's documents folder, as the desktop names it.
  const { desktop, session } = await signedUpProgram(t, (fresh) => {
    fs.mkdirSync(path.join(fresh.env.HOME, 'Papers'));
    fs.mkdirSync(fresh.env.XDG_CONFIG_HOME, { recursive: true });
    fs.writeFileSync(path.join(fresh.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Papers"\n');
    return {};
  });
  const documents = path.join(desktop.env.HOME, 'Papers');

  const { klass, student } = await seedScienceClass(session);
  const receipt = await payThisMonth(session, klass, student, 'window-print-dialog-1');
  await session.reload();
  await session.waitCss('.app-shell');

  // The card: the first print, where the printer is chosen.
  await openSection(session, 'Students');
  await (await session.waitRole('button', 'View card')).click();
  await session.waitCss('#card-dialog');
  await (await session.waitRole('button', 'Print card', { within: '#card-dialog' })).click();
  const first = await until(() => shown(desktop, 'Print'), 'the print dialog');
  picture(desktop, 'window-print-dialog-first');
  // The dialog's one printer is "Print to File", the first row of its list; a double click on it
  // chooses it and prints.
  x(desktop, 'xdotool', ['windowactivate', '--sync', first]);
  const dialog = geometry(desktop, first);
  x(desktop, 'xdotool', ['mousemove', String(dialog.x + 80), String(dialog.y + 88), 'click', '--repeat', '2', '1']);
  const card = path.join(documents, 'Card Kamal Silva.pdf');
  await until(() => fs.existsSync(card) && fs.statSync(card).size > 0, card);
  await until(() => !shown(desktop, 'Print'), 'the print dialog gone');
  await session.script('document.querySelector("#card-dialog").close();');

  // The receipt: the second print offers the same printer, so Print goes at once.
  await openSection(session, 'Fees');
  await (await session.waitRole('button', 'Receipt lookup')).click();
  await (await session.waitRole('textbox', 'Receipt number or QR code')).fill(receipt.receipt_number);
  await (await session.waitRole('button', 'Find receipt')).click();
  await session.waitRole('dialog', 'Payment receipt');
  await (await session.waitRole('button', 'Print receipt')).click();
  const second = await until(() => shown(desktop, 'Print'), 'the second print dialog');
  picture(desktop, 'window-print-dialog-second');
  keys(desktop, second, 'Return');
  const printed = path.join(documents, `Receipt ${receipt.receipt_number}.pdf`);
  await until(() => fs.existsSync(printed) && fs.statSync(printed).size > 0, printed);
  assert.deepEqual(fs.readdirSync(process.cwd()).filter((name) => name === 'output.pdf'), [], 'nothing is printed into the working folder');
  await session.script('for (const d of document.querySelectorAll("dialog[open]")) d.close();');

  // The backup's save dialog starts in the documents folder: its offered name saves there.
  await (await session.waitRole('button', 'Account menu')).click();
  await (await session.waitRole('button', 'Back up')).click();
  const save = await until(() => shown(desktop, 'Back up institute data'), 'the save dialog');
  picture(desktop, 'window-backup-dialog');
  keys(desktop, save, 'Return');
  const backup = path.join(documents, 'institute-backup.sqlite');
  await until(() => fs.existsSync(backup) && fs.statSync(backup).size > 0, backup);
  await session.waitText('body', `Backup saved to ${backup}`);
});
