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
