// The lock screen and the main layout never show together: the lock screen notes a successful
// unlock here, and the header that appears next gives the focus to its "Lock" button, the control
// the workspace was locked from, instead of leaving it on the page.

let unlocked = false;

/** Called by the lock screen when it opens (false) and once the workspace is unlocked (true). */
export function note_unlocked(value: boolean): void {
  unlocked = value;
}

/** Whether the workspace was just unlocked; answers true once. */
export function take_unlocked(): boolean {
  const value = unlocked;
  unlocked = false;
  return value;
}
