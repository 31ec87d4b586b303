// Each section's stylesheet comes in the first time its section opens and stays for the rest of
// the page's life: a section must look the same whether or not the others were opened before.
// Driven through the page against the harness and the real core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser, settled, fontsDrawn } from './harness.mjs';
import { newPage, openWorkspace, seedOwner } from './session.mjs';
import { publishedExam, seedClass } from './exams-support.mjs';

const SECTIONS = ['overview', 'students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics', 'profile', 'settings'];

// Properties a stylesheet sets and the content of the moment (the running clock, say) does not.
const PROPERTIES = [
  'display', 'position', 'flex-direction', 'flex-wrap', 'align-items', 'justify-content', 'row-gap', 'column-gap',
  'grid-auto-flow', 'font-size', 'font-weight', 'font-style', 'line-height', 'letter-spacing', 'text-transform',
  'text-align', 'white-space', 'color', 'background-color', 'padding-top', 'padding-right', 'padding-bottom',
  'padding-left', 'margin-top', 'margin-bottom', 'border-top-width', 'border-bottom-width', 'border-left-width',
  'border-top-left-radius', 'box-shadow', 'opacity', 'overflow-x', 'overflow-y', 'visibility',
];

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
  await seedOwner(harness);
  const seeded = await seedClass(harness, { students: ['Asha Silva', 'Bima Fernando'] });
  await publishedExam(harness, {
    classId: seeded.classId,
    title: 'Unit test',
    examDate: '2026-03-02',
    academicYear: '2026',
    maxMarkUnits: 10000,
    marks: { [seeded.students['Asha Silva']]: 4000 },
  });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function open(page, id) {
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

/** The listed computed styles of every element of the section area, keyed by its place in the tree. */
function styles(page, properties) {
  return page.evaluate((wanted) => {
    const found = {};
    const walk = (element, place) => {
      const computed = getComputedStyle(element);
      const own = element.className && typeof element.className === 'string' ? `.${element.className.trim().split(/\s+/).join('.')}` : '';
      found[`${place} ${element.tagName.toLowerCase()}${own}`] = Object.fromEntries(wanted.map((name) => [name, computed.getPropertyValue(name)]));
      Array.from(element.children).forEach((child, index) => walk(child, `${place}/${index}`));
    };
    walk(document.querySelector('main'), '');
    return found;
  }, properties);
}

function differences(before, after) {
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

test('every section looks the same before and after all the others were opened', async (t) => {
  for (const id of SECTIONS) {
    await t.test(id, async (t) => {
      const { page, failures } = await newPage(browser);
      t.after(() => page.close());
      await openWorkspace(page, harness);
      await open(page, id);
      const first = await styles(page, PROPERTIES);
      for (const other of SECTIONS) if (other !== id) await open(page, other);
      await open(page, id);
      const again = await styles(page, PROPERTIES);
      const changed = differences(first, again);
      assert.deepEqual(changed.slice(0, 20), [], `${id} changed in ${changed.length} places`);
      assert.deepEqual(failures, []);
    });
  }
});

/** The listed computed styles of the first statistics tile inside ROOT and of its label. */
function tileStyles(page, root) {
  return page.evaluate(
    ([selector, wanted]) => {
      const tile = document.querySelector(`${selector} .stat-tile`);
      const read = (element) => Object.fromEntries(wanted.map((name) => [name, getComputedStyle(element).getPropertyValue(name)]));
      return { tile: read(tile), label: read(tile.querySelector('span')) };
    },
    [root, ['display', 'flex-direction', 'row-gap', 'padding-top', 'padding-left', 'font-size', 'color']],
  );
}

test("a student's progress in the student search draws its tiles as the statistics view does", async (t) => {
  const { page, failures } = await newPage(browser);
  t.after(() => page.close());
  await openWorkspace(page, harness);
  await page.keyboard.press('Control+k');
  const search = page.getByRole('dialog', { name: 'Search students' });
  await search.getByRole('button', { name: /Asha Silva/ }).click();
  const details = page.locator('.student-details-dialog');
  await details.getByRole('tab', { name: 'Progress' }).click();
  await details.locator('.stat-tile').first().waitFor();
  await fontsDrawn(page);
  const progress = await tileStyles(page, '.student-details-dialog');
  await page.keyboard.press('Escape');
  await details.waitFor({ state: 'detached' });
  await page.keyboard.press('Escape');
  await search.waitFor({ state: 'detached' });

  await open(page, 'academics');
  await page.getByRole('button', { name: 'Statistics & reports' }).click();
  await page.locator('main .analytics-workspace .stat-tile').first().waitFor();
  await fontsDrawn(page);
  assert.deepEqual(progress, await tileStyles(page, 'main .analytics-workspace'));
  assert.deepEqual(failures, []);
});
