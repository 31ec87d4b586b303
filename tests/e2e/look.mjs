// What every screen test does besides driving the page: an accessibility check with axe-core,
// a saved screenshot, and switching the whole page to another language.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import { artifact, storeForNextLoad } from './harness.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/** Puts axe-core into the page unless the page has it already. */
export async function loadAxe(page) {
  const present = await page.evaluate(() => typeof window.axe !== 'undefined');
  if (!present) await page.evaluate(axeSource);
}

/**
 * Findings behind markup and colours the page is meant to have, each let through only on the
 * elements named here, so the same rule still fails anywhere else:
 * - the date and time pickers' triggers are named by their field label while they show the chosen
 *   value, the date picker's days by their date text while they show the day's number, and the
 *   month picker's months by the month's value while they show its name;
 * - the "Active" badge keeps the theme's fixed success colours (#10b981 on #f0fdf4, below 4.5:1).
 */
export const MEANT_FINDINGS = [
  ['label-content-name-mismatch', '.picker-trigger, .calendar-day, .month-grid > button'],
  ['color-contrast', '.badge.active'],
];

/**
 * Runs axe-core on CONTEXT (a list of selectors, or null for the whole document) and answers
 * its serious and critical findings, without the nodes that MEANT_FINDINGS lets through, as
 * {id, impact, help, nodes: the first five targets}.
 */
export async function seriousFindings(page, context) {
  await loadAxe(page);
  return page.evaluate(
    async ([selectors, meant]) => {
      const include = selectors === null ? document : selectors.map((selector) => [selector]);
      const result = await window.axe.run(include, { resultTypes: ['violations'] });
      const isMeant = (id, node) =>
        meant.some(([rule, selector]) => rule === id && document.querySelector(node.target.join(' '))?.matches(selector) === true);
      return result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.filter((n) => !isMeant(v.id, n)) }))
        .filter((v) => v.nodes.length > 0)
        .map((v) => ({ ...v, nodes: v.nodes.slice(0, 5).map((n) => n.target.join(' ')) }));
    },
    [context, MEANT_FINDINGS],
  );
}

/**
 * Runs axe-core on the page as it stands and throws on any serious or critical finding. The
 * script goes in through the debugging channel, so the page's own security policy stays as it is.
 * `allow` names rule ids that a screen's own markup is known to need (each one says why).
 */
export async function checkAxe(page, label, { allow = [] } = {}) {
  const serious = (await seriousFindings(page, null)).filter((v) => !allow.includes(v.id));
  if (serious.length > 0) {
    throw new Error(`axe on ${label}:\n${serious.map((v) => `${v.impact} ${v.id}: ${v.help} at ${v.nodes.join(', ')}`).join('\n')}`);
  }
}

/** Saves a full-page screenshot into the artifacts folder as NAME.png. */
export async function shot(page, name) {
  await page.screenshot({ path: artifact(`${name}.png`), fullPage: true });
}

/** Axe check and screenshot in one step, the usual thing to do on reaching a screen. */
export async function look(page, name, options) {
  await shot(page, name);
  await checkAxe(page, name, options);
}

/**
 * Switches the page to LANGUAGE ("en", "si", "ta") for an owner: the institute language is
 * saved through the real core and the device choice stored, then the page reloads.
 */
export async function switchLanguage(harness, page, language) {
  const settings = await harness.call('getSettings');
  if (settings.error) throw new Error(`getSettings: ${settings.error}`);
  const { currencyIsDefault: _a, installationId: _b, ...values } = settings.ok;
  const saved = await harness.call('saveSettings', { ...values, language });
  if (saved.error) throw new Error(`saveSettings: ${saved.error}`);
  await storeForNextLoad(page, { 'institute.uiLanguage': language });
  await page.reload();
}
