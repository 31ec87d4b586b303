import { useCallback, useRef } from 'react';
import { guard_close } from '../bridge/closeGuard';

/**
 * Unsaved work of screens that the lock took off the page, until they take it back. While it is
 * held, closing the window or signing out asks its question first.
 */
export function useKeptWork() {
  const keptWork = useRef(new Map<string, { work: unknown; release: () => void }>());
  const take_work = useCallback((key: string) => {
    const held = keptWork.current.get(key);
    if (held === undefined) return;
    held.release();
    keptWork.current.delete(key);
  }, []);
  const drop_kept_work = useCallback(() => {
    for (const key of Array.from(keptWork.current.keys())) take_work(key);
  }, [take_work]);
  const keep_work = useCallback(
    (key: string, work: unknown, question: () => boolean) => {
      take_work(key);
      const release = guard_close(() => {
        if (!question()) return false;
        take_work(key);
        return true;
      });
      keptWork.current.set(key, { work, release });
    },
    [take_work],
  );
  const kept_work = useCallback((key: string) => keptWork.current.get(key)?.work, []);
  return { keep_work, kept_work, take_work, drop_kept_work };
}
