// Seeding, camera video and card helpers for the attendance and student card browser tests.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser } from './harness.mjs';
import { wording } from './receipts-support.mjs';
import { callOk } from './session.mjs';
import { loadAxe, shot } from './look.mjs';

export const webDir = path.resolve(new URL('../../web', import.meta.url).pathname);

/**
 * A zone in which it is now around midday, so a class timetabled an hour from now is open for
 * the whole run whatever the time of day the tests start.
 */
export function middayZone(now = new Date()) {
  const offset = 12 - now.getUTCHours();
  if (offset === 0) return { zone: 'Etc/UTC', offset };
  // The Etc zones count the other way round: Etc/GMT-5 is five hours ahead of UTC.
  return { zone: offset > 0 ? `Etc/GMT-${offset}` : `Etc/GMT+${-offset}`, offset };
}

function localParts(offset, now = new Date()) {
  const local = new Date(now.getTime() + offset * 3600_000);
  const iso = local.getUTCDay() === 0 ? 7 : local.getUTCDay();
  return { weekday: iso, date: local.toISOString().slice(0, 10), hour: local.getUTCHours() };
}

async function saveSetting(harness, changes) {
  const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(harness, 'getSettings');
  return callOk(harness, 'saveSettings', { ...values, ...changes });
}

/**
 * An institute whose zone is at midday, with three classes: "Morning Physics" open for check-in
 * now, "Evening Chemistry" whose window is days away, and "Art Club" without attendance; a
 * student enrolled in the first two, another in the first only.
 */
export async function seedDesk(harness, names) {
  const { zone, offset } = middayZone();
  const today = localParts(offset);
  await saveSetting(harness, {
    timeZone: zone,
    instituteName: 'Lakeside Tuition Centre',
    city: 'Kandy',
    address: '12 Temple Road',
    phone: '+94812345678',
  });
  const subject = await callOk(harness, 'addSubject', { name: 'Science', description: '' });
  const teacher = await callOk(harness, 'addTeacher', {
    name: 'Tara Teacher',
    email: 'tara@example.lk',
    phone: '+94771112233',
    phoneCountry: 'LK',
    subjectIds: [subject.id],
    qualifications: [],
  });
  const addClass = (name, weekday) =>
    callOk(harness, 'addClass', {
      name,
      description: '',
      subjectId: subject.id,
      instructorId: teacher.id,
      timeZone: zone,
      classType: 'physical',
      meetingUrl: '',
      schedules: [{ weekday, startTime: '13:00', endTime: '14:00' }],
    });
  const open = await addClass('Morning Physics', today.weekday);
  // The window opens a day before the start, so it holds now and stays open to 14:00.
  await callOk(harness, 'setAttendancePolicy', { classId: open.id, enabled: true, opensBefore: 1440, closesAfter: 60 });
  const later = await addClass('Evening Chemistry', ((today.weekday + 2) % 7) + 1);
  await callOk(harness, 'setAttendancePolicy', { classId: later.id, enabled: true, opensBefore: 10, closesAfter: 10 });
  const art = await addClass('Art Club', today.weekday);
  // Where printed cards are read back, away from the desk's own check-ins.
  const cards = await addClass('Card Check', today.weekday);
  await callOk(harness, 'setAttendancePolicy', { classId: cards.id, enabled: true, opensBefore: 1440, closesAfter: 60 });
  const students = [];
  for (const [index, name] of names.entries()) {
    const classIds = index === 0 ? [open.id, later.id, art.id, cards.id] : [open.id, cards.id];
    students.push(await callOk(harness, 'addStudent', { name, classIds }));
  }
  return { zone, today: today.date, classes: { open, later, art, cards }, students };
}

/** Launches Chromium with a fake camera that plays FILE (a .y4m video) and grants it at once. */
export function launchCameraBrowser(file) {
  return launchBrowser({
    args: [
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-video-capture=${file}`,
    ],
  });
}

const WIDTH = 640;
const HEIGHT = 480;

/**
 * A QR code (PNG file) as a hand holds it to the camera: straight, then tilted a few degrees
 * either way, then a little farther off and tilted more; answers one PNG file per pose.
 */
export function heldInHand(image) {
  const poses = [[], ['-rotate', '4'], ['-rotate', '-6'], ['-resize', '85%', '-rotate', '9']];
  return poses.map((pose, index) => {
    const held = image.replace(/\.png$/, `-pose${index}.png`);
    execFileSync('convert', [image, '-background', 'white', '-alpha', 'remove', ...pose, held]);
    return held;
  });
}

/**
 * Writes a Y4M video of IMAGES (PNG files), each centred on a white 640 × 480 picture and held
 * for `frames` frames at five frames a second. The codes are black on white, so the brightness
 * plane carries them and both colour planes stay neutral.
 */
export function writeY4m(file, images, frames = 5) {
  const chroma = Buffer.alloc((WIDTH / 2) * (HEIGHT / 2) * 2, 128);
  const parts = [Buffer.from(`YUV4MPEG2 W${WIDTH} H${HEIGHT} F5:1 Ip A1:1 C420jpeg\n`)];
  for (const image of images) {
    const luma = execFileSync('convert', [
      image,
      '-background', 'white',
      '-alpha', 'remove',
      '-gravity', 'center',
      '-extent', `${WIDTH}x${HEIGHT}`,
      '-colorspace', 'Gray',
      '-depth', '8',
      'gray:-',
    ], { maxBuffer: 16 * 1024 * 1024 });
    if (luma.length !== WIDTH * HEIGHT) throw new Error(`unexpected picture size ${luma.length}`);
    for (let i = 0; i < frames; i += 1) parts.push(Buffer.from('FRAME\n'), luma, chroma);
  }
  fs.writeFileSync(file, Buffer.concat(parts));
}

/** The width and height written in a PNG's header. */
export function pngSize(png) {
  if (png.subarray(1, 4).toString('latin1') !== 'PNG') throw new Error('not a PNG');
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

/** The whole printed card (85 × 54 mm) as a PNG at 300 dots per inch, as a card printer prints it. */
export function pdfToPng(pdf) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'card-pdf-'));
  const input = path.join(dir, 'card.pdf');
  fs.writeFileSync(input, pdf);
  const dots = (mm) => String(Math.round((mm / 25.4) * 300));
  execFileSync('pdftoppm', ['-r', '300', '-png', '-singlefile', '-x', '0', '-y', '0', '-W', dots(85), '-H', dots(54), input, path.join(dir, 'card')]);
  return fs.readFileSync(path.join(dir, 'card.png'));
}

/** Opens the student card view through the students list's "View card", in the page's LANGUAGE. */
export async function openCardView(page, student, language = 'en') {
  await page.locator('[data-page="students"]').click();
  await page
    .getByRole('row', { name: new RegExp(student.name.slice(0, 20)) })
    .getByRole('button', { name: wording(language, 'View card') })
    .first()
    .click();
  const dialog = page.locator('#card-dialog');
  await dialog.waitFor();
  return dialog;
}

/**
 * Builds a small page that hosts the camera component alone (read mode, or frame mode with
 * ?frame) and serves it on 127.0.0.1; no screen of the application mounts it in read mode yet.
 */
export async function serveCameraHost() {
  const { build } = await import(path.join(webDir, 'node_modules/vite/dist/node/index.js'));
  const { default: react } = await import(path.join(webDir, 'node_modules/@vitejs/plugin-react/dist/index.js'));
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'camera-host-'));
  fs.writeFileSync(path.join(root, 'index.html'), '<!doctype html><html lang="en"><title>Camera host</title><div id="root"></div><script type="module" src="./main.tsx"></script></html>');
  fs.writeFileSync(
    path.join(root, 'main.tsx'),
    `import { createRoot } from 'react-dom/client';
import { useState } from 'react';
import { CameraCapture } from ${JSON.stringify(path.join(webDir, 'src/camera/CameraCapture.tsx'))};
const frameMode = location.search.includes('frame');
function Host() {
  const [on, setOn] = useState(true);
  const [seen, setSeen] = useState<string[]>([]);
  const add = (value: string) => setSeen((list) => [...list, value]);
  return (
    <main>
      {on ? (
        <CameraCapture onRead={add} onFrame={frameMode ? add : undefined} onClose={() => setOn(false)} />
      ) : (
        <p>Closed</p>
      )}
      <ol aria-label="Reports">{seen.map((value, index) => <li key={index}>{value}</li>)}</ol>
    </main>
  );
}
createRoot(document.getElementById('root')!).render(<Host />);
`,
  );
  const modules = path.join(webDir, 'node_modules');
  await build({
    root,
    configFile: false,
    logLevel: 'error',
    plugins: [react()],
    resolve: {
      alias: [
        { find: /^react-dom(\/.*)?$/, replacement: `${modules}/react-dom$1` },
        { find: /^react(\/.*)?$/, replacement: `${modules}/react$1` },
        { find: /^@zxing\/library$/, replacement: `${modules}/@zxing/library/esm/index.js` },
      ],
    },
    build: { outDir: path.join(root, 'dist'), emptyOutDir: true },
  });
  const dist = path.join(root, 'dist');
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = path.join(dist, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(dist) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const type = file.endsWith('.js') ? 'text/javascript' : file.endsWith('.css') ? 'text/css' : 'text/html';
    response.writeHead(200, { 'Content-Type': type }).end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/**
 * A screenshot and an axe-core check of the screens of this area. The main layout's own
 * sidebar and header are left to their own tests; `allow` names rules a shared widget needs.
 */
export async function lookAt(page, name, { allow = [] } = {}) {
  await shot(page, name);
  await loadAxe(page);
  const violations = await page.evaluate(async () => {
    const context = { exclude: [['.sidebar'], ['.topbar']] };
    const result = await window.axe.run(context, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 5).map((n) => n.target.join(' ')) }));
  });
  const serious = violations.filter((v) => (v.impact === 'serious' || v.impact === 'critical') && !allow.includes(v.id));
  if (serious.length > 0) {
    throw new Error(`axe on ${name}:\n${serious.map((v) => `${v.impact} ${v.id}: ${v.help} at ${v.nodes.join(', ')}`).join('\n')}`);
  }
}
