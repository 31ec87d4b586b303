import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startHarness, launchBrowser, artifact, settled, until } from './harness.mjs';
import { switchLanguage } from './look.mjs';
import { newPage, openWorkspace, recordCalls, recordNotices, seedOwner, setPin } from './session.mjs';
import {
  launchCameraBrowser,
  lookAt,
  openCardView,
  pdfToPng,
  pngSize,
  seedDesk,
  serveCameraHost,
  writeY4m,
} from './attendance-support.mjs';
import { pageSizes } from './receipts-support.mjs';

const PIN = '246810';
// The shared date picker's button is named by its caption ("History date") and shows the date.
const DESK_AXE = { allow: ['label-content-name-mismatch'] };
const LONG_NAME =
  'Wijesinghe Mudiyanselage Kumarasinghe Bandaranayake Senanayake Jayawardena Rajapaksha Dissanayake Gunawardena';

let browser;
let harness;
let desk;
let asha;
let bimal;
let long;
// The card view's own code images, drawn into the fake camera's videos.
const qrFile = artifact('card-qr-image.png');
const barcodeFile = artifact('card-barcode-image.png');

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
  await seedOwner(harness);
  desk = await seedDesk(harness, ['Asha Perera', 'Bimal Silva', LONG_NAME]);
  [asha, bimal, long] = desk.students;
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function openAttendance(page) {
  await page.locator('[data-page="attendance"]').click();
  await page.locator('#checkin-form').waitFor();
}

function classSelect(page) {
  return page.getByRole('combobox', { name: 'Class' });
}

async function chooseClass(page, name) {
  await classSelect(page).selectOption({ label: name });
}

// Reads a printed card back with the core's own camera reader; the check-in it answers names
// the student whose card code is exactly the one read.
async function readBack(png) {
  const answer = await harness.call('checkInCamera', { classId: desk.classes.cards.id, frame: png.toString('base64') });
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.ok.studentId;
}

async function printCard(page, name) {
  await page.emulateMedia({ media: 'print' });
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  fs.writeFileSync(artifact(`${name}.pdf`), pdf);
  return pdf;
}

test('the card view shows both code formats and prints one 85 × 54 mm card that reads back as the card code', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  const calls = recordCalls(page);
  await openWorkspace(page, harness);
  const dialog = await openCardView(page, asha);

  const qr = dialog.getByRole('img', { name: 'Attendance QR code' });
  await qr.waitFor();
  const print = dialog.getByRole('button', { name: 'Print card' });
  assert.equal(await print.isEnabled(), true);
  const card = dialog.locator('#print-card');
  assert.equal(await card.locator('.card-brand').textContent(), 'Lakeside Tuition Centre');
  assert.equal(await card.locator('.card-name').textContent(), 'Asha Perera');
  assert.equal(await card.locator('.card-code').textContent(), asha.card_code);
  assert.equal(await card.locator('.card-institute').textContent(), 'Kandy · 12 Temple Road · +94812345678');
  const qrSource = await qr.getAttribute('src');
  const qrPng = Buffer.from(qrSource.split(',')[1], 'base64');
  assert.deepEqual(pngSize(qrPng), { width: 256, height: 256 });
  fs.writeFileSync(qrFile, qrPng);
  await lookAt(page, 'card-view-qr');

  let pdf = await printCard(page, 'card-qr');
  assert.deepEqual(pageSizes(pdf), [[85, 54]]);
  assert.equal(await readBack(pdfToPng(pdf)), asha.id);
  await page.emulateMedia({ media: 'screen' });

  await dialog.getByRole('combobox', { name: 'Card format' }).selectOption('barcode');
  const barcode = dialog.getByRole('img', { name: 'Attendance barcode' });
  await barcode.waitFor();
  assert.equal(await qr.count(), 0);
  assert.equal(await print.isEnabled(), true);
  // Two-pixel modules, 70 px bars and a 10 px margin, no text under the bars.
  const drawn = await barcode.evaluate((svg) => ({
    height: svg.getAttribute('height'),
    texts: svg.querySelectorAll('text').length,
    bars: svg.querySelectorAll('rect').length,
    markup: svg.outerHTML,
  }));
  assert.equal(drawn.height, '90px');
  assert.equal(drawn.texts, 0);
  assert.ok(drawn.bars > 20);
  await lookAt(page, 'card-view-barcode');
  pdf = await printCard(page, 'card-barcode');
  assert.deepEqual(pageSizes(pdf), [[85, 54]]);
  assert.equal(await readBack(pdfToPng(pdf)), asha.id);
  await page.emulateMedia({ media: 'screen' });

  // The drawing at its own size, for the camera's video.
  const still = await browser.newPage();
  await still.setContent(`<body style="margin:0;background:#fff">${drawn.markup}</body>`);
  await still.locator('svg').screenshot({ path: barcodeFile });
  await still.close();

  // Back to QR: the image made when the view opened.
  await dialog.getByRole('combobox', { name: 'Card format' }).selectOption('qr');
  assert.equal(await qr.getAttribute('src'), qrSource);

  // The print button asks the core to print the window; success shows nothing.
  await print.click();
  await settled(page);
  assert.equal(calls.filter((c) => c.method === 'printCard').length, 1);
  assert.equal(await page.locator('.toast.error').count(), 0);

  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });

  // A very long name is cut inside its column; the card stays one page.
  const longCard = await openCardView(page, long);
  await longCard.getByRole('img', { name: 'Attendance QR code' }).waitFor();
  await page.emulateMedia({ media: 'print' });
  const box = await longCard.locator('.card-name').evaluate((element) => {
    const rect = element.getBoundingClientRect();
    const face = element.closest('#print-card').getBoundingClientRect();
    return { height: rect.height, right: rect.right, faceRight: face.right, faceHeight: face.height };
  });
  const mm = 96 / 25.4;
  assert.ok(box.height <= 15 * mm + 0.5, `the name is ${box.height / mm} mm high`);
  assert.ok(box.right <= box.faceRight);
  assert.ok(Math.abs(box.faceHeight - 54 * mm) < 1);
  assert.deepEqual(pageSizes(await printCard(page, 'card-long-name')), [[85, 54]]);
  await page.emulateMedia({ media: 'screen' });
  await longCard.getByRole('button', { name: 'Close' }).click();
  await longCard.waitFor({ state: 'detached' });
  assert.deepEqual(failures, []);
});

test('without a PIN the camera checks a student in from the card’s QR, once every two seconds', async (t) => {
  const video = artifact('camera-qr.y4m');
  // The card's QR upright and pixel-exact, as a card lying flat under a fixed camera shows it.
  writeY4m(video, [qrFile]);
  const camera = await launchCameraBrowser(video);
  t.after(() => camera.close());
  const { page, failures } = await newPage(camera);
  const calls = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/__command/institute_call') && request.postDataJSON().method === 'checkInCamera') {
      calls.push(Date.now());
    }
  });
  await openWorkspace(page, harness);
  await openAttendance(page);

  await page.getByText('Set a PIN before entering or scanning keyboard card codes.').waitFor();
  const record = page.getByRole('button', { name: 'Record attendance' });
  const start = page.getByRole('button', { name: 'Start camera' });
  assert.equal(await start.isDisabled(), true);
  await chooseClass(page, 'Morning Physics');
  await page.getByRole('status').filter({ hasText: /^Open · / }).waitFor();
  assert.equal(await record.isDisabled(), true);
  assert.equal(await start.isEnabled(), true);
  const shown = await recordNotices(page);
  await start.click();
  await page.getByLabel('Camera preview').waitFor();

  await shown('Checked in: Asha Perera');
  await page.getByRole('row', { name: /Asha Perera Morning Physics/ }).waitFor();
  const block = page.locator('.billing-checkin');
  await block.getByText('Class payment status').waitFor();
  await shown('Already checked in: Asha Perera');
  for (let i = 1; i < calls.length; i += 1) assert.ok(calls[i] - calls[i - 1] >= 1900, `reports ${calls[i] - calls[i - 1]} ms apart`);
  await lookAt(page, 'attendance-camera', DESK_AXE);

  await page.getByRole('button', { name: 'Stop camera' }).click();
  await start.waitFor();
  const live = await page.evaluate(() => document.querySelectorAll('video').length);
  assert.equal(live, 0);
  assert.deepEqual(failures, []);
});

test('the camera component reads the card’s Code 128 exactly, stops its camera when it goes, and hands over PNG frames', async (t) => {
  const video = artifact('camera-barcode.y4m');
  writeY4m(video, [barcodeFile]);
  const [camera, host] = await Promise.all([launchCameraBrowser(video), serveCameraHost()]);
  t.after(async () => {
    await camera.close();
    await host.close();
  });
  const page = await camera.newPage();
  // Keeps every stream the page is given; with ?hold the camera answers only when released.
  await page.addInitScript(() => {
    const ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    const held = location.search.includes('hold') ? new Promise((resolve) => (window.releaseCamera = resolve)) : null;
    window.cameraStreams = [];
    navigator.mediaDevices.getUserMedia = async (constraints) => {
      await held;
      const stream = await ask(constraints);
      window.cameraStreams.push(stream);
      return stream;
    };
  });
  const allStopped = () =>
    page.waitForFunction(
      () => window.cameraStreams.length > 0 && window.cameraStreams.every((s) => s.getTracks().every((t) => t.readyState === 'ended')),
    );
  const reports = page.getByRole('list', { name: 'Reports' }).getByRole('listitem');
  await page.goto(host.url);
  await reports.nth(1).waitFor();
  assert.deepEqual([...new Set(await reports.allTextContents())], [asha.card_code]);
  await page.getByRole('button', { name: 'Stop camera' }).click();
  await page.getByText('Closed').waitFor();
  await allStopped();

  // Taken away while the camera is still being asked for: the stream that comes later is stopped.
  await page.goto(`${host.url}?hold`);
  await page.getByRole('button', { name: 'Stop camera' }).click();
  await page.getByText('Closed').waitFor();
  await page.evaluate(() => window.releaseCamera());
  await allStopped();
  assert.equal(await page.evaluate(() => window.cameraStreams.length), 1);

  await page.goto(`${host.url}?frame`);
  await reports.first().waitFor();
  const frame = Buffer.from(await reports.first().textContent(), 'base64');
  // The camera's own size: frames are scaled down to 1,280 px, never up.
  assert.deepEqual(pngSize(frame), { width: 640, height: 480 });
  assert.equal(await readBack(frame), asha.id);
});

test('typed check-in: trimmed upper-case code, the PIN dialog, a wrong PIN and a second check-in', async (t) => {
  await setPin(harness, PIN);
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  const calls = recordCalls(page);
  await openWorkspace(page, harness);
  await openAttendance(page);
  await chooseClass(page, 'Morning Physics');
  await page.getByRole('status').filter({ hasText: /^Open · / }).waitFor();
  // The hint stands until the PIN's status is in; with a PIN set it then goes.
  await page.getByText('Set a PIN before entering or scanning keyboard card codes.').waitFor({ state: 'detached' });
  const code = page.getByRole('textbox', { name: 'Card code' });
  const typed = `  ${bimal.card_code.toLowerCase()} `;

  await code.fill(typed);
  await code.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Attendance PIN' });
  const pin = dialog.getByLabel('Six-digit PIN');
  await pin.waitFor();
  assert.equal(await pin.evaluate((element) => element === document.activeElement), true);
  // The browser refuses anything but six digits before anything is sent.
  await pin.fill('12ab');
  await pin.press('Enter');
  await pin.fill('111111');
  await pin.press('Enter');
  await dialog.getByRole('alert').filter({ hasText: 'The attendance PIN is incorrect.' }).waitFor();
  assert.equal(await code.inputValue(), typed);
  await lookAt(page, 'attendance-pin-dialog', DESK_AXE);

  await pin.fill(PIN);
  await pin.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await page.getByText('Checked in: Bimal Silva').waitFor();
  assert.equal(await code.inputValue(), '');
  const sent = calls.filter((c) => c.method === 'checkIn').map((c) => c.input);
  assert.deepEqual(sent, [
    { pin: '111111', classId: desk.classes.open.id, cardCode: bimal.card_code },
    { pin: PIN, classId: desk.classes.open.id, cardCode: bimal.card_code },
  ]);
  await page.getByRole('row', { name: /Bimal Silva Morning Physics/ }).waitFor();

  await lookAt(page, 'attendance-typed', DESK_AXE);

  // With an earlier day in the list, today's check-in is recorded but the list stays that day's.
  const yesterday = new Date(Date.parse(`${desk.today}T12:00:00Z`) - 86_400_000).toISOString().slice(0, 10);
  await page.getByRole('button', { name: 'History date' }).click();
  const picker = page.getByRole('dialog', { name: 'History date' });
  if (yesterday.slice(0, 7) !== desk.today.slice(0, 7)) await picker.getByRole('button', { name: 'Previous month' }).click();
  await picker.getByRole('button', { name: yesterday }).click();
  await page.getByText('No check-ins for this date.').waitFor();

  await code.fill(bimal.card_code);
  await page.getByRole('button', { name: 'Record attendance' }).click();
  await pin.fill(PIN);
  const before = calls.length;
  await dialog.getByRole('button', { name: 'Record attendance' }).click();
  await page.getByText('Already checked in: Bimal Silva').waitFor();
  assert.deepEqual(await page.locator('.attendance-checkin [role="alert"]').allTextContents(), []);
  await page.locator('.billing-checkin').getByText('Class payment status').waitFor();
  // The section reloads its own day; then the main layout refreshes today's count.
  assert.deepEqual(calls.slice(before).filter((c) => c.method === 'attendanceFor').map((c) => c.input).slice(0, 2), [
    yesterday,
    desk.today,
  ]);
  assert.equal(await page.getByText('No check-ins for this date.').count(), 1);
  assert.deepEqual(failures, []);
});

test('outside the window both ways in are closed and Enter records nothing; the badge follows the class; a missing camera is explained', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  const calls = recordCalls(page);
  await openWorkspace(page, harness);
  await openAttendance(page);
  await chooseClass(page, 'Evening Chemistry');
  await page.getByRole('status').filter({ hasText: /^(Upcoming|Closed) · / }).waitFor();
  const code = page.getByRole('textbox', { name: 'Card code' });
  await code.fill(asha.card_code);
  assert.equal(await page.getByRole('button', { name: 'Record attendance' }).isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: 'Start camera' }).isDisabled(), true);
  await code.press('Enter');
  await settled(page);
  assert.equal(await page.getByRole('dialog', { name: 'Attendance PIN' }).count(), 0);
  await lookAt(page, 'attendance-window-closed', DESK_AXE);

  // The status is asked at once and every five seconds while the class stays chosen.
  const polls = () => calls.filter((c) => c.method === 'attendanceStatus' && c.input.classId === desk.classes.later.id).length;
  await until(() => polls() >= 2, 'the second status poll');

  await chooseClass(page, 'Art Club');
  await page.getByRole('status').filter({ hasText: /^Disabled$/ }).waitFor();
  const pollsBefore = polls();
  await code.press('Enter');
  await chooseClass(page, 'Choose a class');
  await settled(page);
  assert.equal(await page.getByRole('status').count(), 0);
  assert.equal(calls.filter((c) => c.method === 'checkIn' || c.method === 'checkInCamera').length, 0);

  // This browser has no camera: the component says why, and "Stop camera" takes it away.
  await chooseClass(page, 'Morning Physics');
  await page.getByRole('status').filter({ hasText: /^Open · / }).waitFor();
  await page.getByRole('button', { name: 'Start camera' }).click();
  const alert = page.getByRole('alert').filter({ hasText: 'Camera unavailable. Allow camera access or use a USB scanner or manual entry.' });
  await alert.waitFor();
  assert.match(await alert.textContent(), /manual entry\. \S/);
  await lookAt(page, 'attendance-camera-unavailable', DESK_AXE);
  await page.getByRole('button', { name: 'Stop camera' }).click();
  await page.getByRole('button', { name: 'Start camera' }).waitFor();
  assert.equal(await alert.count(), 0);
  // No longer chosen, the earlier class is no longer asked about.
  assert.equal(polls(), pollsBefore);
  assert.deepEqual(failures, []);
});

test('the attendance desk and the card view in Sinhala (1440 px, light) and Tamil (880 px, dark)', async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  for (const [language, width, colorScheme] of [
    ['si', 1440, 'light'],
    ['ta', 880, 'dark'],
  ]) {
    await page.setViewportSize({ width, height: 820 });
    await page.emulateMedia({ colorScheme });
    await switchLanguage(harness, page, language);
    await page.locator('.app-shell').waitFor();
    await openAttendance(page);
    await page.locator('#checkin-form select').selectOption(desk.classes.open.id);
    await page.locator('.attendance-desk [role="status"]').waitFor();
    await page.locator('.attendance-history td').first().waitFor();
    await lookAt(page, `attendance-${language}`, DESK_AXE);
    const dialog = await openCardView(page, asha, language);
    await dialog.locator('img').waitFor();
    await lookAt(page, `card-view-${language}`);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
  await switchLanguage(harness, page, 'en');
  assert.deepEqual(failures, []);
});
