// The harness answers only requests addressed to its own host and port: a page on a name that
// resolves to 127.0.0.1 reaches the same socket but names its own host, and must never get the
// token or reach a command.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startHarness } from './harness.mjs';
import { seedInstitute, seededStudent } from './scale-support.mjs';

let harness;
let port;

before(async () => {
  harness = await startHarness();
  port = new URL(harness.url).port;
});

after(async () => {
  await harness?.stop();
});

// One raw HTTP/1.1 exchange with the Host header lines given; answers the status and the body.
function rawRequest(method, path, hostLines, extra = '', body = '') {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port: Number(port) });
    let reply = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      reply += chunk;
    });
    socket.on('error', reject);
    socket.on('end', () => {
      const [head, ...rest] = reply.split('\r\n\r\n');
      resolve({ status: Number(head.split(' ')[1]), body: rest.join('\r\n\r\n') });
    });
    const hosts = hostLines.map((host) => `Host: ${host}\r\n`).join('');
    // Written without a half-close, as browsers do; the server closes after its answer.
    socket.write(`${method} ${path} HTTP/1.1\r\n${hosts}Connection: close\r\n${extra}\r\n${body}`);
  });
}

test('the token and the commands are refused to requests naming another host', async () => {
  const foreign = [
    ['rebound.example:' + port],
    ['rebound.example'],
    ['127.0.0.1'],
    ['127.0.0.1:' + (Number(port) === 1 ? 2 : 1)],
    ['127.0.0.2:' + port],
    ['localhost.rebound.example:' + port],
    [],
    [`127.0.0.1:${port}`, 'rebound.example'],
  ];
  for (const hosts of foreign) {
    const script = await rawRequest('GET', '/__harness/shell.js', hosts);
    assert.equal(script.status, 421, `shell script for ${JSON.stringify(hosts)}`);
    assert.ok(!script.body.includes(harness.token), `no token for ${JSON.stringify(hosts)}`);
    const page = await rawRequest('GET', '/', hosts);
    assert.equal(page.status, 421, `page for ${JSON.stringify(hosts)}`);
    const body = JSON.stringify({ method: 'appInfo', input: null });
    const command = await rawRequest(
      'POST',
      '/__command/institute_call',
      hosts,
      `X-Harness-Token: ${harness.token}\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n`,
      body,
    );
    assert.equal(command.status, 421, `command for ${JSON.stringify(hosts)}`);
  }
});

test('its own host and port, by address or by name, are answered', async () => {
  for (const host of [`127.0.0.1:${port}`, `localhost:${port}`, `LOCALHOST:${port}`]) {
    const script = await rawRequest('GET', '/__harness/shell.js', [host]);
    assert.equal(script.status, 200, host);
    assert.ok(script.body.includes(harness.token), host);
  }
  // The clients the tests use send their own Host: the harness's helper and Chromium alike.
  const answer = await harness.call('appInfo');
  assert.ok(Object.hasOwn(answer, 'ok') || Object.hasOwn(answer, 'error'));
});

test('a list of megabytes arrives whole, with its length, every time it is read', async () => {
  const students = 6_000;
  const { harness: large } = await seedInstitute({
    students, classes: 3, feeClassSize: 10, marksClassSize: 10, enrolments: 10, exams: 1, results: 10, checkIns: 10, months: 1,
  });
  try {
    const read = async () => {
      const response = await fetch(`${large.url}__command/institute_call`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Harness-Token': large.token },
        body: JSON.stringify({ method: 'listStudents', input: null }),
      });
      const body = Buffer.from(await response.arrayBuffer());
      assert.equal(response.status, 200);
      assert.equal(response.headers.get('content-type'), 'application/json');
      assert.equal(Number(response.headers.get('content-length')), body.length);
      return body;
    };
    const first = await read();
    assert.ok(first.length > 1024 * 1024, `the list is ${first.length} bytes`);
    const listed = JSON.parse(first.toString('utf8')).ok;
    assert.equal(listed.length, students);
    assert.deepEqual(
      listed.map((student) => student.name),
      Array.from({ length: students }, (_, n) => seededStudent(n).name).sort((a, b) => {
        const [x, y] = [a.toLowerCase(), b.toLowerCase()];
        return x < y ? -1 : x > y ? 1 : 0;
      }),
    );
    for (let again = 0; again < 3; again += 1) assert.ok((await read()).equals(first), `read ${again + 2}`);
  } finally {
    await large.stop();
  }
});
