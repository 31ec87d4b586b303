// The real program driven through WebKitWebDriver, speaking the W3C WebDriver protocol with
// Node's own fetch: the handful of commands these tests need, and page helpers that find
// controls by role and accessible name as a user does.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { until } from './desktop.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// WebDriver's key codes: Control pressed, "a", Control let go (WebKit's driver types nothing
// of a text with the null key in it), then Backspace.
const SELECT_ALL = '\uE009a\uE009';
const BACKSPACE = '\uE003';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, route, body) {
  let response;
  try {
    response = await fetch(`${base}${route}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (failure) {
    throw new Error(`${method} ${route}: ${failure.message}${failure.cause ? `: ${failure.cause.message ?? failure.cause}` : ''}`);
  }
  const answer = await response.json();
  if (!response.ok) {
    const { error, message } = answer.value ?? {};
    throw new Error(`${method} ${route}: ${error}: ${message}`);
  }
  return answer.value;
}

/**
 * Starts WebKitWebDriver on the desktop with ARGS, its output and the program's going to LOG.log
 * in the desktop's folder, and waits until it is ready.
 */
async function startDriver(desktop, log, args, env = {}) {
  const port = await freePort();
  const logFile = path.join(desktop.folder, `${log}.log`);
  const output = fs.openSync(logFile, 'a');
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, ...args], { env: { ...desktop.env, ...env }, stdio: ['ignore', output, output] });
  fs.closeSync(output);
  const base = `http://127.0.0.1:${port}`;
  await until(async () => (await request(base, 'GET', '/status')).ready, 'WebKitWebDriver');
  return { base, driver, logFile };
}

/**
 * Starts WebKitWebDriver on the desktop and opens a session on PROGRAM started with ARGS after
 * "--automation". Answers the session; `session.quit()` ends the program and the driver.
 */
export async function startProgram(desktop, program, { args = [], log = 'program', env = {} } = {}) {
  const { base, driver, logFile } = await startDriver(desktop, log, [], env);
  const created = await request(base, 'POST', '/session', {
    capabilities: {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] } },
    },
  });
  return new Session(base, created.sessionId, driver, logFile);
}

/**
 * Starts WebKitWebDriver on the desktop for a program that is running already (started with
 * "--automation" by an earlier driver, so its automation server listens at TARGET, "ip:port")
 * and opens a session on it.
 */
export async function attachProgram(desktop, target, { log = 'attached' } = {}) {
  const { base, driver, logFile } = await startDriver(desktop, log, [`--target=${target}`]);
  const created = await until(() => request(base, 'POST', '/session', { capabilities: { alwaysMatch: {} } }),
    `a session on the program at ${target}`);
  return new Session(base, created.sessionId, driver, logFile);
}

export class Session {
  constructor(base, id, driver, logFile) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.logFile = logFile;
  }

  async command(method, route, body) {
    try {
      return await request(this.base, method, `/session/${this.id}${route}`, body);
    } catch (error) {
      // The driver's own answer to an internal failure says nothing; what the driver and the
      // program wrote last says what happened.
      if (/: unknown error: ?$/.test(error.message)) error.message += `\n${this.logTail()}`;
      throw error;
    }
  }

  /** The last lines the driver and the program wrote. */
  logTail(lines = 30) {
    try {
      return fs.readFileSync(this.logFile, 'utf8').trimEnd().split('\n').slice(-lines).join('\n');
    } catch {
      return '(no log)';
    }
  }

  /** Runs SOURCE (a function body) in the page with ARGS; element references come back as elements. */
  async script(source, ...args) {
    return this.wrap(await this.command('POST', '/execute/sync', { script: source, args: args.map(unwrap) }));
  }

  /** Like `script`, for a body that returns a promise. */
  async scriptAsync(source, ...args) {
    const body = `const done = arguments[arguments.length - 1];
      Promise.resolve((async (...args) => { ${source} })(...Array.from(arguments).slice(0, -1)))
        .then((value) => done({ value }), (failure) => done({ failure: String(failure && failure.message || failure) }));`;
    const answer = await this.command('POST', '/execute/async', { script: body, args: args.map(unwrap) });
    if (answer.failure !== undefined) throw new Error(answer.failure);
    return this.wrap(answer.value);
  }

  wrap(value) {
    if (value && typeof value === 'object' && ELEMENT in value) return new Element(this, value[ELEMENT]);
    if (Array.isArray(value)) return value.map((item) => this.wrap(item));
    return value;
  }

  /** The first element matching the CSS selector, or none. */
  async css(selector) {
    return this.script('return document.querySelector(arguments[0]);', selector);
  }

  /** Waits for the CSS selector to match a shown element and answers it. */
  async waitCss(selector) {
    return until(() => this.script(`const e = document.querySelector(arguments[0]);
      return e && e.getClientRects().length > 0 ? e : null;`, selector), `"${selector}"`);
  }

  /**
   * Waits for a shown element with ROLE whose accessible name is NAME (exact, or a RegExp source
   * with { match: true }) inside WITHIN (a CSS selector) and answers it.
   */
  async waitRole(role, name, { within = 'body', match = false } = {}) {
    return until(() => this.script(`${FIND_BY_ROLE}; return find(arguments[0], arguments[1], arguments[2], arguments[3]);`,
      role, name, within, match), `${role} "${name}"`);
  }

  /** Waits for an element containing TEXT (exact after trimming) under SELECTOR. */
  async waitText(selector, text) {
    return until(() => this.script(`return Array.from(document.querySelectorAll(arguments[0]))
      .find((e) => e.getClientRects().length > 0 && e.textContent.includes(arguments[1])) || null;`, selector, text),
    `"${text}" in ${selector}`);
  }

  /** Calls an operation through the page's own channel to the native side: the real core. */
  async call(method, input = null) {
    // Through the page's invoke script, which reads a long reply's parts as the page does.
    return this.scriptAsync(`
      return window.__QUILLSTEAD_INVOKE__('institute_call', { method: args[0], input: args[1] })
        .then((ok) => ({ ok }), (error) => ({ error: error instanceof Error ? error.message : error }));`, method, input);
  }

  /** Accepts the page's open confirmation (window.confirm) once it shows and answers its text. */
  async acceptDialog() {
    const text = await this.dialogText();
    await this.command('POST', '/alert/accept', {});
    return text;
  }

  /** Dismisses (cancels) the page's open confirmation once it shows and answers its text. */
  async dismissDialog() {
    const text = await this.dialogText();
    await this.command('POST', '/alert/dismiss', {});
    return text;
  }

  /** Waits for the page's confirmation or alert and answers its text. */
  async dialogText() {
    return until(() => this.command('GET', '/alert/text'), 'a confirmation');
  }

  async reload() {
    await this.command('POST', '/refresh', {});
  }

  /**
   * The view's own picture of the page (PNG bytes). WebKit takes it after the view's next
   * drawing; on a busy machine a page with nothing changing was seen never to draw again, and the
   * picture never came. So while it is awaited, the page is given something to draw, frame after
   * frame: a dot no one can see, there for two frames at a time.
   */
  async pagePicture() {
    let answered = false;
    const picture = this.command('GET', '/screenshot').finally(() => {
      answered = true;
    });
    while (!answered) {
      try {
        await this.scriptAsync(`
          const dot = document.createElement('div');
          dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;background:rgba(0,0,0,0.01);pointer-events:none';
          document.body.append(dot);
          const frames = () => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));
          await frames();
          dot.remove();
          await frames();`);
      } catch {
        break;  // the page is going (a reload, the end of the session): the picture says the rest
      }
    }
    return Buffer.from(await picture, 'base64');
  }

  /** Ends the session (the program closes its window and exits) and the driver. */
  async quit() {
    try {
      if (this.driver.exitCode === null && this.driver.signalCode === null) await this.command('DELETE', '');
    } catch {
      // The program or its desktop has gone already; the driver is ended below all the same.
    } finally {
      if (this.driver.exitCode === null && this.driver.signalCode === null) {
        const ended = new Promise((resolve) => this.driver.once('exit', resolve));
        this.driver.kill('SIGTERM');
        await ended;
      }
    }
  }
}

function unwrap(value) {
  return value instanceof Element ? { [ELEMENT]: value.id } : value;
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  /**
   * Clicks the element. WebKit's driver finds no element under a page scaled by CSS zoom (the
   * larger text sizes), so there, and only there, the click is the element's own DOM click.
   */
  async click() {
    // A button that is still moving (fonts arriving, the screen settling after its first draw)
    // would take the click at its old place: the click waits until two frames agree.
    await this.session.scriptAsync(`await document.fonts.ready;
      let last = '';
      for (;;) {
        await new Promise((next) => requestAnimationFrame(() => requestAnimationFrame(next)));
        const box = args[0].getBoundingClientRect();
        const now = [box.x, box.y, box.width, box.height].join();
        if (now === last) return;
        last = now;
      }`, this);
    try {
      await this.session.command('POST', `/element/${this.id}/click`, {});
    } catch (error) {
      // Only a page scaled by CSS zoom gets the DOM click: anywhere else the driver's refusal
      // means what it says, such as a control covered by another, and the test fails on it.
      if (!/not interactable|click intercepted/.test(error.message)) throw error;
      const zoomed = await this.session.script(
        'return [document.documentElement, document.body].some((e) => Number(getComputedStyle(e).zoom || 1) !== 1);');
      if (!zoomed) throw error;
      await this.session.script('arguments[0].scrollIntoView({ block: "center" }); arguments[0].click();', this);
    }
  }

  /** Replaces the control's text by TEXT, typed as keys. */
  async fill(text) {
    // On a heavily loaded machine WebKit's driver has been seen to give up on keys it was sending
    // with a bare internal error while the field stayed in place; the field is then cleared and
    // typed again, and the test goes on to read what the page made of it.
    for (let attempt = 1; ; attempt += 1) {
      try {
        await this.session.command('POST', `/element/${this.id}/clear`, {});
        // The driver's clear sets the value without the input event a key makes, so a controlled
        // field that the page draws again before the keys arrive shows its old text once more,
        // and the keys were added to it ("7580" for 80 over 75). The keys therefore first select
        // whatever the field shows and type over it, as a person would.
        const keys = `${SELECT_ALL}${text === '' ? BACKSPACE : text}`;
        await this.session.command('POST', `/element/${this.id}/value`, { text: keys });
        return;
      } catch (error) {
        if (attempt === 3 || !/: unknown error:/.test(error.message)) throw error;
        console.error(`typing into a field failed (attempt ${attempt}), typed again: ${error.message}`);
      }
    }
  }

  /** Chooses the option whose value is VALUE in this select, as a click on the option, once the
   *  option is there (a list filled from an answer gets its options after the select shows). */
  async select(value) {
    const option = await until(() => this.session.script(
      'return Array.from(arguments[0].options).find((o) => o.value === arguments[1]) || null;', this, value),
    `option ${value}`);
    await option.click();
  }

  async value() {
    return this.session.script('return arguments[0].value;', this);
  }

  async text() {
    return this.session.script('return arguments[0].textContent;', this);
  }

  async attribute(name) {
    return this.session.script('return arguments[0].getAttribute(arguments[1]);', this, name);
  }
}

// An element's accessible name and role, as far as the page's own markup needs them.
const FIND_BY_ROLE = `
function roleOf(e) {
  const explicit = e.getAttribute('role');
  if (explicit) return explicit.split(' ')[0];
  const tag = e.tagName.toLowerCase();
  if (tag === 'button') return 'button';
  if (tag === 'a' && e.hasAttribute('href')) return 'link';
  if (tag === 'select') return e.multiple || e.size > 1 ? 'listbox' : 'combobox';
  if (tag === 'textarea') return 'textbox';
  if (/^h[1-6]$/.test(tag)) return 'heading';
  if (tag === 'dialog') return 'dialog';
  if (tag === 'nav') return 'navigation';
  if (tag === 'img') return 'img';
  if (tag === 'input') {
    const type = (e.getAttribute('type') || 'text').toLowerCase();
    if (type === 'checkbox') return 'checkbox';
    if (type === 'radio') return 'radio';
    if (type === 'button' || type === 'submit') return 'button';
    if (type === 'search') return 'searchbox';
    if (type === 'number') return 'spinbutton';
    return 'textbox';
  }
  return '';
}
function textOf(node) {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent;
  if (node.nodeType !== Node.ELEMENT_NODE || node.getAttribute('aria-hidden') === 'true') return '';
  if (/^(SELECT|TEXTAREA|INPUT)$/.test(node.tagName)) return '';
  if (node.getAttribute('aria-label')) return ' ' + node.getAttribute('aria-label') + ' ';
  return Array.from(node.childNodes).map(textOf).join('');
}
function nameOf(e) {
  const by = e.getAttribute('aria-labelledby');
  if (by) return by.split(/\\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' ').replace(/\\s+/g, ' ').trim();
  const label = e.getAttribute('aria-label');
  if (label) return label.trim();
  if (e.labels && e.labels.length > 0) return Array.from(e.labels).map(textOf).join(' ').replace(/\\s+/g, ' ').trim();
  const tag = e.tagName.toLowerCase();
  if (tag === 'img') return (e.getAttribute('alt') || '').trim();
  if (tag === 'input' || tag === 'select' || tag === 'textarea') return (e.getAttribute('title') || e.getAttribute('placeholder') || '').trim();
  return textOf(e).replace(/\\s+/g, ' ').trim() || (e.getAttribute('title') || '').trim();
}
function find(role, name, within, match) {
  const root = document.querySelector(within);
  if (!root) return null;
  const pattern = match ? new RegExp(name) : null;
  for (const e of root.querySelectorAll('*')) {
    if (roleOf(e) !== role || e.getClientRects().length === 0) continue;
    const text = nameOf(e);
    if (pattern ? pattern.test(text) : text === name) return e;
  }
  return null;
}`;
