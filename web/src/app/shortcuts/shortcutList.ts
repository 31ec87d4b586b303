// The fixed keyboard shortcuts of the main layout and how their keys are written.

export type ShortcutId = 'search' | 'student' | 'attendance' | 'fees' | 'help';

export interface Shortcut {
  id: ShortcutId;
  key: string;
  shift: boolean;
  label: string;
  description: string;
  keys: string;
}

export const SHORTCUTS: readonly Shortcut[] = [
  { id: 'search', key: 'k', shift: false, label: 'Search students', description: 'Find a student by name, ID, or card code', keys: 'K' },
  { id: 'student', key: 's', shift: true, label: 'Add student', description: 'Open student registration', keys: 'Shift + S' },
  { id: 'attendance', key: 'a', shift: true, label: 'Open attendance', description: 'Open attendance and focus card input', keys: 'Shift + A' },
  { id: 'fees', key: 'p', shift: true, label: 'Collect payment', description: 'Open fee collection and focus card input', keys: 'Shift + P' },
  { id: 'help', key: '/', shift: false, label: 'Keyboard shortcuts', description: 'Search available keyboard commands', keys: '/' },
];

/** Apple computers use Command where the others use Control. */
export function is_apple(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform): boolean {
  return /Mac|iPhone|iPad/.test(platform);
}

export function modifier_name(apple: boolean = is_apple()): string {
  return apple ? '⌘' : 'Ctrl';
}

export function shortcut_keys(shortcut: Pick<Shortcut, 'keys'>, apple: boolean = is_apple()): string {
  return `${modifier_name(apple)} + ${shortcut.keys}`;
}

export interface KeyPress {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  repeat: boolean;
  isComposing: boolean;
}

/**
 * The shortcut a key press asks for, or none: never for a repeat, a composition, Alt, or a
 * modifier other than the platform's own (Control without Command, or Command without
 * Control on Apple computers).
 */
export function shortcut_for(press: KeyPress, apple: boolean = is_apple()): Shortcut | undefined {
  if (press.repeat || press.isComposing || press.altKey) return undefined;
  const modifier = apple ? press.metaKey && !press.ctrlKey : press.ctrlKey && !press.metaKey;
  if (!modifier) return undefined;
  const key = press.key.toLowerCase();
  return SHORTCUTS.find((shortcut) => shortcut.key === key && shortcut.shift === press.shiftKey);
}

/** Whether a shortcut stays under a help filter: label, description and keys, in lower case. */
export function shortcut_matches(filter: string, label: string, description: string, keys: string): boolean {
  return [label, description, keys].join(' ').toLowerCase().includes(filter.toLowerCase());
}
