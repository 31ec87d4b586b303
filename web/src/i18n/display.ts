import { device_storage, read_stored, write_stored, type StorageLike } from './storage';

/** Device-local key holding the display preferences as JSON. */
export const DISPLAY_STORAGE_KEY = 'institute.display.v1';

export const TEXT_SCALES = [90, 100, 110, 120, 130] as const;
export type TextScale = (typeof TEXT_SCALES)[number];
export type LayoutDirection = 'ltr' | 'rtl';

/** How this computer shows the page, whoever signs in. */
export interface DisplayPreferences {
  scale: TextScale;
  direction: LayoutDirection;
  shortcuts: boolean;
}

export const DEFAULT_DISPLAY_PREFERENCES: DisplayPreferences = Object.freeze({
  scale: 100,
  direction: 'ltr',
  shortcuts: true,
});

function field(record: unknown, name: string): unknown {
  return typeof record === 'object' && record !== null && Object.hasOwn(record, name)
    ? (record as Record<string, unknown>)[name]
    : undefined;
}

/**
 * Reads the stored record strictly: only the exact scale steps count, only "rtl" turns the
 * layout around and only the boolean false turns shortcuts off. Anything unreadable gives
 * the defaults.
 */
export function parse_display_preferences(text: string | null): DisplayPreferences {
  let record: unknown = {};
  if (text !== null) {
    try {
      record = JSON.parse(text);
    } catch {
      return { ...DEFAULT_DISPLAY_PREFERENCES };
    }
  }
  const scale = field(record, 'scale');
  return {
    scale: (TEXT_SCALES as readonly unknown[]).includes(scale) ? (scale as TextScale) : 100,
    direction: field(record, 'direction') === 'rtl' ? 'rtl' : 'ltr',
    shortcuts: field(record, 'shortcuts') !== false,
  };
}

export function read_display_preferences(
  storage: StorageLike | null = device_storage(),
): DisplayPreferences {
  return parse_display_preferences(read_stored(storage, DISPLAY_STORAGE_KEY));
}

function root_element(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement;
}

/** Puts the preferences on the root element: layout direction and the reading scale. */
export function apply_display_preferences(
  preferences: DisplayPreferences,
  root: HTMLElement | null = root_element(),
): void {
  if (root === null) return;
  root.dir = preferences.direction;
  root.style.setProperty('--reading-scale', String(preferences.scale / 100));
}

/** Reads, applies and answers the stored preferences; the page calls this before drawing. */
export function load_display_preferences(
  storage: StorageLike | null = device_storage(),
  root: HTMLElement | null = root_element(),
): DisplayPreferences {
  const preferences = read_display_preferences(storage);
  apply_display_preferences(preferences, root);
  return preferences;
}

/**
 * Merges a change into the preferences, applies and stores the whole record and answers it;
 * the caller (the display context) hands the result to every screen that shows it.
 */
export function merge_display_preferences(
  current: DisplayPreferences,
  change: Partial<DisplayPreferences>,
  storage: StorageLike | null = device_storage(),
  root: HTMLElement | null = root_element(),
): DisplayPreferences {
  const next = parse_display_preferences(JSON.stringify({ ...current, ...change }));
  apply_display_preferences(next, root);
  write_stored(storage, DISPLAY_STORAGE_KEY, JSON.stringify(next));
  return next;
}
