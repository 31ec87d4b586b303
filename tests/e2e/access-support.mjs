// Helpers of the access screen tests: a stand-in for the Google sign-in peers (the code-exchange
// service and Google's profile endpoint) on 127.0.0.1 over HTTPS with a certificate made for this
// run, the browser step of the Google flow, and a harness that Google's flow can reach.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { startHarness, storeForNextLoad, until } from './harness.mjs';

/** The loopback address the program's Google flow listens on for the browser's redirect. */
export const CALLBACK_ORIGIN = 'http://127.0.0.1:45455';

/**
 * Starts the HTTPS stand-in. `person` is the Google account it vouches for; change it between
 * flows with setPerson. The exchange hands out an access token, the profile endpoint answers the
 * person for that token only.
 */
export async function startGoogleStandIn(person) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-google-'));
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
    '-keyout', key, '-out', cert, '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
  ], { stdio: 'ignore' });
  let current = person;
  const token = `token-${Math.random().toString(36).slice(2)}`;
  const exchanges = [];
  const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (request, response) => {
    let body = '';
    request.on('data', (chunk) => {
      body += chunk;
    });
    request.on('end', () => {
      const json = (status, value) => {
        response.writeHead(status, { 'Content-Type': 'application/json' });
        response.end(JSON.stringify(value));
      };
      if (request.method === 'POST' && request.url === '/exchange') {
        exchanges.push(JSON.parse(body));
        json(200, { success: true, access_token: token });
      } else if (request.method === 'GET' && request.url === '/userinfo') {
        if (request.headers.authorization !== `Bearer ${token}`) json(401, { error: 'invalid_token' });
        else json(200, { sub: current.sub, email: current.email, name: current.name, email_verified: true });
      } else {
        json(404, {});
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `https://127.0.0.1:${server.address().port}`;
  return {
    exchanges,
    setPerson(next) {
      current = next;
    },
    /** The harness options that send the program's Google flow here. */
    harnessArgs(extra = []) {
      return ['--google-client-id', 'test-client.apps.googleusercontent.com', '--google-exchange-url', `${origin}/exchange`, '--google-userinfo-url', `${origin}/userinfo`, '--google-trust-ca', cert, ...extra];
    },
    async close() {
      await new Promise((resolve) => server.close(resolve));
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** The links the program handed to the system opener, oldest first. */
export async function openedUrls(harness) {
  const response = await fetch(`${harness.url}__harness/opened`, { headers: { 'X-Harness-Token': harness.token } });
  if (!response.ok) throw new Error(`opened: ${response.status}`);
  return response.json();
}

/**
 * Plays the browser for the Nth Google flow (counting from 0): waits until the program has
 * opened its authorization link, then visits the loopback callback with a code and the link's
 * state, as Google's redirect would.
 */
export async function playGoogleBrowser(harness, index) {
  let urls = [];
  await until(async () => (urls = await openedUrls(harness)).length > index, 'the program to open the Google link');
  const state = new URL(urls[index]).searchParams.get('state');
  const response = await fetch(`${CALLBACK_ORIGIN}/callback?code=4%2Ftest-code&state=${encodeURIComponent(state)}`);
  if (response.status !== 200) throw new Error(`callback answered ${response.status}`);
}

/** A harness whose Google flow reaches the stand-in. */
export function startGoogleHarness(standIn, { dataDir, extra = [] } = {}) {
  return startHarness({ dataDir, extraArgs: standIn.harnessArgs(extra) });
}

/** Sets the device language and reloads: the screens before the workspace opens follow it. */
export async function useDeviceLanguage(page, language) {
  await storeForNextLoad(page, { 'institute.uiLanguage': language });
  await page.reload();
}
