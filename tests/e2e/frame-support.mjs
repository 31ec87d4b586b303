// What the header and title-bar tests of the browser and of the real window both look for,
// written as functions that run inside the page.

/**
 * Runs in the page: what is wrong with the main header as drawn. A section name cut short,
 * items that overlap or leave the header's box, the window controls off the section name's row,
 * and (with ONE_ROW) any action off that row. ROUNDING is the pixel the engine may add to a
 * fractional content width (WebKit rounds scrollWidth up and clientWidth down).
 */
export function headerFaultsInPage(oneRow, rounding = 0) {
  const bar = document.querySelector('.topbar');
  const name = bar.querySelector('.breadcrumb-current');
  const faults = [];
  for (const element of [name, bar.querySelector('.breadcrumb')]) {
    if (element.scrollWidth > element.clientWidth + rounding) faults.push(`name cut: ${name.textContent}`);
  }
  // A button's words running past its own box show under its neighbour, which the boxes below
  // do not see.
  for (const button of bar.querySelectorAll('.header-actions button')) {
    if (button.scrollWidth > button.clientWidth + rounding) faults.push(`words cut: ${button.getAttribute('aria-label') || button.textContent}`);
  }
  const nameBox = name.getBoundingClientRect();
  const line = nameBox.top + nameBox.height / 2;
  const onLine = (box) => box.top <= line && line <= box.bottom;
  const barBox = bar.getBoundingClientRect();
  const controls = bar.querySelector('.window-controls');
  if (controls === null) faults.push('no window controls');
  else if (!onLine(controls.getBoundingClientRect())) faults.push('window controls off the first row');
  const items = [...bar.querySelectorAll('.header-actions > *'), ...(controls === null ? [] : [controls])];
  const boxes = items.map((item) => [item.getAttribute('aria-label') || item.textContent || item.className, item.getBoundingClientRect()]);
  for (const [label, box] of boxes) {
    if (box.left < barBox.left - 0.5 || box.right > barBox.right + 0.5) faults.push(`outside the header: ${label}`);
    if (oneRow && !onLine(box)) faults.push(`second row: ${label}`);
  }
  boxes.forEach(([label, box], index) => {
    for (const [other, next] of boxes.slice(index + 1)) {
      const apart = box.right <= next.left + 0.5 || next.right <= box.left + 0.5 || box.bottom <= next.top + 0.5 || next.bottom <= box.top + 0.5;
      if (!apart) faults.push(`overlap: ${label} / ${other}`);
    }
  });
  return faults;
}

/**
 * Runs in the page: each window control of the title bar BAR (a CSS selector) with where its
 * middle is, whether it is wholly in the window and whether the pointer reaches it there.
 */
export function windowControlsInPage(bar) {
  return Array.from(document.querySelectorAll(`${bar} .window-controls button`), (button) => {
    const box = button.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const inView = box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 && box.right <= window.innerWidth;
    return { label: button.getAttribute('aria-label'), x, y, inView, reached: button.contains(document.elementFromPoint(x, y)) };
  });
}

/** The window controls every title bar shows, each wholly in view and within reach. */
export const CONTROLS_IN_REACH = ['Minimize window', 'Maximize window', 'Close window'].map((label) => [label, true, true]);
