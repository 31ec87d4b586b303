// Questions the page asks before its window closes or its workspace goes away. A screen holding
// unsaved work registers one while the work is unsaved; the window asks the page
// (window.quillsteadMayClose) before it closes, the page asks before it leaves the screen (another
// section, signing out), and either stays when any question is answered no.

/** Answers whether the window may close, asking the user first where that is needed. */
export type CloseGuard = () => boolean;

const guards = new Set<CloseGuard>();

/** Asks GUARD before the window closes, until the returned function is called. */
export function guard_close(guard: CloseGuard): () => void {
  guards.add(guard);
  return () => {
    guards.delete(guard);
  };
}

/** Whether the window may close: every guard asked in turn, stopping at the first no. */
export function may_close(): boolean {
  for (const guard of Array.from(guards)) {
    if (!guard()) return false;
  }
  return true;
}

/** Whether the page may leave the screens holding unsaved work: the same questions as closing. */
export function may_leave(): boolean {
  return may_close();
}

declare global {
  interface Window {
    quillsteadMayClose?: () => boolean;
  }
}

if (typeof window !== 'undefined') window.quillsteadMayClose = may_close;
