// The shell's injected invoke script reads every reply the native side sends: a short one at once,
// a long one (the whole student list, the statistics) a run of values at a time so the page keeps
// drawing. Either way the page must get exactly the value the reply's text holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './harness.mjs';
import { newPage, openWorkspace } from './session.mjs';
import { seedInstitute } from './scale-support.mjs';

const INVOKE_SCRIPT = fs.readFileSync(
  path.join(path.dirname(fileURLToPath(import.meta.url)), '../../src/context/inject/02-invoke.js'),
  'utf8',
);

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** A page running the invoke script over a stand-in channel that answers each command with its text in REPLIES. */
async function pageWithReplies(t, replies) {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.setContent('<!doctype html><title>invoke</title>');
  await page.evaluate((texts) => {
    const stored = new Map(Object.entries(texts));
    window.webkit = {
      messageHandlers: {
        quillstead: { postMessage: (message) => Promise.resolve(stored.get(JSON.parse(message).command)) },
      },
    };
  }, replies);
  await page.addScriptTag({ content: INVOKE_SCRIPT });
  assert.deepEqual(failures, []);
  return page;
}

const answerOf = (page, command) =>
  page.evaluate(
    (name) =>
      window.__QUILLSTEAD_INVOKE__(name, {}).then(
        (ok) => ({ ok }),
        (error) => ({ rejected: error instanceof Error ? `${error.name}` : error }),
      ),
    command,
  );

const record = (n) => ({
  id: `${n.toString(16).padStart(8, '0')}-0000-4000-8000-${n.toString(16).padStart(12, '0')}`,
  // Quotes, backslashes, brackets and commas inside strings must not be taken for structure.
  name: `Nimali "Nim" Perera \\ [${n}] {x}, ශ්‍රී ${n % 7 === 0 ? '\\' : ''}`,
  note: n % 5 === 0 ? 'ends with a backslash \\' : '',
  active: n % 3 !== 0,
  fee: n % 11 === 0 ? null : n * 1.25,
  tags: n % 4 === 0 ? [] : ['a', { deep: [n, [n + 1]] }],
  extra: {},
});
const records = (count, from = 0) => Array.from({ length: count }, (_, k) => record(from + k));

test('a reply reads as the value its text holds, short or long, whatever its shape', async (t) => {
  const bigRow = { id: 'wide', cells: records(3000) };
  const cases = {
    short: JSON.stringify({ ok: { students: records(3) } }),
    'long list': JSON.stringify({ ok: records(6000) }),
    'long list, spaced and indented': JSON.stringify({ ok: records(2500) }, null, 2),
    'long report of lists and figures': JSON.stringify({
      ok: { metrics: { mean: 61.5, median: null }, rows: records(4000), pending: [], empty: {}, pages: [records(10), [bigRow, bigRow]], last: 'end' },
    }),
    'one long row among short ones': JSON.stringify({ ok: [record(1), bigRow, record(2), { nested: { deeper: bigRow } }] }),
    'one long text': JSON.stringify({ ok: `${'x"\\'.repeat(200_000)}end` }),
    'long list of plain values': JSON.stringify({ ok: Array.from({ length: 200_000 }, (_, k) => (k % 2 ? k : `v${k}`)) }),
    'long failure': JSON.stringify({ error: `Cannot read: ${'y'.repeat(300_000)}` }),
  };
  const page = await pageWithReplies(t, cases);
  for (const [name, text] of Object.entries(cases)) {
    const reply = JSON.parse(text);
    const expected = Object.hasOwn(reply, 'error') ? { rejected: reply.error } : { ok: reply.ok };
    assert.deepEqual(await answerOf(page, name), expected, name);
  }
});

test('a member named __proto__ in a long reply is a plain member, as in a short one', async (t) => {
  const text = `{"ok":{"__proto__":{"polluted":true},"rows":${JSON.stringify(records(3000))}}}`;
  const page = await pageWithReplies(t, { proto: text });
  const seen = await page.evaluate(async () => {
    const value = await window.__QUILLSTEAD_INVOKE__('proto', {});
    return {
      own: Object.hasOwn(value, '__proto__'),
      member: value.__proto__ === undefined ? null : Object.getOwnPropertyDescriptor(value, '__proto__').value,
      plainPrototype: Object.getPrototypeOf(value) === Object.prototype,
      polluted: value.polluted ?? {}.polluted ?? null,
      rows: value.rows.length,
    };
  });
  assert.deepEqual(seen, { own: true, member: { polluted: true }, plainPrototype: true, polluted: null, rows: 3000 });
});

test('a broken long reply fails the call rather than answering part of it', async (t) => {
  const whole = JSON.stringify({ ok: records(4000) });
  const cases = {
    'cut short': whole.slice(0, whole.length - 1000),
    'cut inside a string': whole.slice(0, whole.lastIndexOf('Nimali') + 3),
    'text after the value': `${whole} {}`,
    'a missing comma': whole.replace('},{', '}{'),
  };
  const page = await pageWithReplies(t, cases);
  for (const name of Object.keys(cases)) assert.deepEqual(await answerOf(page, name), { rejected: 'SyntaxError' }, name);
});

test('a short reply sent after a long one is answered while the long one is still being read', async (t) => {
  const page = await pageWithReplies(t, {
    long: JSON.stringify({ ok: records(60_000) }),
    short: JSON.stringify({ ok: 'short' }),
  });
  const order = await page.evaluate(async () => {
    const answered = [];
    const long = window.__QUILLSTEAD_INVOKE__('long', {}).then((rows) => answered.push(`long ${rows.length}`));
    const short = window.__QUILLSTEAD_INVOKE__('short', {}).then((text) => answered.push(text));
    await Promise.all([long, short]);
    return answered;
  });
  assert.deepEqual(order, ['short', 'long 60000']);
});

test('the real core: the student list of a large institute reads through the page as the reply holds it', async (t) => {
  const seeded = await seedInstitute({
    students: 3_000,
    classes: 4,
    feeClassSize: 300,
    marksClassSize: 300,
    enrolments: 2_900,
    exams: 2,
    results: 1_000,
    checkIns: 100,
    months: 2,
  });
  t.after(() => seeded.harness.stop());
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, seeded.harness);
  const direct = await seeded.harness.call('listStudents');
  const [students, length] = await page.evaluate(async () => {
    const list = await window.__QUILLSTEAD_INVOKE__('institute_call', { method: 'listStudents', input: null });
    return [list, JSON.stringify(list).length];
  });
  assert.ok(length > 256 * 1024, `the list is long enough to be read in runs (${length} characters)`);
  assert.equal(students.length, 3_000);
  assert.deepEqual(students, direct.ok);
  assert.deepEqual(failures, []);
});

/**
 * A page whose stand-in channel answers as the window's shell does: a reply longer than PART
 * characters comes as {part, token, index, count}, each later part asked for with "reply_part",
 * the reply's token and the part's place.
 */
async function pageWithPartedReplies(t, replies, part) {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await page.setContent('<!doctype html><title>invoke</title>');
  await page.evaluate(
    ({ texts, part }) => {
      const stored = new Map(Object.entries(texts));
      const kept = new Map();
      let last = 0;
      window.partsAsked = 0;
      const take = (token) => {
        const entry = kept.get(token);
        const text = entry.text.slice(entry.index * part, (entry.index + 1) * part);
        const answer = { part: text, token, index: entry.index, count: entry.count };
        entry.index += 1;
        if (entry.index >= entry.count) kept.delete(token);
        return answer;
      };
      window.webkit = {
        messageHandlers: {
          quillstead: {
            postMessage: async (message) => {
              const { command, args } = JSON.parse(message);
              if (command === 'reply_part') {
                window.partsAsked += 1;
                if (window.forgetOnNextPart) kept.clear();
                if (!kept.has(args.token) || kept.get(args.token).index !== args.index) {
                  kept.delete(args.token);
                  return JSON.stringify({ error: 'The reply is no longer available. Try again.' });
                }
                const answer = take(args.token);
                // A channel that hands the reader a part other than the one it asked for.
                if (window.answerAnotherPart && answer.index === 2) return take(args.token);
                if (window.answerFewerParts) return { ...answer, count: answer.count - 1 };
                return answer;
              }
              const text = stored.get(command);
              if (text.length <= part) return text;
              last += 1;
              const token = `t${last}`;
              kept.set(token, { text, index: 0, count: Math.ceil(text.length / part) });
              // Another reply's parts may be asked for in between.
              await new Promise((resume) => setTimeout(resume, 0));
              return take(token);
            },
          },
        },
      };
    },
    { texts: replies, part },
  );
  await page.addScriptTag({ content: INVOKE_SCRIPT });
  assert.deepEqual(failures, []);
  return page;
}

test('a reply sent in parts reads as the whole of it, beside other replies in parts', async (t) => {
  const cases = {
    'long list': JSON.stringify({ ok: records(6000) }),
    'long report': JSON.stringify({ ok: { rows: records(3000), last: 'end ශ්‍රී' } }),
    'long failure': JSON.stringify({ error: `Cannot read: ${'y'.repeat(300_000)}` }),
    short: JSON.stringify({ ok: 'short' }),
  };
  const page = await pageWithPartedReplies(t, cases, 50_000);
  const answers = await page.evaluate((names) =>
    Promise.all(names.map((name) => window.__QUILLSTEAD_INVOKE__(name, {}).then((ok) => ({ ok }), (error) => ({ rejected: error })))),
  Object.keys(cases));
  Object.keys(cases).forEach((name, k) => {
    const reply = JSON.parse(cases[name]);
    assert.deepEqual(answers[k], Object.hasOwn(reply, 'error') ? { rejected: reply.error } : { ok: reply.ok }, name);
  });
  assert.ok((await page.evaluate(() => window.partsAsked)) > 30, 'the long replies came in parts');
});

test('a broken reply in parts fails the call, wherever the fault falls', async (t) => {
  const whole = JSON.stringify({ ok: records(4000) });
  const cases = {
    'cut short': whole.slice(0, whole.length - 1000),
    'text after the value, in a later part': `${whole}${' '.repeat(60_000)}{}`,
    'a missing comma near the end': `${whole.slice(0, whole.length - 3000)}${whole.slice(whole.length - 3000).replace('},{', '}{')}`,
  };
  const page = await pageWithPartedReplies(t, cases, 50_000);
  for (const name of Object.keys(cases)) assert.deepEqual(await answerOf(page, name), { rejected: 'SyntaxError' }, name);
});

test('a reply whose later parts are no longer kept fails with the native side\'s words', async (t) => {
  const page = await pageWithPartedReplies(t, { long: JSON.stringify({ ok: records(6000) }) }, 50_000);
  const answer = await page.evaluate(() => {
    // As when the page's earlier load asked and the native side let the reply go meanwhile.
    window.forgetOnNextPart = true;
    return window.__QUILLSTEAD_INVOKE__('long', {}).then((ok) => ({ ok: ok.length }), (error) => ({ rejected: error }));
  });
  assert.deepEqual(answer, { rejected: 'The reply is no longer available. Try again.' });
});

test('a reader that is handed a part other than the one it asked for fails rather than read a shorter text', async (t) => {
  const page = await pageWithPartedReplies(t, { long: JSON.stringify({ ok: 'x'.repeat(400_000) }) }, 50_000);
  for (const fault of ['answerAnotherPart', 'answerFewerParts']) {
    const answer = await page.evaluate((flag) => {
      window.answerAnotherPart = false;
      window.answerFewerParts = false;
      window[flag] = true;
      return window.__QUILLSTEAD_INVOKE__('long', {}).then((ok) => ({ ok: ok.length }), (error) => ({ rejected: error }));
    }, fault);
    assert.deepEqual(answer, { rejected: 'The reply is no longer available. Try again.' }, fault);
  }
});

// The harness hands out long replies in parts as the window's shell does, through the same store:
// another caller of the page asking for a part of a reply being read must leave its reader with
// an error, never a text a part short.
test('the real core: a part of a long reply taken by another caller fails the read', async (t) => {
  const seeded = await seedInstitute({
    students: 12_000,
    classes: 2,
    feeClassSize: 10,
    marksClassSize: 10,
    enrolments: 10,
    exams: 1,
    results: 10,
    checkIns: 10,
    months: 1,
  });
  t.after(() => seeded.harness.stop());
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, seeded.harness);
  const gone = 'The reply is no longer available. Try again.';
  // AT: the reader's request for a later part (from 1) before which, or after which, the other
  // caller sends its own request, made from the reader's by CHANGE.
  const cases = [
    { what: 'the reader\'s next part asked for first by another', at: 1, when: 'before', change: 0 },
    { what: 'a later part asked for first by another', at: 2, when: 'before', change: 0 },
    { what: 'a part out of its turn asked for by another', at: 1, when: 'before', change: 1 },
    { what: 'a part asked for again once the reader has it', at: 1, when: 'after', change: 0 },
    { what: 'a part before the reader\'s asked for by another', at: 2, when: 'before', change: -1 },
  ];
  for (const { what, at, when, change } of cases) {
    const seen = await page.evaluate(async ({ at, when, change }) => {
      const channel = window.webkit.messageHandlers.quillstead;
      const send = channel.postMessage;
      let asked = 0;
      let first = null;
      channel.postMessage = async (message) => {
        const { command, args } = JSON.parse(message);
        if (command !== 'reply_part') {
          // The page's own calls may be sent meanwhile; only the list's first answer is kept.
          const answer = await send(message);
          if (args.method === 'listStudents') first = answer;
          return answer;
        }
        asked += 1;
        if (asked !== at) return send(message);
        const other = JSON.stringify({ command, args: { ...args, index: args.index + change } });
        if (when === 'before') await send(other);
        const answer = await send(message);
        if (when === 'after') await send(other);
        return answer;
      };
      try {
        const answer = await window.__QUILLSTEAD_INVOKE__('institute_call', { method: 'listStudents', input: null }).then(
          (list) => ({ read: list.length }),
          (error) => ({ failed: String(error) }),
        );
        return { ...answer, count: first?.count, token: first?.token };
      } finally {
        channel.postMessage = send;
      }
    }, { at, when, change });
    assert.ok(seen.count > at + 1, `${what}: the list comes in several parts (${seen.count})`);
    assert.match(seen.token, /^[0-9a-f]{32}$/, `${what}: the reply's token is 128 random bits`);
    assert.deepEqual({ failed: seen.failed, read: seen.read }, { failed: gone, read: undefined }, what);
  }
  // Read on its own, the same list comes whole.
  const whole = await page.evaluate(() => window.__QUILLSTEAD_INVOKE__('institute_call', { method: 'listStudents', input: null }).then((list) => list.length));
  assert.equal(whole, 12_000);
  assert.deepEqual(failures, []);
});
