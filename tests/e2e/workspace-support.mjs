// Helpers of the workspace browser tests: a local HTTPS update server with packages signed by a
// key made for the run (minisign's formats, as the native update tests build them), and classes
// seeded through the real core in chosen zones.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fontsDrawn } from './harness.mjs';
import { callOk } from './session.mjs';
import { look } from './look.mjs';

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

/** A minisign key pair: the build configuration's public key and Base64 signature files. */
export function signingKey() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyId = crypto.randomBytes(8);
  const pubkey = b64(`untrusted comment: minisign public key\n${b64(Buffer.concat([Buffer.from('Ed'), keyId, raw]))}\n`);
  // "ED": the signature covers the BLAKE2b-512 hash of the package; the global signature
  // binds the trusted comment to it.
  const sign = (data) => {
    const digest = crypto.createHash('blake2b512').update(data).digest();
    const signature = crypto.sign(null, digest, privateKey);
    const trusted = 'timestamp:1700000000\tfile:quillstead';
    const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
    return b64(
      'untrusted comment: signature from minisign secret key\n' +
        `${b64(Buffer.concat([Buffer.from('ED'), keyId, signature]))}\n` +
        `trusted comment: ${trusted}\n${b64(global)}\n`,
    );
  };
  return { pubkey, sign };
}

/**
 * An HTTPS update server on 127.0.0.1 with a certificate made for this run. It offers VERSION
 * for every target; the package goes out in CHUNKS pieces, one every STEP_MS, so a download
 * takes a few seconds and its percentage can be watched.
 */
export async function startUpdateServer({ version = '1.0.1', size = 96 * 1024, chunks = 8, stepMs = 600 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-updates-'));
  const keyFile = path.join(dir, 'key.pem');
  const certFile = path.join(dir, 'cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', keyFile, '-out', certFile, '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
  ], { stdio: 'ignore' });
  const key = signingKey();
  const bytes = crypto.randomBytes(size);
  const requests = [];
  let origin = '';
  const server = https.createServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) }, (request, response) => {
    requests.push(request.url);
    if (request.url.startsWith('/updates/')) {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ version, url: `${origin}/packages/quillstead`, signature: key.sign(bytes) }));
      return;
    }
    if (request.url === '/packages/quillstead') {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(bytes.length) });
      const piece = Math.ceil(bytes.length / chunks);
      let sent = 0;
      const next = () => {
        if (response.destroyed) return;
        response.write(bytes.subarray(sent, sent + piece));
        sent += piece;
        if (sent >= bytes.length) response.end();
        else setTimeout(next, stepMs);
      };
      next();
      return;
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `https://127.0.0.1:${server.address().port}`;
  return {
    requests,
    // The harness options that point a build at this server.
    harnessArgs: [
      '--update-endpoint', `${origin}/updates/{{target}}/{{arch}}/{{current_version}}`,
      '--update-pubkey', key.pubkey,
      '--trust-cert', certFile,
    ],
    async stop() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A subject and teacher, then one class per entry of CLASSES ({name, timeZone, schedules}); answers the class ids by name. */
export async function seedClasses(harness, classes) {
  const subject = await callOk(harness, 'addSubject', { name: 'Mathematics' });
  const teacher = await callOk(harness, 'addTeacher', {
    name: 'Tara Perera',
    email: 'tara@example.lk',
    phone: '+94771234568',
    phoneCountry: 'LK',
    subjectIds: [subject.id],
  });
  const ids = {};
  for (const klass of classes) {
    const saved = await callOk(harness, 'addClass', {
      name: klass.name,
      subjectId: subject.id,
      instructorId: teacher.id,
      timeZone: klass.timeZone,
      classType: 'physical',
      schedules: klass.schedules,
    });
    ids[klass.name] = saved.id;
  }
  return ids;
}

/** Saves the institute settings with CHANGES over the stored ones, through the core. */
export async function changeSettings(harness, changes) {
  const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(harness, 'getSettings');
  return callOk(harness, 'saveSettings', { ...values, ...changes });
}

/** Opens a section from the sidebar. */
export async function openSection(page, section) {
  await page.locator(`.sidebar [data-page="${section}"]`).click();
  await page.locator(`main[data-workspace="${section}"]`).waitFor();
}

// The main layout's frame (sidebar captions, the notification button) is checked by its own
// screen's tests; these screens are checked again on their own part with nothing allowed.
const FRAME_FINDINGS = ['color-contrast', 'label-content-name-mismatch'];
// Error notices keep the theme's fixed error colours.
const THEME_FIXED = ['.notice.error'];

/** Screenshot and axe check of a screen: the frame with its known findings, OWN strictly. */
export async function lookWorkspace(page, name, own = 'main', { allow = [] } = {}) {
  // Sinhala and Tamil fonts come in a moment after a run of text is first drawn.
  await fontsDrawn(page);
  await look(page, name, { allow: [...FRAME_FINDINGS, ...allow] });
  const violations = await page.evaluate(async ([selector, fixed, allowed]) => {
    const result = await window.axe.run({ include: [selector], exclude: fixed }, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => (v.impact === 'serious' || v.impact === 'critical') && !allowed.includes(v.id))
      .map((v) => `${v.impact} ${v.id}: ${v.help} at ${v.nodes.slice(0, 5).map((n) => n.target.join(' ')).join(', ')}`);
  }, [own, THEME_FIXED, allow]);
  if (violations.length > 0) throw new Error(`axe on ${name} (${own}):\n${violations.join('\n')}`);
}
