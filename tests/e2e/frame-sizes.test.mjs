// The frame of the workspace at every text size the settings offer, in the three languages: the
// sidebar shows every item in the default window and scrolls visibly in the smallest one; the
// header keeps each control on one line and in the same place whichever section is shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { artifact, storeForNextLoad } from './harness.mjs';
import { checkAxe, shot, switchLanguage } from './look.mjs';
import { openWorkspace, ownerStart, sharedBrowser } from './session.mjs';

const shared = sharedBrowser();

const LANGUAGES = ['en', 'si', 'ta'];
const TEXT_SIZES = [90, 100, 110, 120, 130];
// The frame's two findings of its own, as its other tests allow them: the light theme's faint
// captions fall just short of 4.5:1, and the bell's name is "Notifications" beside its count.
const MAIN_LAYOUT = { allow: ['color-contrast', 'label-content-name-mismatch'] };
const SECTIONS = ['overview', 'students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics', 'profile', 'settings'];

async function showAt(page, scale) {
  await storeForNextLoad(page, { 'institute.display.v1': JSON.stringify({ scale, direction: 'ltr', shortcuts: true }) });
  await page.reload();
  await page.locator('.app-shell').waitFor();
  await page.waitForFunction((expected) => getComputedStyle(document.documentElement).getPropertyValue('--reading-scale').trim() === String(expected), scale / 100);
  await page.evaluate(() => document.fonts.ready);
}

/** Every item of the sidebar: its boxes in the window, and whether the sidebar hides part of one. */
function sidebarItems(page) {
  return page.locator('.sidebar').evaluate((sidebar) => {
    const frame = sidebar.getBoundingClientRect();
    const items = [...sidebar.querySelectorAll('.sidebar-brand, nav [data-page], .account-row, .sidebar-account button, .sidebar-saved')];
    return {
      frame: { top: frame.top, bottom: frame.bottom },
      scrolls: sidebar.scrollHeight > sidebar.clientHeight + 1,
      // The scroll bar's thumb as drawn without the pointer over the sidebar.
      thumb: getComputedStyle(sidebar).scrollbarColor,
      overflowY: getComputedStyle(sidebar).overflowY,
      items: items.map((item) => {
        const box = item.getBoundingClientRect();
        return { name: item.getAttribute('aria-label') || item.textContent.trim(), top: box.top, bottom: box.bottom };
      }),
    };
  });
}

/** The header's controls: where each stands and how many lines its words take. */
function headerControls(page) {
  return page.locator('.topbar').evaluate((bar) => {
    // Text boxes that share no height stand on different lines; words of different sizes on one
    // line overlap.
    const lines = (element) => {
      const rects = [];
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
        if (node.textContent.trim() === '' || getComputedStyle(node.parentElement).visibility === 'hidden') continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const rect of range.getClientRects()) if (rect.width > 0 && rect.height > 0) rects.push(rect);
      }
      rects.sort((a, b) => a.top - b.top);
      let count = 0;
      let bottom = -Infinity;
      for (const rect of rects) {
        if (rect.top >= bottom - 1) count += 1;
        bottom = Math.max(bottom, rect.bottom);
      }
      return count;
    };
    const controls = [...bar.querySelectorAll('.header-actions > *, .header-actions .theme-choice, .window-controls button')];
    return {
      breadcrumbLines: lines(bar.querySelector('.breadcrumb')),
      controls: controls.map((control) => {
        const box = control.getBoundingClientRect();
        return {
          name: control.getAttribute('aria-label') || control.className,
          lines: lines(control),
          place: [Math.round(box.left), Math.round(box.top), Math.round(box.width), Math.round(box.height)].join(','),
        };
      }),
    };
  });
}

test('every text size in every language: the whole sidebar in the default window, the header on one line in one place', async (t) => {
  const { harness, page, failures } = await ownerStart(t, shared.browser);
  await openWorkspace(page, harness);
  const shots = [];
  for (const language of LANGUAGES) {
    if (language !== 'en') await switchLanguage(harness, page, language);
    for (const scale of TEXT_SIZES) {
      const where = `${language} at ${scale} %`;
      await page.setViewportSize({ width: 1280, height: 820 });
      await showAt(page, scale);
      const sidebar = await sidebarItems(page);
      assert.ok(sidebar.frame.bottom <= 820, `the sidebar ends inside the window, ${where}: ${sidebar.frame.bottom}`);
      assert.equal(sidebar.scrolls, false, `the whole sidebar shows, ${where}`);
      for (const item of sidebar.items) {
        assert.ok(item.top >= sidebar.frame.top && item.bottom <= sidebar.frame.bottom, `${item.name} shows whole, ${where}`);
      }

      let first = null;
      for (const section of SECTIONS) {
        await page.locator(`nav [data-page="${section}"]`).click();
        await page.locator(`main[data-workspace="${section}"]`).waitFor();
        const header = await headerControls(page);
        assert.equal(header.breadcrumbLines, 1, `the breadcrumb on one line on ${section}, ${where}`);
        for (const control of header.controls) {
          assert.ok(control.lines <= 1, `${control.name} on one line on ${section}, ${where}`);
        }
        const places = header.controls.map(({ name, place }) => `${name} ${place}`);
        if (first === null) first = places;
        else assert.deepEqual(places, first, `the header's controls stand where they stood on the overview, on ${section}, ${where}`);
        if (section === 'profile' || section === 'overview') {
          const name = `frame-${language}-${scale}-${section}`;
          await page.screenshot({ path: artifact(`${name}.png`) });
          shots.push(artifact(`${name}.png`));
        }
      }
      if (scale === 130) await checkAxe(page, where, MAIN_LAYOUT);

      // The smallest window: every item reachable, with a scroll bar to show there is more.
      await page.setViewportSize({ width: 880, height: 600 });
      // Away from the sidebar: what shows without the pointer over it.
      await page.mouse.move(600, 400);
      const small = await sidebarItems(page);
      if (small.scrolls) {
        assert.equal(small.overflowY, 'auto', `the sidebar scrolls, ${where}`);
        assert.ok(!/^(auto|transparent|rgba\([^)]*,\s*0\))/.test(small.thumb), `the sidebar shows its scroll bar at 880 × 600, ${where}: ${small.thumb}`);
      }
      for (const item of [...new Set(small.items.map((i) => i.name))]) {
        const reached = await page.locator('.sidebar').evaluate((sidebar, name) => {
          const items = [...sidebar.querySelectorAll('.sidebar-brand, nav [data-page], .account-row, .sidebar-account button, .sidebar-saved')];
          const item = items.find((each) => (each.getAttribute('aria-label') || each.textContent.trim()) === name);
          item.scrollIntoView({ block: 'nearest' });
          const box = item.getBoundingClientRect();
          const frame = sidebar.getBoundingClientRect();
          return box.top >= frame.top - 1 && box.bottom <= frame.bottom + 1 && frame.bottom <= window.innerHeight + 1;
        }, item);
        assert.ok(reached, `${item} reachable at 880 × 600, ${where}`);
      }
      await shot(page, `frame-${language}-${scale}-880`);
      shots.push(artifact(`frame-${language}-${scale}-880.png`));
    }
  }
  // One sheet of all of them, to look at together.
  execFileSync('montage', [...shots, '-tile', '6x', '-geometry', '640x410+4+4', artifact('frame-sizes-sheet.png')]);
  assert.deepEqual(failures, []);
});
