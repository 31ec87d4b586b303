// The page's channel to the native side in the real window: a reply of megabytes comes over in
// parts, so no one message stops the page drawing, and reads back as exactly the text it was,
// characters of any width kept whole across the parts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { PROGRAM } from './support.mjs';

test('a reply of megabytes reads whole through the real channel, a part at a time', async (t) => {
  const desktop = await startDesktop();
  const session = await startProgram(desktop, PROGRAM, { log: 'channel' });
  t.after(async () => {
    await session.quit();
    await desktop.stop();
  });
  await session.waitCss('.signin-brand, .app-shell');

  // A command no one answers is named back in the failure, which makes a reply as long as the
  // name: three-byte Sinhala letters and four-byte signs among plain ones, past several parts.
  const name = `${'ශ්‍රී ලංකා 😀 abc '.repeat(150_000)}end`;
  const seen = await session.scriptAsync(`
    const channel = window.webkit.messageHandlers.quillstead;
    const send = channel.postMessage.bind(channel);
    const sent = [];
    channel.postMessage = (message) => {
      sent.push(JSON.parse(message).command);
      return send(message);
    };
    try {
      const failure = await window.__QUILLSTEAD_INVOKE__(args[0], {}).then(() => null, (error) => error);
      // A token the native side never gave, or whose reply it has let go.
      const gone = await send(JSON.stringify({ command: 'reply_part', args: { token: 987654321 } }));
      return { matches: failure === 'command ' + args[0] + ' not found', length: failure.length, parts: sent.filter((c) => c === 'reply_part').length, gone };
    } finally {
      channel.postMessage = send;
    }`, name);
  assert.equal(seen.length, `command ${name} not found`.length);
  assert.ok(seen.matches, 'the failure reads back exactly');
  assert.ok(seen.parts >= 5, `the reply came in parts (${seen.parts} asked for)`);
  assert.deepEqual(JSON.parse(seen.gone), { error: 'The reply is no longer available. Try again.' });
});

// A reader of a long reply must get all of it or fail: a part someone else took from under it
// must never leave it a shorter text that still reads as a reply. And the parts a page was reading
// go with the page when it loads again, not only when its process ends.
test('a long reply is read whole or fails, and its parts go with the page that asked', async (t) => {
  const desktop = await startDesktop();
  const session = await startProgram(desktop, PROGRAM, { log: 'channel-parts' });
  t.after(async () => {
    await session.quit();
    await desktop.stop();
  });
  await session.waitCss('.signin-brand, .app-shell');
  const name = `${'ශ්‍රී ලංකා 😀 abc '.repeat(150_000)}end`;
  const gone = 'The reply is no longer available. Try again.';

  // Each case lets a second caller send the reader's own request for a part before the reader
  // does, as another script of the page holding the reply's token would.
  const cases = [
    { what: 'the first part after the start asked for by another caller first', at: 1 },
    { what: 'a later part asked for by another caller first', at: 3 },
  ];
  for (const { what, at } of cases) {
    const seen = await session.scriptAsync(`
      const channel = window.webkit.messageHandlers.quillstead;
      const send = channel.postMessage.bind(channel);
      let asked = 0;
      channel.postMessage = (message) => {
        if (JSON.parse(message).command === 'reply_part') {
          asked += 1;
          if (asked === args[1]) return send(message).then(() => send(message));
        }
        return send(message);
      };
      try {
        return await window.__QUILLSTEAD_INVOKE__(args[0], {}).then(
          (ok) => ({ ok: String(ok).length }),
          (error) => (error === 'command ' + args[0] + ' not found' ? { whole: true } : { failed: String(error).slice(0, 200) }),
        );
      } finally {
        channel.postMessage = send;
      }`, name, at);
    assert.deepEqual(seen, { failed: gone }, what);
  }

  // A read the page left half done when it loaded again: its parts are no longer handed out.
  const held = await session.scriptAsync(`
    const channel = window.webkit.messageHandlers.quillstead;
    const send = channel.postMessage.bind(channel);
    return await new Promise((resolve) => {
      channel.postMessage = (message) => {
        if (JSON.parse(message).command !== 'reply_part') return send(message);
        resolve(message);
        return new Promise(() => {});
      };
      window.__QUILLSTEAD_INVOKE__(args[0], {});
    });`, name);
  await session.reload();
  await session.waitCss('.signin-brand, .app-shell');
  const after = await session.scriptAsync(
    'return await window.webkit.messageHandlers.quillstead.postMessage(args[0]);', held);
  assert.deepEqual(JSON.parse(after), { error: gone }, 'a part of a reply the page before the reload was reading');
});
