// The real window: the owner finds, downloads and installs an update from the update panel, and
// the program restarts as the new version with the workspace and a pre-update copy of the
// database beside it. The update server is a local HTTPS stand-in with its own certificate
// authority, and the package is a newer build of the program signed here in minisign's format.
// Two small builds of the program carry the stand-in's address, the test key and the test
// authority as their build settings: the installed one, and the newer one that is the package.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import os from 'node:os';
import { fileURLToPath } from 'node:url';
import { startDesktop, until } from './desktop.mjs';
import { attachProgram, startProgram } from './webdriver.mjs';
import { ARTIFACTS, OWNER, PROGRAM, acceptEndingDialog, automationAddress, pagePicture, callOk, programPid, signUp } from './support.mjs';

const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WORK = path.join(path.dirname(PROGRAM), 'window-update');
const TARGET = 'linux-x86_64';
const ARCH = 'x86_64';

const installedVersion = /project\(quillstead VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(SOURCE, 'CMakeLists.txt'), 'utf8'))[1];
const newerVersion = installedVersion.replace(/[0-9]+$/, (patch) => String(Number(patch) + 1));

function run(command, args, options = {}) {
  return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });
}

// The test's own authority and signing key, made once for this build folder and kept, so the
// builds that carry them stay unchanged (and cheap) from run to run.
function testSecrets() {
  const folder = path.join(WORK, 'secrets');
  const done = path.join(folder, 'done');
  if (!fs.existsSync(done)) {
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    const file = (name) => path.join(folder, name);
    run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '3650',
      '-subj', '/CN=Update test authority', '-keyout', file('ca.key'), '-out', file('ca.pem')]);
    run('openssl', ['req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
      '-subj', '/CN=127.0.0.1', '-keyout', file('server.key'), '-out', file('server.csr')]);
    fs.writeFileSync(file('server.ext'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
    run('openssl', ['x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
      '-CAcreateserial', '-days', '3650', '-extfile', file('server.ext'), '-out', file('server.pem')]);
    const { privateKey } = crypto.generateKeyPairSync('ed25519');
    fs.writeFileSync(file('sign.key'), privateKey.export({ type: 'pkcs8', format: 'pem' }), { mode: 0o600 });
    fs.writeFileSync(file('key-id'), crypto.randomBytes(8));
    fs.writeFileSync(done, '');
  }
  const read = (name) => fs.readFileSync(path.join(folder, name));
  const signKey = crypto.createPrivateKey(read('sign.key'));
  const keyId = read('key-id');
  const raw = crypto.createPublicKey(signKey).export({ type: 'spki', format: 'der' }).subarray(-32);
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  const publicKeyFile = `untrusted comment: minisign public key ${keyId.toString('hex').toUpperCase()}\n${keyLine}\n`;
  return {
    caFile: path.join(folder, 'ca.pem'),
    tls: { key: read('server.key'), cert: read('server.pem') },
    pubkey: Buffer.from(publicKeyFile).toString('base64'),
    // A minisign signature file (prehashed form) of DATA, as the update server hands it out.
    sign(data) {
      const digest = crypto.createHash('blake2b512').update(data).digest();
      const signature = crypto.sign(null, digest, signKey);
      const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:quillstead`;
      const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), signKey);
      const text = `untrusted comment: signature from the test key\n${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n`
        + `trusted comment: ${trusted}\n${global.toString('base64')}\n`;
      return Buffer.from(text).toString('base64');
    },
  };
}

// The stand-in update server, on the port the builds were made for when it is free, so that a
// rerun needs no new build. Its handler is set once the package exists.
async function listen(secrets) {
  const portFile = path.join(WORK, 'port');
  const server = https.createServer(secrets.tls, (request, response) => server.handle(request, response));
  server.handle = (request, response) => { response.writeHead(503).end(); };
  const tryPort = (port) => new Promise((resolve, reject) => {
    const failed = (error) => reject(error);
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => { server.off('error', failed); resolve(server.address().port); });
  });
  let port = fs.existsSync(portFile) ? Number(fs.readFileSync(portFile, 'utf8')) : 0;
  try {
    port = await tryPort(port);
  } catch (error) {
    if (error.code !== 'EADDRINUSE') throw error;
    port = await tryPort(0);
  }
  fs.writeFileSync(portFile, String(port));
  return { server, port };
}

// The build settings of the main build that decide how objects are compiled, so the small builds
// reuse its compiler cache.
function mainBuildSettings() {
  const cache = fs.readFileSync(path.join(path.dirname(PROGRAM), 'CMakeCache.txt'), 'utf8');
  const settings = [];
  for (const name of ['CMAKE_BUILD_TYPE', 'CMAKE_CXX_FLAGS_RELWITHDEBINFO', 'CMAKE_CXX_COMPILER', 'CMAKE_CXX_COMPILER_LAUNCHER', 'QUILLSTEAD_WERROR', 'QUILLSTEAD_SANITIZE']) {
    const found = new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm').exec(cache);
    if (found && found[1] !== '') settings.push(`-D${name}=${found[1]}`);
  }
  return settings;
}

function buildProgram(name, settings) {
  // Beside the main build, at its depth: the compiler cache hashes paths relative to the build
  // folder, so only there do the unchanged objects come out of the cache.
  const folder = `${path.dirname(PROGRAM)}-update-${name}`;
  // Without the tests, but with the hooks the window is driven through (its confirmation box).
  run('cmake', ['-S', SOURCE, '-B', folder, '-DQUILLSTEAD_TESTS=OFF', '-DQUILLSTEAD_BENCHMARKS=OFF',
    '-DQUILLSTEAD_TEST_HOOKS=ON', ...mainBuildSettings(), ...settings]);
  run('cmake', ['--build', folder, '--target', 'quillstead', '-j', String(os.availableParallelism())], { maxBuffer: 64 * 1024 * 1024 });
  return folder;
}

test('an update found, downloaded and installed from the update panel restarts the program at the new version', async (t) => {
  fs.mkdirSync(WORK, { recursive: true });
  const secrets = testSecrets();
  const { server, port } = await listen(secrets);
  t.after(() => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }));
  const origin = `https://127.0.0.1:${port}`;
  const shared = [
    `-DQUILLSTEAD_UPDATE_ENDPOINT=${origin}/releases/{{target}}/{{arch}}/{{current_version}}`,
    `-DQUILLSTEAD_UPDATE_PUBKEY=${secrets.pubkey}`,
    `-DQUILLSTEAD_UPDATE_CA_FILE=${secrets.caFile}`,
  ];
  const installedBuild = buildProgram('installed', [...shared, '-DQUILLSTEAD_VERSION=']);
  const newerBuild = buildProgram('newer', [...shared, `-DQUILLSTEAD_VERSION=${newerVersion}`]);

  const packageBytes = fs.readFileSync(path.join(newerBuild, 'quillstead'));
  const signature = secrets.sign(packageBytes);
  const requests = [];
  server.handle = (request, response) => {
    requests.push(request.url);
    if (request.url === `/releases/${TARGET}/${ARCH}/${installedVersion}`) {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ version: newerVersion, url: `${origin}/packages/quillstead-${newerVersion}`, signature }));
    } else if (request.url.startsWith(`/releases/${TARGET}/${ARCH}/`)) {
      response.writeHead(204).end();
    } else if (request.url === `/packages/quillstead-${newerVersion}`) {
      response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': packageBytes.length });
      response.end(packageBytes);
    } else {
      response.writeHead(404).end();
    }
  };

  const desktop = await startDesktop();
  // The driver's and the program's logs outlive the desktop's folder.
  t.after(() => {
    const logs = path.join(ARTIFACTS, 'window-update-logs');
    fs.rmSync(logs, { recursive: true, force: true });
    fs.mkdirSync(logs, { recursive: true });
    for (const name of fs.readdirSync(desktop.folder).filter((file) => file.endsWith('.log'))) {
      fs.copyFileSync(path.join(desktop.folder, name), path.join(logs, name));
    }
  });
  t.after(() => desktop.stop());
  // The program is installed in a folder of its own, which the update replaces it in.
  const installFolder = path.join(desktop.folder, 'program');
  fs.mkdirSync(installFolder);
  const installed = path.join(installFolder, 'quillstead');
  for (const name of ['quillstead', 'quillstead-check', 'quillstead-check-pdf']) {
    fs.copyFileSync(path.join(installedBuild, name), path.join(installFolder, name));
    fs.chmodSync(path.join(installFolder, name), 0o755);
  }

  const firstFile = fs.statSync(installed).ino;
  const session = await startProgram(desktop, installed, { log: 'before-update' });
  t.after(() => session.quit());
  const pid = programPid(session);
  t.after(() => { try { process.kill(pid, 'SIGTERM'); } catch { /* ended already */ } });
  const inspector = automationAddress(pid);
  assert.ok(inspector, 'the driver names the program\'s automation address');

  await signUp(session);
  await (await session.waitRole('button', 'Skip guide')).click();
  await (await session.waitRole('button', 'Settings', { within: '.sidebar-nav' })).click();
  await (await session.waitRole('button', 'Application updates')).click();
  await session.waitText('body', `v${installedVersion} · `);
  await until(async () => {
    const button = await session.waitRole('button', 'Check for updates');
    return (await button.attribute('disabled')) === null && button;
  }, 'an enabled check button');
  await (await session.waitRole('button', 'Check for updates')).click();
  await session.waitText('body', `Update available: ${newerVersion}`);
  await pagePicture(session, 'window-update-available');
  await (await session.waitRole('button', 'Update software')).click();
  await session.waitText('body', 'Ready to restart and install.');
  await pagePicture(session, 'window-update-ready');

  const dataFolder = path.join(desktop.env.XDG_DATA_HOME, 'app.ulvara.institute');
  await (await session.waitRole('button', 'Restart and install')).click();
  const { text: asked, failure } = await acceptEndingDialog(session);
  assert.equal(asked, 'Save your work before restarting. Back up your database and install the downloaded update now?');

  // The same process starts again from the file that replaced the old program.
  await until(() => {
    const file = fs.statSync(installed).ino;
    return file !== firstFile && fs.statSync(`/proc/${pid}/exe`).ino === file;
  }, () => `the program restarted from its new file${failure}`);
  assert.ok(fs.readFileSync(installed).equals(packageBytes), 'the installed program is the package');
  assert.equal(fs.statSync(installed).mode & 0o777, 0o755);

  const restarted = await attachProgram(desktop, inspector, { log: 'after-update' });
  t.after(() => restarted.quit());
  // The owner's workspace is still there and still signed in.
  await restarted.waitCss('.app-shell');
  const status = await callOk(restarted, 'updateStatus');
  assert.equal(status.version, newerVersion);
  assert.equal(status.phase === 'idle' || status.phase === 'checking' || status.phase === 'current', true, status.phase);
  assert.equal((await callOk(restarted, 'getSettings')).instituteName, OWNER.institute);
  await (await restarted.waitRole('button', 'Settings', { within: '.sidebar-nav' })).click();
  await (await restarted.waitRole('button', 'Application updates')).click();
  await restarted.waitText('body', `v${newerVersion} · `);
  await pagePicture(restarted, 'window-update-restarted');

  // The copy taken before the install is a whole database with the owner's institute in it.
  const copies = fs.readdirSync(path.join(dataFolder, 'update-backups')).filter((name) => /^before-update-[0-9]+\.sqlite$/.test(name));
  assert.equal(copies.length, 1);
  const copy = path.join(dataFolder, 'update-backups', copies[0]);
  assert.equal(run('sqlite3', ['-readonly', copy, 'PRAGMA integrity_check;']).trim(), 'ok');
  assert.match(run('sqlite3', ['-readonly', copy, '.dump']), new RegExp(OWNER.institute));
  assert.ok(requests.includes(`/packages/quillstead-${newerVersion}`));
});
