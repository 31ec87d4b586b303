// scripts/check-page-layers on the real page and on small trees written for each case: every import
// form that reaches a floor above fails the check, a folder circle fails it by name, and what
// stays within the order (downward imports, packages, comments) passes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const script = path.join(here, '..', '..', 'scripts', 'check-page-layers');

function run_check(root) {
  const result = spawnSync(process.execPath, [script, ...(root === undefined ? [] : [root])], { encoding: 'utf8' });
  return { status: result.status, output: `${result.stdout}${result.stderr}` };
}

const made = [];
after(() => {
  for (const folder of made) fs.rmSync(folder, { recursive: true, force: true });
});

/** A small page tree of placed floors, with the given files added (paths under the tree's src). */
function tree(files) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'page-layers-'));
  made.push(folder);
  const root = path.join(folder, 'src');
  const all = {
    'i18n/index.ts': "export const hello = 'Hello';\n",
    'ui/Button.tsx': "import { hello } from '../i18n';\nexport const Button = () => hello;\n",
    'ui/widgets.css': '.button { color: red; }\n',
    'app/App.tsx': "import { Button } from '../ui/Button';\nexport const App = Button;\n",
    'main.tsx': "import { App } from './app/App';\nimport './ui/widgets.css';\nApp();\n",
    ...files,
  };
  for (const [name, text] of Object.entries(all)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), text);
  }
  return root;
}

describe('check-page-layers', () => {
  it('passes the page as it is', () => {
    const { status, output } = run_check();
    assert.equal(status, 0, output);
  });

  it('passes a tree whose imports all point down', () => {
    const { status, output } = run_check(tree({}));
    assert.equal(status, 0, output);
  });

  // ui stands below app: each of these lines in ui/ reaches a floor above it.
  const upward = [
    ['a static import', "import { App } from '../app/App';\n"],
    ['a type import', "import type { App } from '../app/App';\n"],
    ['an import spread over lines', "import {\n  App,\n} from\n  '../app/App';\n"],
    ['a re-export', "export { App } from '../app/App';\n"],
    ['a whole re-export', "export * from '../app/App';\n"],
    ['a bare import', "import '../app/App';\n"],
    ['a dynamic import', "export const load = () => import(\n  '../app/App'\n);\n"],
    ['an import by URL', "export const url = new URL('../app/App.tsx', import.meta.url);\n"],
    ['a root path', "import { App } from '/src/app/App';\n"],
    ['a glob', "export const screens = import.meta.glob('../app/App*.tsx');\n"],
    ['a glob of a list', "export const screens = import.meta.glob(\n  ['./inside.ts', '../app/App.tsx'],\n  { eager: true },\n);\n"],
    ['an import after a regular expression holding /*', "export const stars = /a\\/*b/;\nexport const quote = /'/;\nimport { App } from '../app/App';\n"],
    ['an import after a regular expression with /* in a class', "const slash = /[/*]/.test('x');\nexport { App } from '../app/App';\nexport { slash };\n"],
    ['an import after a template with a substitution', "const a = `${`/*`}`;\nexport { a };\nimport('../app/App');\n"],
  ];
  for (const [form, text] of upward) {
    it(`fails on ${form} against the order`, () => {
      const { status, output } = run_check(tree({ 'ui/upward.ts': text }));
      assert.equal(status, 1, output);
      assert.match(output, /ui\/upward\.ts:\d+: imports '[^']*app\/App[^']*', which ui must not reach: app stands above it/);
    });
  }

  for (const [form, text] of [
    ['quoted', "@import '../app/frame.css';\n"],
    ['in a quoted url()', '@import url("../app/frame.css");\n'],
    ['in an unquoted url()', '/* the frame */\n@import url( ../app/frame.css ) screen;\n'],
  ]) {
    it(`fails on a stylesheet's @import ${form} against the order`, () => {
      const { status, output } = run_check(tree({ 'app/frame.css': '.frame {}\n', 'ui/upward.css': text }));
      assert.equal(status, 1, output);
      assert.match(output, /ui\/upward\.css:\d: imports '\.\.\/app\/frame\.css'/);
    });
  }

  // Where an import leads is not written out: the check cannot follow it, so it fails.
  const unreadable = [
    ['an import() of a variable', "const where = '../app/App';\nexport const load = () => import(where);\n"],
    ['an import() of a template with a substitution', "const name = 'App';\nexport const load = () => import(`../app/${name}`);\n"],
    ['a glob of a variable', "const pattern = '../app/*.tsx';\nexport const all = import.meta.glob(pattern);\n"],
    ['a URL of a variable', "const where = '../app/App.tsx';\nexport const url = new URL(where, import.meta.url);\n"],
  ];
  for (const [form, text] of unreadable) {
    it(`fails on ${form}`, () => {
      const { status, output } = run_check(tree({ 'ui/unread.ts': text }));
      assert.equal(status, 1, output);
      assert.match(output, /ui\/unread\.ts:2: an import the check cannot read/);
    });
  }

  it('fails on a stylesheet @import it cannot read', () => {
    const { status, output } = run_check(tree({ 'ui/unread.css': '@import var(--frame);\n' }));
    assert.equal(status, 1, output);
    assert.match(output, /ui\/unread\.css:1: an import the check cannot read/);
  });

  it('fails on a folder circle and names the folders on it', () => {
    const { status, output } = run_check(
      tree({
        'bridge/call.ts': "import { notice } from '../ui/notice';\nexport const call = () => notice;\n",
        'ui/notice.ts': "export const notice = 1;\n",
        'ui/Proof.tsx': "import { call } from '../bridge/call';\nexport const Proof = call;\n",
      }),
    );
    assert.equal(status, 1, output);
    assert.match(output, /folders import one another in a circle: bridge, ui/);
    assert.match(output, /ui -> bridge \(ui\/Proof\.tsx:1: imports '\.\.\/bridge\/call'\)/);
  });

  it('fails on a folder or a top-level file the order does not place', () => {
    const { status, output } = run_check(tree({ 'widgets/Thing.tsx': 'export const Thing = 1;\n', 'extra.ts': 'export {};\n' }));
    assert.equal(status, 1, output);
    assert.match(output, /widgets: stands on no floor/);
    assert.match(output, /extra\.ts: stands on no floor/);
  });

  const passing = [
    ['a package', "import { useState } from 'react';\nexport const state = useState;\n"],
    ['an import in a line comment', "// import { App } from '../app/App';\nexport {};\n"],
    ['an import in a block comment', "/*\n * export * from '../app/App';\n */\nexport {};\n"],
    ['a path outside the page', "import table from '../../shared/table.json';\nexport { table };\n"],
    ['an import in a text', "export const text = \"import { App } from '../app/App'\";\n"],
    ['a division and the module facts', "export const half = 4 / 2 / 1;\nexport const mode = import.meta.env.MODE;\nexport const here = import.meta.url;\n"],
    ['a local export list', "const a = 1;\nexport { a };\nexport const from = Array.from('ab');\n"],
    ['a glob within the floor', "export const mine = import.meta.glob('./*.ts');\n"],
  ];
  for (const [form, text] of passing) {
    it(`passes ${form}`, () => {
      const { status, output } = run_check(tree({ 'ui/inside.ts': text }));
      assert.equal(status, 0, output);
    });
  }
});
