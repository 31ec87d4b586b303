import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { device_storage, read_stored, write_stored } from '../i18n/storage';

export type Appearance = 'system' | 'light' | 'dark';

/** Device-local key of the appearance choice. */
export const APPEARANCE_STORAGE_KEY = 'institute.appearance';

const DARK_QUERY = '(prefers-color-scheme: dark)';

/** The stored choice; anything absent or unknown counts as "system". */
export function read_appearance(): Appearance {
  const stored = read_stored(device_storage(), APPEARANCE_STORAGE_KEY);
  return stored === 'light' || stored === 'dark' ? stored : 'system';
}

function computer_prefers_dark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

/**
 * The appearance choice of this device. The root element's `data-theme` follows it, and
 * under "system" follows the computer's dark-mode setting live.
 */
export function useAppearance(): [Appearance, (next: Appearance) => void] {
  const [appearance, setAppearance] = useState<Appearance>(read_appearance);
  const [prefersDark, setPrefersDark] = useState(computer_prefers_dark);

  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return undefined;
    const query = window.matchMedia(DARK_QUERY);
    const follow = () => setPrefersDark(query.matches);
    query.addEventListener('change', follow);
    follow();
    return () => query.removeEventListener('change', follow);
  }, []);

  const theme = appearance === 'system' ? (prefersDark ? 'dark' : 'light') : appearance;
  useLayoutEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  useEffect(() => {
    write_stored(device_storage(), APPEARANCE_STORAGE_KEY, appearance);
  }, [appearance]);

  const choose = useCallback((next: Appearance) => setAppearance(next), []);
  return [appearance, choose];
}

/** The root element's `data-accent` follows the institute's accent colour, violet when none is set. */
export function useAccent(accent: string | undefined): void {
  useEffect(() => {
    document.documentElement.setAttribute('data-accent', typeof accent === 'string' && accent !== '' ? accent : 'violet');
  }, [accent]);
}
