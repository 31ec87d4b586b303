// Each section's stylesheet comes in the first time its section opens and stays for the rest of
// the page's life: a section must look the same whether or not the others were opened before.
// Driven through the page against the harness and the real core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, launchBrowser, fontsDrawn } from './harness.mjs';
import { newPage, openWorkspace, seedOwner } from './session.mjs';
import { SECTIONS, openSection as open, computedStyles, differences } from './looks-support.mjs';
import { publishedExam, seedClass } from './exams-support.mjs';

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

test('every section looks the same before and after all the others were opened', async (t) => {
  for (const id of SECTIONS) {
    await t.test(id, async (t) => {
      const { page, failures } = await newPage(browser);
      t.after(() => page.close());
      await openWorkspace(page, harness);
      await open(page, id);
      const first = await computedStyles(page.locator('main'), PROPERTIES);
      for (const other of SECTIONS) if (other !== id) await open(page, other);
      await open(page, id);
      const again = await computedStyles(page.locator('main'), PROPERTIES);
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
