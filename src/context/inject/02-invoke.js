(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quillstead;

  // A reply up to this length is parsed at once, which takes a few milliseconds at most. A longer
  // one (the whole student list, the statistics) would stop the page drawing for most of a second,
  // so it is parsed a run of whole values at a time, with the page free to draw between slices.
  const AT_ONCE = 256 * 1024;
  const RUN = 64 * 1024;
  const SLICE_MS = 8;

  // A message to a port of our own comes back as a task without the clamp nested timeouts get.
  const waiting = [];
  const ports = new MessageChannel();
  ports.port1.onmessage = () => waiting.shift()();
  const pause = () => new Promise((resume) => {
    waiting.push(resume);
    ports.port2.postMessage(null);
  });

  // PARTS is the reply's text in order, in one piece or in the parts it came in. The parser reads
  // a window of it, a part or two long: joining tens of megabytes into one string would stop the
  // page for a third of a second on its own.
  const parseInSlices = async (parts) => {
    const OPEN_ARRAY = 91, CLOSE_ARRAY = 93, OPEN_OBJECT = 123, CLOSE_OBJECT = 125;
    const QUOTE = 34, BACKSLASH = 92, COMMA = 44, COLON = 58;
    let text = parts[0];
    let nextPart = 1;
    let at = 0;
    let deadline = performance.now() + SLICE_MS;
    const fault = (what) => new SyntaxError(`The reply is not valid JSON: ${what}.`);
    // Adds the next part to the window; false once there is none.
    const more = () => {
      if (nextPart >= parts.length) return false;
      text += parts[nextPart];
      parts[nextPart] = '';
      nextPart += 1;
      return true;
    };
    // Makes the window hold COUNT characters from AT, or all that is left.
    const ensure = (count) => {
      while (text.length - at < count && more());
    };
    // Drops what has been read from the window. Only called where no position but AT is held.
    const forget = () => {
      if (at < RUN * 4) return;
      text = text.slice(at);
      at = 0;
    };
    const skipSpace = () => {
      for (;;) {
        if (at >= text.length && !more()) return;
        const c = text.charCodeAt(at);
        if (c !== 32 && c !== 10 && c !== 13 && c !== 9) return;
        at += 1;
      }
    };
    // Just past the string whose opening quote is at FROM.
    const stringEnd = (from) => {
      let quote = from;
      for (;;) {
        const found = text.indexOf('"', quote + 1);
        if (found < 0) {
          quote = text.length - 1;
          if (!more()) throw fault('an unfinished string');
          continue;
        }
        quote = found;
        let slashes = 0;
        while (text.charCodeAt(quote - 1 - slashes) === BACKSLASH) slashes += 1;
        if (slashes % 2 === 0) return quote + 1;
      }
    };
    // How far a run of whole values or members reaches from FROM inside a container: to the
    // container's closing bracket, or to a comma once the run is RUN long. Null when the first
    // value alone is longer than RUN and is itself a container, to be entered.
    const reach = (from) => {
      let depth = 0;
      let comma = -1;
      let i = from;
      for (;;) {
        if (i >= text.length && !more()) throw fault('an unfinished container');
        const c = text.charCodeAt(i);
        if (c === QUOTE) {
          i = stringEnd(i);
          continue;
        }
        if (c === OPEN_ARRAY || c === OPEN_OBJECT) depth += 1;
        else if (c === CLOSE_ARRAY || c === CLOSE_OBJECT) {
          if (depth === 0) return { stop: i, closed: true };
          depth -= 1;
        } else if (c === COMMA && depth === 0) {
          comma = i;
          if (i - from >= RUN) return { stop: i, closed: false };
        }
        i += 1;
        if (depth > 0 && i - from >= RUN) return comma < 0 ? null : { stop: comma, closed: false };
      }
    };
    const put = (object, key, value) => {
      // A member named __proto__ is a plain member, as JSON.parse makes it.
      if (key === '__proto__') Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
      else object[key] = value;
    };
    const container = async () => {
      ensure(1);
      const isArray = text.charCodeAt(at) === OPEN_ARRAY;
      if (!isArray && text.charCodeAt(at) !== OPEN_OBJECT) throw fault('a value where a container was expected');
      const close = isArray ? CLOSE_ARRAY : CLOSE_OBJECT;
      const result = isArray ? [] : {};
      at += 1;
      skipSpace();
      if (text.charCodeAt(at) === close) {
        at += 1;
        return result;
      }
      for (;;) {
        if (performance.now() >= deadline) {
          await pause();
          deadline = performance.now() + SLICE_MS;
        }
        forget();
        ensure(RUN * 2);
        const run = reach(at);
        if (run !== null) {
          const piece = JSON.parse((isArray ? '[' : '{') + text.slice(at, run.stop) + (isArray ? ']' : '}'));
          if (isArray) for (const item of piece) result.push(item);
          else for (const key of Object.keys(piece)) put(result, key, piece[key]);
          at = run.stop + 1;
          if (run.closed) return result;
          skipSpace();
          continue;
        }
        // The next value alone is too long to parse at once: it is entered in turn.
        if (isArray) {
          result.push(await container());
        } else {
          const keyEnd = stringEnd(at);
          const key = JSON.parse(text.slice(at, keyEnd));
          at = keyEnd;
          skipSpace();
          if (text.charCodeAt(at) !== COLON) throw fault('a missing colon');
          at += 1;
          skipSpace();
          put(result, key, await container());
        }
        skipSpace();
        const next = text.charCodeAt(at);
        at += 1;
        if (next === close) return result;
        if (next !== COMMA) throw fault('a missing comma');
        skipSpace();
      }
    };

    skipSpace();
    const first = text.charCodeAt(at);
    if (first !== OPEN_ARRAY && first !== OPEN_OBJECT) {
      while (more());
      return JSON.parse(text);
    }
    const value = await container();
    skipSpace();
    if (at < text.length) throw fault('text after the value');
    return value;
  };

  // A long reply comes a part at a time, {part, token, index, count}, so that no one message
  // stops the page drawing; each later part is asked for by the reply's token and its place, and
  // the page draws in between. The native side answers only the next part of a reply, and this
  // reader takes only the part it asked for and all of them: a part someone else took, or one
  // missing, fails the call rather than reading a shorter text as the whole. A short reply is its
  // text. Answers the text, or its parts in order. A reply cut short fails with the native side's
  // own words for a reply it no longer holds: to the user it is the same.
  const cutShort = () => 'The reply is no longer available. Try again.';
  const wholeReply = async (reply) => {
    if (reply === null || typeof reply !== 'object') return reply;
    const { token, count } = reply;
    if (typeof token !== 'string' || !Number.isInteger(count) || count < 1 || reply.index !== 0 || typeof reply.part !== 'string') {
      throw cutShort();
    }
    const parts = [reply.part];
    for (let index = 1; index < count; index += 1) {
      const more = await channel.postMessage(JSON.stringify({ command: 'reply_part', args: { token, index } }));
      // The native side answers a plain failure when it no longer holds the reply, or refuses a
      // part out of its turn.
      if (more === null || typeof more !== 'object') return more;
      if (more.token !== token || more.index !== index || more.count !== count || typeof more.part !== 'string') {
        throw cutShort();
      }
      parts.push(more.part);
    }
    return parts;
  };

  const parseReply = (reply) => {
    if (Array.isArray(reply)) return parseInSlices(reply);
    const text = String(reply);
    return text.length <= AT_ONCE ? JSON.parse(text) : parseInSlices([text]);
  };

  const invoke = (command, args) => {
    if (!channel) return Promise.reject(new Error('The desktop command channel is not available.'));
    const message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    return channel.postMessage(message).then(wholeReply).then(parseReply).then((answer) => {
      if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
      return answer.ok;
    });
  };
  Object.defineProperty(window, '__QUILLSTEAD_INVOKE__', { value: invoke, writable: false, configurable: false });
})();
