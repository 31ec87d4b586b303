import { useLayoutEffect, type RefObject } from 'react';

/** A box in viewport pixels. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Space kept between a toast and the action it steps aside for, and from the window's top. */
const GAP = 8;

function overlaps(a: Box, b: Box): boolean {
  return a.left < b.right + GAP && b.left < a.right + GAP && a.top < b.bottom + GAP && b.top < a.bottom + GAP;
}

/**
 * How far the toast stack at STACK must rise so that it covers none of ACTIONS: it steps above
 * each action it would cover until it covers none. Zero when it covers none where it stands, and
 * also when no such place is left below the window's top (it then stays where it is, since
 * rising would only cover something else).
 */
export function lift_clear_of(stack: Box, actions: readonly Box[]): number {
  const height = stack.bottom - stack.top;
  let bottom = stack.bottom;
  for (let step = 0; step <= actions.length; step += 1) {
    const at = { ...stack, top: bottom - height, bottom };
    const covered = actions.filter((action) => overlaps(at, action));
    if (covered.length === 0) return stack.bottom - bottom;
    bottom = Math.min(...covered.map((action) => action.top)) - GAP;
    if (bottom - height < GAP) return 0;
  }
  return 0;
}

/** A form's actions: its submit buttons and the buttons in the same row as one. */
function form_actions(root: ParentNode): HTMLElement[] {
  const found = new Set<HTMLElement>();
  for (const submit of root.querySelectorAll<HTMLElement>('button[type="submit"], input[type="submit"]')) {
    found.add(submit);
    const row = submit.parentElement;
    if (row === null || row instanceof HTMLFormElement || row instanceof HTMLFieldSetElement) continue;
    for (const sibling of row.children) if (sibling instanceof HTMLButtonElement) found.add(sibling);
  }
  return [...found];
}

// A plain copy: a DOMRect's sides are getters that a spread would lose.
function box_of(element: Element): Box {
  const { left, top, right, bottom } = element.getBoundingClientRect();
  return { left, top, right, bottom };
}

function shown_box(element: HTMLElement): Box | null {
  const box = box_of(element);
  if (box.right <= box.left || box.bottom <= box.top) return null;
  if (box.bottom <= 0 || box.top >= window.innerHeight) return null;
  return box;
}

/**
 * Keeps the toast stack off the actions of the forms under it: whenever the toasts, the window,
 * the scroll position or the container's size change, the stack rises above any submit row it
 * would cover. CONTAINER is where the stack is drawn (the topmost dialog, else the page).
 */
export function useToastsClearOfActions(
  stack: RefObject<HTMLElement | null>,
  container: HTMLElement | null,
  toastCount: number,
): void {
  useLayoutEffect(() => {
    const element = stack.current;
    if (element === null) return undefined;
    let frame = 0;
    const place = () => {
      frame = 0;
      element.style.removeProperty('translate');
      if (toastCount === 0) return;
      const box = box_of(element);
      // Boxes are in viewport pixels; the stack's own offsets are in its zoomed pixels.
      const zoom = element.offsetWidth > 0 ? (box.right - box.left) / element.offsetWidth : 1;
      const actions = form_actions(container ?? document)
        .filter((action) => !element.contains(action))
        .map(shown_box)
        .filter((action): action is Box => action !== null);
      const lift = lift_clear_of(box, actions);
      if (lift > 0) element.style.setProperty('translate', `0 ${-lift / zoom}px`);
    };
    const later = () => {
      if (frame === 0) frame = window.requestAnimationFrame(place);
    };
    place();
    const observer = new ResizeObserver(later);
    observer.observe(container ?? document.body);
    observer.observe(element);
    window.addEventListener('resize', later);
    window.addEventListener('scroll', later, true);
    return () => {
      if (frame !== 0) window.cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener('resize', later);
      window.removeEventListener('scroll', later, true);
    };
  }, [stack, container, toastCount]);
}
