import type { MouseEvent as ReactMouseEvent } from 'react';
import { notify } from '../ui/notify';
import { failure_text } from './errors';
import { windowAction } from './call';
import { insideShell } from './shell';

// A press inside any of these is the control's, never the window's.
const NOT_A_HANDLE = 'button, input, select, textarea, a, [role="button"], .header-actions';

/** Set on the root element from the last window status: "windows" or "native". */
export const WINDOW_PLATFORM_ATTRIBUTE = 'data-window-platform';

/**
 * Mouse-down handler for the headers that stand in for the system title bar (the main
 * header, the sign-in top bar, the access toolbar): a primary press on empty header space
 * moves the window, the second press of a double click maximises or restores it.
 */
export function title_bar_mouse_down(event: ReactMouseEvent<HTMLElement>): void {
  if (!insideShell() || event.button !== 0) return;
  const target = event.target;
  if (target instanceof Element && target.closest(NOT_A_HANDLE) !== null) return;
  if (document.documentElement.getAttribute(WINDOW_PLATFORM_ATTRIBUTE) !== 'windows') return;
  event.preventDefault();
  windowAction(event.detail === 2 ? 'toggleMaximize' : 'drag').catch((failure: unknown) => {
    notify(failure_text(failure), true);
  });
}
