// What "shows whole" means in the real window, written as functions that run inside the page.
// The text size is a zoom of the page's body, and WebKit answers the boxes of what lies under it
// in the body's own zoomed pixels where Chromium answers them in the window's: each box is turned
// into the window's pixels by a factor measured in the page (an element pinned to the window's
// four edges is exactly the window's height), so the same checks hold in either engine.

/** Runs in the page: helpers that the checks below share (a function body that defines them). */
export const FIT_HELPERS = `
function windowFactor() {
  const probe = document.createElement('div');
  probe.style.cssText = 'position:fixed;inset:0;visibility:hidden;pointer-events:none';
  document.body.append(probe);
  const height = probe.getBoundingClientRect().height;
  probe.remove();
  return window.innerHeight / height;
}
const factor = windowFactor();
/**
 * The element's box (or a text box R) in the window's pixels. WebKit takes the window's scroll offset (window
 * pixels) from the element's place in the body's zoomed pixels, so the offset is added back
 * before the place is turned into window pixels.
 */
function box(element) {
  return place(element.getBoundingClientRect());
}
function place(r) {
  const x = (value) => (value + window.scrollX) * factor - window.scrollX;
  const y = (value) => (value + window.scrollY) * factor - window.scrollY;
  return { left: x(r.left), top: y(r.top), right: x(r.right), bottom: y(r.bottom), width: r.width * factor, height: r.height * factor };
}
/**
 * The screen's own faults against the window: it reaches the window's bottom (a short screen
 * still fills the window) and, where WHOLE asks that it fits, the page does not scroll past it.
 */
function screenFaults(whole) {
  const faults = [];
  const screen = box(document.querySelector('#root > *'));
  if (screen.bottom < window.innerHeight - 1) faults.push(\`the screen ends at \${Math.round(screen.bottom)} in a window \${window.innerHeight} high\`);
  const height = document.scrollingElement.scrollHeight;
  if (whole && height > window.innerHeight + 1) faults.push(\`the page scrolls (\${height} in \${window.innerHeight})\`);
  return faults;
}
function nameOf(element) {
  return (element.getAttribute('aria-label') || element.textContent || element.tagName).replace(/\\s+/g, ' ').trim().slice(0, 40);
}
/** What hides part of ELEMENT as the window shows it now: the window's edges, or a clipping box around it. */
function cut(element, slack = 1) {
  const own = box(element);
  const faults = [];
  const outside = (frame) => own.left < frame.left - slack || own.top < frame.top - slack || own.right > frame.right + slack || own.bottom > frame.bottom + slack;
  if (outside({ left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight })) {
    faults.push(\`\${nameOf(element)} past the window (\${Math.round(own.left)},\${Math.round(own.top)}–\${Math.round(own.right)},\${Math.round(own.bottom)} in \${window.innerWidth}×\${window.innerHeight})\`);
  }
  for (let up = element.parentElement; up !== null && up !== document.documentElement; up = up.parentElement) {
    const style = getComputedStyle(up);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const frame = box(up);
    if (outside(frame)) faults.push(\`\${nameOf(element)} cut by .\${String(up.className).split(' ')[0] || up.tagName}\`);
  }
  return faults;
}
/**
 * Scrolls ELEMENT into the window as a person would scroll to it. WebKit's scrollIntoView places
 * an element under the zoom by its zoomed box, which can leave it just past the window's edge;
 * the window is then scrolled on by what is still missing, measured in the window's pixels.
 */
function reach(element) {
  element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  const own = box(element);
  if (own.bottom > window.innerHeight) window.scrollBy(0, own.bottom - window.innerHeight + 2);
  else if (own.top < 0) window.scrollBy(0, own.top - 2);
}
/** How many lines the text under ELEMENT takes. */
function lines(element) {
  const rects = [];
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (node.textContent.trim() === '') continue;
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
}
/** The words under ELEMENT broken over two lines or more ("K a m al"). */
function brokenWords(element) {
  const broken = [];
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    for (const match of node.textContent.matchAll(/\\S+/g)) {
      const range = document.createRange();
      range.setStart(node, match.index);
      range.setEnd(node, match.index + match[0].length);
      const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (tops.size > 1) broken.push(match[0]);
    }
  }
  return broken;
}
/**
 * Whether the chosen option's words fit in the select's box. The engine's own answer: a copy of
 * the select holding only that option, as wide as it needs (arrow and padding included).
 */
function selectCut(select) {
  const shown = select.options[select.selectedIndex]?.textContent ?? '';
  const copy = select.cloneNode(false);
  copy.removeAttribute('id');
  copy.removeAttribute('name');
  copy.append(new Option(shown, ''));
  copy.style.cssText = 'position:absolute;visibility:hidden;width:auto;min-width:0;max-width:none;pointer-events:none';
  select.parentElement.append(copy);
  const needed = copy.offsetWidth;
  copy.remove();
  return needed > select.offsetWidth + 1 ? [\`"\${shown}" needs \${needed} px in a select of \${select.offsetWidth}\`] : [];
}
`;

/** Runs in the page: the sidebar's faults, and a screen short of the window's bottom; WHOLE asks that every item shows without scrolling. */
export const SIDEBAR_FAULTS = `
  window.scrollTo(0, 0);
  const sidebar = document.querySelector('.sidebar');
  const frame = box(sidebar);
  const faults = [];
  if (frame.top < 0 || frame.bottom > window.innerHeight + 1) faults.push(\`sidebar \${Math.round(frame.top)}–\${Math.round(frame.bottom)} past the window's \${window.innerHeight}\`);
  // The sidebar runs down the window: no more below it than the page's margin at the largest size.
  if (window.innerHeight - frame.bottom > 40) faults.push(\`sidebar ends \${Math.round(window.innerHeight - frame.bottom)} px above the window's bottom\`);
  const items = [...sidebar.querySelectorAll('.sidebar-brand, nav [data-page], .account-row, .sidebar-account button, .sidebar-saved')];
  faults.push(...screenFaults(false));
  if (args[0] && sidebar.scrollHeight > sidebar.clientHeight + 1) faults.push(\`sidebar scrolls (\${sidebar.scrollHeight} in \${sidebar.clientHeight})\`);
  const kept = sidebar.scrollTop;
  for (const item of items) {
    if (!args[0]) reach(item);
    faults.push(...cut(item));
  }
  sidebar.scrollTop = kept;
  return faults;
`;

/** Runs in the page: the students list's faults (names broken inside words, actions cut). */
export const STUDENTS_FAULTS = `
  const faults = [];
  const rows = [...document.querySelectorAll('.student-table tbody tr')];
  if (rows.length === 0) return ['no rows'];
  // A list that scrolls sideways shows either the names or the actions, never a whole row.
  const panel = document.querySelector('.student-directory .table-panel');
  if (panel.scrollWidth > panel.clientWidth + 1) faults.push(\`the list scrolls sideways (\${panel.scrollWidth} in \${panel.clientWidth})\`);
  for (const row of rows) {
    const name = row.querySelector('.person-name');
    if (name === null) return ['no name in a row'];
    const broken = brokenWords(name);
    if (broken.length > 0) faults.push(\`"\${name.textContent}" breaks inside \${broken.join(', ')}\`);
    for (const action of row.querySelectorAll('.row-actions button')) {
      reach(action);
      faults.push(...cut(action));
      if (brokenWords(action).length > 0) faults.push(\`\${nameOf(action)} breaks inside a word\`);
    }
  }
  window.scrollTo(0, 0);
  return faults;
`;

/** Runs in the page: the lock screen's faults (the PIN card over the heading's words, or under them but not centred); the first argument asks for "Forgot PIN?" (the second, in the page's language) in view and the page not scrolling. */
export const LOCK_FAULTS = `
  const faults = [];
  window.scrollTo(0, 0);
  const heading = document.querySelector('.access-intro h1');
  const card = document.querySelector('.access-panel');
  if (heading === null || card === null) return [\`no \${heading === null ? 'heading' : 'PIN card'}\`];
  // The heading's words, not only its box: a word longer than its column runs on under the card.
  const c = box(card);
  const range = document.createRange();
  range.selectNodeContents(heading);
  for (const r of range.getClientRects()) {
    const word = place(r);
    if (word.left < c.right && c.left < word.right && word.top < c.bottom && c.top < word.bottom) {
      faults.push(\`the heading "\${heading.textContent}" runs under the PIN card\`);
      break;
    }
  }
  if (heading.scrollWidth > heading.clientWidth + 1) faults.push(\`the heading "\${heading.textContent}" is wider than its column\`);
  // A card that has gone under the words sits in the middle of the window, not at its left.
  const h = box(heading);
  if (c.top >= h.bottom) {
    const off = (c.left + c.right) / 2 - window.innerWidth / 2;
    if (Math.abs(off) > 4) faults.push(\`the PIN card under the heading sits \${Math.round(off)} px off the window's middle\`);
  }
  reach(heading);
  faults.push(...cut(heading));
  faults.push(...screenFaults(args[0]));
  const forgot = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === args[1]);
  if (forgot === undefined) return [...faults, 'no "Forgot PIN?"'];
  if (!args[0]) reach(forgot);
  else window.scrollTo(0, 0);
  faults.push(...cut(forgot));
  window.scrollTo(0, 0);
  return faults;
`;

/** Runs in the page: the open class dialog's faults on its second step, its body scrolled to the top. */
export const CLASS_DIALOG_FAULTS = `
  const dialog = document.querySelector('dialog[open].class-editor-dialog') || document.querySelector('dialog[open]');
  if (dialog === null) return ['no open dialog'];
  const faults = [];
  for (const scroller of [dialog, ...dialog.querySelectorAll('*')]) if (scroller.scrollTop > 0) scroller.scrollTop = 0;
  faults.push(...cut(dialog));
  const footer = dialog.querySelector('.record-form-footer');
  for (const button of footer.querySelectorAll('button')) faults.push(...cut(button));
  const position = footer.querySelector('.record-form-position');
  if (lines(position) !== 1) faults.push(\`the step counter "\${position.textContent}" takes \${lines(position)} lines\`);
  for (const select of dialog.querySelectorAll('select')) {
    if (select.getClientRects().length === 0) continue;
    faults.push(...selectCut(select));
  }
  for (const tab of dialog.querySelectorAll('[role="tab"]')) if (brokenWords(tab).length > 0) faults.push(\`tab \${nameOf(tab)} breaks inside a word\`);
  return faults;
`;

/**
 * Runs in the page: the sign-in or lock screen's lengths in the window's pixels that follow the
 * text size: the height of the headline's first letter (its type size, whatever the lines it
 * wraps to) and the room above the lock screen's words; either is null where the screen has none.
 */
export const ACCESS_LENGTHS = `
  window.scrollTo(0, 0);
  const heading = document.querySelector('.signin-intro h1, .access-intro h1');
  const room = document.querySelector('.access-body');
  let letter = null;
  if (heading !== null) {
    const text = document.createTreeWalker(heading, NodeFilter.SHOW_TEXT).nextNode();
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 1);
    letter = place(range.getBoundingClientRect()).height;
  }
  return { letter, gap: room === null ? null : box(room.firstElementChild).top - box(room).top };
`;

/**
 * Runs in the page: the open dialog's pager, each label's words against its own field. The words
 * keep the label's gap to the field, and no word breaks over two lines.
 */
export const PAGER_FAULTS = `
  const labels = [...document.querySelectorAll('dialog[open] .pagination label')];
  if (labels.length === 0) return ['no pager'];
  const faults = [];
  for (const label of labels) {
    const field = label.querySelector('select, input');
    const f = box(field);
    // The label's gap as the stylesheet gives it, at the text size.
    const scale = parseFloat(document.documentElement.style.getPropertyValue('--reading-scale')) || 1;
    const gap = parseFloat(getComputedStyle(label).columnGap) * scale;
    for (const node of label.childNodes) {
      if (node.nodeType !== Node.TEXT_NODE || node.textContent.trim() === '') continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const r of range.getClientRects()) {
        const word = place(r);
        const apart = Math.max(f.left - word.right, word.left - f.right, f.top - word.bottom, word.top - f.bottom);
        if (apart < gap - 1.5) faults.push(\`"\${node.textContent.trim()}" \${Math.round(apart)} px from its field, \${Math.round(gap)} meant\`);
      }
    }
    const broken = brokenWords(label).filter((word) => !field.textContent.includes(word));
    if (broken.length > 0) faults.push(\`"\${nameOf(label)}" breaks inside \${broken.join(', ')}\`);
  }
  return faults;
`;
