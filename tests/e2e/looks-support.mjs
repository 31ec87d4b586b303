// What the looks tests share: opening a section until it has drawn, and comparing the computed
// styles of every element under a root before and after the other sections' stylesheets came in.
import { settled, fontsDrawn } from './harness.mjs';

export const SECTIONS = ['overview', 'students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics', 'profile', 'settings'];

/** Opens section ID from the sidebar and waits until it has drawn all it will. */
export async function openSection(page, id) {
  await page.getByRole('navigation', { name: 'Main navigation' }).locator(`[data-page="${id}"]`).click();
  await page.locator(`main[data-workspace="${id}"]`).waitFor();
  await settled(page);
  await page.locator('main .loading-line').waitFor({ state: 'detached' });
  // A directory asks for its rows a moment after it opens and is busy until they come.
  await page.locator('main [aria-busy="true"]').waitFor({ state: 'detached' });
  // A section draws its rows in steps after its lists are in; it has drawn when a frame and the
  // requests since change nothing more.
  const drawnNow = () => page.evaluate(() => document.querySelector('main').getElementsByTagName('*').length);
  for (let before = -1, now = await drawnNow(); before !== now; ) {
    before = now;
    await settled(page);
    await fontsDrawn(page);
    now = await drawnNow();
  }
}

/** The listed computed styles of ROOT (a locator) and every element under it, keyed by place in the tree. */
export function computedStyles(root, properties) {
  return root.evaluate((element, wanted) => {
    const found = {};
    const walk = (node, place) => {
      const computed = getComputedStyle(node);
      const own = node.className && typeof node.className === 'string' ? `.${node.className.trim().split(/\s+/).join('.')}` : '';
      found[`${place} ${node.tagName.toLowerCase()}${own}`] = Object.fromEntries(wanted.map((name) => [name, computed.getPropertyValue(name)]));
      Array.from(node.children).forEach((child, index) => walk(child, `${place}/${index}`));
    };
    walk(element, '');
    return found;
  }, properties);
}

/** Each element gone, new or drawn otherwise between two readings of computedStyles. */
export function differences(before, after) {
  const found = [];
  for (const [place, values] of Object.entries(before)) {
    const later = after[place];
    if (later === undefined) {
      found.push(`${place} is gone`);
      continue;
    }
    for (const [name, value] of Object.entries(values)) {
      if (later[name] !== value) found.push(`${place} ${name}: ${value} -> ${later[name]}`);
    }
  }
  for (const place of Object.keys(after)) if (before[place] === undefined) found.push(`${place} is new`);
  return found;
}
