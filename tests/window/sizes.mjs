// What the window tests at every text size share: the sizes, showing the page again at a size,
// resizing the window, and running a check or axe-core inside the page.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { until, x, windowId } from './desktop.mjs';
import { DRAWN, TITLE } from './support.mjs';
import { FIT_HELPERS } from './fit.mjs';

export { wording } from './words.mjs';

export const SCALES = [90, 100, 110, 120, 130];
export const WINDOWS = [{ width: 1280, height: 820 }, { width: 880, height: 600 }];
const require = createRequire(new URL('../../web/package.json', import.meta.url));
const AXE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/** Shows the page again with the text size SCALE, LANGUAGE and THEME stored on this computer. */
export async function showWith(session, { scale, language, theme }) {
  await session.script(`localStorage.setItem('institute.display.v1', JSON.stringify({ scale: arguments[0] }));
    localStorage.setItem('institute.uiLanguage', arguments[1]);
    localStorage.setItem('institute.appearance', arguments[2]);`, scale, language, theme);
  await session.reload();
  await until(() => session.script(`const root = document.documentElement;
    return root.style.getPropertyValue('--reading-scale') === arguments[0] && root.lang === arguments[1] && root.getAttribute('data-theme') === arguments[2];`,
  String(scale / 100), language, theme), `the page at ${scale} % in ${language}, ${theme}`);
}

/** Resizes the window to SIZE and waits until the page has that room. */
export async function resize(desktop, session, { width, height }) {
  const id = await until(() => windowId(desktop, TITLE), 'the window');
  x(desktop, 'xdotool', ['windowsize', id, String(width), String(height)]);
  await until(() => session.script('return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];', width, height),
    `the window at ${width} × ${height}`);
}

export async function faults(session, check, ...args) {
  return session.scriptAsync(`${DRAWN} ${FIT_HELPERS} ${check}`, ...args);
}

/** The serious and critical findings of axe-core on the page as the window shows it, but the rules ALLOW names. */
export async function axeFaults(session, allow = []) {
  return session.scriptAsync(`if (typeof window.axe === 'undefined') { ${AXE} }
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.filter((v) => (v.impact === 'serious' || v.impact === 'critical') && !args[0].includes(v.id))
      .map((v) => \`axe \${v.impact} \${v.id} at \${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}\`);`, allow);
}
