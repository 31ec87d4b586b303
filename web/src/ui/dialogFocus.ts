// Where the keyboard focus goes inside an open modal dialog. The engines disagree when a dialog
// is shown (WebKit leaves the focus on the dialog itself, where Enter does nothing; Chromium on
// its first button, the close cross), and neither keeps the focus in the dialog when a step
// change removes the control that had it, or lets Tab stop at the dialog's edges: the page holds
// the focus itself.

/** What a person can reach with Tab, in document order. */
const REACHABLE =
  'a[href], button, input, select, textarea, details > summary:first-of-type, [tabindex], [contenteditable="true"]';
const FIELDS = 'input, select, textarea';

function drawn(element: Element): boolean {
  return element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
}

function usable(element: HTMLElement): boolean {
  if (element.matches(':disabled') || element.closest('[inert]') !== null) return false;
  if (element instanceof HTMLInputElement && element.type === 'hidden') return false;
  // A summary takes the focus without a tabindex of its own in every engine.
  const ordered = element.tabIndex >= 0 || (element.tagName === 'SUMMARY' && !element.hasAttribute('tabindex'));
  return ordered && drawn(element);
}

/** The controls of DIALOG that Tab stops at, in order; of a radio group only the one Tab reaches. */
export function tab_stops(dialog: HTMLElement): HTMLElement[] {
  const stops: HTMLElement[] = [];
  const groups = new Set<string>();
  for (const element of dialog.querySelectorAll<HTMLElement>(REACHABLE)) {
    if (!usable(element)) continue;
    if (element instanceof HTMLInputElement && element.type === 'radio' && element.name !== '') {
      if (groups.has(element.name)) continue;
      const group = Array.from(dialog.querySelectorAll<HTMLInputElement>('input[type="radio"]')).filter(
        (radio) => radio.name === element.name && usable(radio),
      );
      const checked = group.find((radio) => radio.checked);
      if (checked !== undefined && checked !== element) continue;
      groups.add(element.name);
    }
    stops.push(element);
  }
  return stops;
}

/**
 * Where a dialog (or a step of it) starts: the control it marks with `data-initial-focus`, else
 * its first field to fill in, else its first control other than the close cross, else the cross,
 * else the dialog itself.
 */
export function focus_start(dialog: HTMLElement): HTMLElement {
  const marked = Array.from(dialog.querySelectorAll<HTMLElement>('[data-initial-focus]')).find(usable);
  if (marked !== undefined) return marked;
  const writable = (element: HTMLElement) =>
    !((element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) && element.readOnly);
  const field = Array.from(dialog.querySelectorAll<HTMLElement>(FIELDS)).find((element) => usable(element) && writable(element));
  if (field !== undefined) return field;
  const stops = tab_stops(dialog);
  const first = stops.find((element) => !element.classList.contains('popup-close')) ?? stops[0];
  if (first !== undefined) return first;
  if (!dialog.hasAttribute('tabindex')) dialog.tabIndex = -1;
  return dialog;
}

export function focus_dialog_start(dialog: HTMLElement): void {
  focus_start(dialog).focus({ preventScroll: false });
}

function holds_focus(dialog: HTMLElement): boolean {
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== dialog && dialog.contains(active) && drawn(active);
}

/**
 * Keeps the focus in DIALOG while it is the topmost one (TOPMOST says): when the control that
 * had it goes (a step replaced, a section hidden) the focus moves to the dialog's start; when
 * the control was only locked for a while (a form's fieldset during its save), the focus goes
 * back to it once it is usable again. `check` does the same at once (a dialog above it closed);
 * `stop` ends the watch.
 */
export function keep_focus_in(dialog: HTMLDialogElement, topmost: () => boolean): { check: () => void; stop: () => void } {
  let last: HTMLElement | null = null;
  const onFocusIn = (event: FocusEvent) => {
    if (event.target instanceof HTMLElement && event.target !== dialog) last = event.target;
  };
  const check = () => {
    if (!dialog.open || !topmost() || holds_focus(dialog)) return;
    if (last !== null && last.isConnected && dialog.contains(last) && drawn(last)) {
      // Locked for now: it gets the focus back when it is unlocked.
      if (usable(last)) last.focus({ preventScroll: true });
      return;
    }
    focus_dialog_start(dialog);
  };
  dialog.addEventListener('focusin', onFocusIn);
  const observer = new MutationObserver(check);
  observer.observe(dialog, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['disabled', 'hidden', 'class', 'open'],
  });
  return {
    check,
    stop: () => {
      observer.disconnect();
      dialog.removeEventListener('focusin', onFocusIn);
    },
  };
}

/**
 * Tab and Shift+Tab inside the topmost dialog: past its last control the focus goes round to
 * its first, and back from the first to the last, never out to the page underneath or the
 * window around it.
 */
export function wrap_tab(event: KeyboardEvent, dialog: HTMLElement | null): void {
  // WebKitGTK names Shift+Tab by its own key (ISO_Left_Tab), not "Tab"; its code is Tab's.
  const tab = event.key === 'Tab' || event.code === 'Tab' || event.keyCode === 9;
  if (!tab || event.altKey || event.ctrlKey || event.metaKey || dialog === null) return;
  const stops = tab_stops(dialog);
  const active = document.activeElement;
  if (stops.length === 0) {
    event.preventDefault();
    focus_dialog_start(dialog);
    return;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const outside = !(active instanceof HTMLElement) || active === dialog || !dialog.contains(active);
  const before = (a: Node, b: Node) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  if (event.shiftKey) {
    if (outside || active === first || before(active, first)) {
      event.preventDefault();
      last.focus();
    }
  } else if (outside || active === last || before(last, active)) {
    event.preventDefault();
    first.focus();
  }
}
