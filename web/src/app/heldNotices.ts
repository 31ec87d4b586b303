import { useCallback, useEffect, useState } from 'react';
import type { Screen } from '../page/screen';
import { load_workspace_frames, workspace_frames } from './workspaceFrames';

/** Shown when the window had to load the page again after its content process ended. */
export const RELOADED_TEXT =
  'The page stopped unexpectedly and was loaded again. Anything not yet saved must be entered again.';

/**
 * Notices that wait for a screen that shows them: on the first draw the workspace's notice stack
 * and bell do not exist yet, and a notice raised then would reach no one. SHOWN is the screen on
 * show; the held notices are raised through SHOW_NOTICE once it can show them. Answers the way to
 * hold one more.
 *
 * The window marks a page it loaded again after the content process ended; that notice is held
 * from the first draw, and the mark is dropped at once so a later reload does not repeat it.
 */
export function useHeldNotices(shown: Screen, show_notice: (text: string, isError?: boolean) => void) {
  const [heldNotices, setHeldNotices] = useState<string[]>(() =>
    new URLSearchParams(window.location.search).has('recovered') ? [RELOADED_TEXT] : [],
  );
  useEffect(() => {
    if (new URLSearchParams(window.location.search).has('recovered')) {
      window.history.replaceState(null, '', window.location.pathname);
    }
  }, []);
  const [framesIn, setFramesIn] = useState(() => workspace_frames() !== null);
  useEffect(() => {
    if (heldNotices.length === 0 || shown === 'startup') return undefined;
    // The workspace's frame (with the notice stack) is drawn as soon as its script is in; the
    // stack listens from then on, before this runs in the same commit.
    if (shown !== 'signIn' && !framesIn) {
      let live = true;
      void load_workspace_frames().then(() => {
        if (live) setFramesIn(true);
      });
      return () => {
        live = false;
      };
    }
    setHeldNotices([]);
    for (const text of heldNotices) show_notice(text, true);
    return undefined;
  }, [heldNotices, shown, framesIn, show_notice]);

  return useCallback((text: string) => setHeldNotices((held) => [...held, text]), []);
}
