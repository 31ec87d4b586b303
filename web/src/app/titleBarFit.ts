import { useLayoutEffect, type RefObject } from 'react';

/** The attribute naming the steps a title bar has taken to fit, blank-separated; empty when it shows everything. */
export const FIT_ATTRIBUTE = 'data-fit';

/** Elements of a title bar whose content must show whole, without scrolling or clipping. */
const WHOLE = '[data-fit-whole]';

// WebKit rounds a fractional content width up in scrollWidth and the box down in clientWidth,
// so content that fits exactly can read one pixel wider than its box.
const ROUNDING = 1;

function overflows(element: HTMLElement): boolean {
  return element.scrollWidth > element.clientWidth + ROUNDING;
}

function fits(bar: HTMLElement): boolean {
  for (const element of bar.querySelectorAll<HTMLElement>(WHOLE)) {
    if (overflows(element)) return false;
  }
  return !overflows(bar);
}

/** Takes the fewest steps, in their order, after which the bar's marked parts show whole. */
function fit(bar: HTMLElement, steps: readonly string[]): void {
  for (let taken = 0; taken < steps.length; taken += 1) {
    bar.setAttribute(FIT_ATTRIBUTE, steps.slice(0, taken).join(' '));
    if (fits(bar)) return;
  }
  bar.setAttribute(FIT_ATTRIBUTE, steps.join(' '));
}

/**
 * Keeps a title bar on one row by measuring it: the stylesheet says what each named step gives
 * up, and the bar takes the steps, in order, until it fits. Fonts, languages and
 * text sizes differ too much between computers for fixed window widths to say when the words
 * stop fitting. The bar is measured again when its width, its content or the fonts change.
 */
export function useTitleBarFit(bar: RefObject<HTMLElement | null>, steps: readonly string[]): void {
  useLayoutEffect(() => {
    const element = bar.current;
    if (element === null) return undefined;
    const refit = () => fit(element, steps);
    refit();
    let width = element.clientWidth;
    const resized = new ResizeObserver(() => {
      // A step that moves items to a second row changes the height only; that needs no new fit.
      if (element.clientWidth === width) return;
      width = element.clientWidth;
      refit();
    });
    resized.observe(element);
    // The window controls appear once the window has answered, translations and notices
    // change the words: none of them changes the bar's own width.
    const changed = new MutationObserver(refit);
    changed.observe(element, { childList: true, subtree: true, characterData: true });
    document.fonts.addEventListener('loadingdone', refit);
    return () => {
      resized.disconnect();
      changed.disconnect();
      document.fonts.removeEventListener('loadingdone', refit);
    };
  }, [bar, steps]);
}
