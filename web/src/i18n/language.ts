import { device_storage, read_stored, write_stored, type StorageLike } from './storage';

/** The interface languages that have texts. */
export type LanguageCode = 'en' | 'si' | 'ta';

/** Device-local key holding the last interface language shown on this computer. */
export const UI_LANGUAGE_STORAGE_KEY = 'institute.uiLanguage';

/** The one language list of the page; the names are never translated. */
export const LANGUAGE_OPTIONS: ReadonlyArray<{ value: LanguageCode; label: string }> = [
  { value: 'en', label: 'English' },
  { value: 'si', label: 'සිංහල' },
  { value: 'ta', label: 'தமிழ்' },
];

/** Number locales offered for typing; free text is allowed too. */
export const NUMBER_LOCALE_SUGGESTIONS: readonly string[] = [
  'system',
  'default',
  'en-LK',
  'si-LK',
  'ta-LK',
  'en-US',
  'en-GB',
  'en-IN',
  'de-DE',
  'fr-FR',
  'ar-AE',
];

export const NUMBER_LOCALE_ERROR = 'Choose a supported number format.';

/** What the language choice reads of the signed-in user. */
export interface LanguageUser {
  role: string;
  language?: string | null;
  numberLocale?: string | null;
}

/** What the language choice reads of the institute settings. */
export interface LanguageSettings {
  language?: string | null;
  numberLocale?: string | null;
}

/**
 * The device choice: any stored value is used as it is (a code without a table shows English);
 * absent, empty or unreadable gives "en".
 */
export function read_device_language(storage: StorageLike | null = device_storage()): string {
  const stored = read_stored(storage, UI_LANGUAGE_STORAGE_KEY);
  return stored === null || stored === '' ? 'en' : stored;
}

export function write_device_language(
  language: string,
  storage: StorageLike | null = device_storage(),
): void {
  write_stored(storage, UI_LANGUAGE_STORAGE_KEY, language);
}

function chosen(value: string | null | undefined): value is string {
  return typeof value === 'string' && value !== '' && value !== 'default';
}

/**
 * The interface language. Signed out: the device choice. A staff member with a language of
 * their own: that. Everyone else follows the institute once its settings are loaded (null
 * until then) and the device choice before; an owner's own stored language is never used.
 */
export function resolve_language(
  user: LanguageUser | null,
  settings: LanguageSettings | null,
  deviceLanguage: string,
): string {
  if (user === null) return deviceLanguage;
  if (user.role === 'staff' && chosen(user.language)) return user.language;
  if (settings !== null && typeof settings.language === 'string' && settings.language !== '') {
    return settings.language;
  }
  return deviceLanguage;
}

/**
 * Called once at start and whenever the resolved language changes: the document's language
 * follows it and the device remembers it, so the sign-in screen opens in the language last used.
 */
export function apply_language(
  language: string,
  storage: StorageLike | null = device_storage(),
  root: HTMLElement | null = typeof document === 'undefined' ? null : document.documentElement,
): void {
  if (root !== null) root.lang = language;
  write_device_language(language, storage);
}

/**
 * The chosen number-locale value (not yet resolved): a staff member's own choice, else the
 * institute's, else "system".
 */
export function chosen_number_locale(
  user: LanguageUser | null,
  settings: LanguageSettings | null,
): string {
  if (user !== null && user.role === 'staff' && chosen(user.numberLocale)) return user.numberLocale;
  if (settings !== null && typeof settings.numberLocale === 'string' && settings.numberLocale !== '') {
    return settings.numberLocale;
  }
  return 'system';
}

export function browser_language(): string {
  return typeof navigator !== 'undefined' && typeof navigator.language === 'string' && navigator.language !== ''
    ? navigator.language
    : 'en';
}

/** The language region names are shown in: the page's own, else the browser's, else English. */
export function interface_language(): string {
  const root = typeof document === 'undefined' ? '' : document.documentElement.lang;
  return root !== '' ? root : browser_language();
}

/** "system" follows the interface language for Sinhala and Tamil, else the browser. */
export function resolve_number_locale(
  value: string,
  language: string,
  browserLanguage: string = browser_language(),
): string {
  if (value !== 'system') return value;
  if (language === 'si') return 'si-LK';
  if (language === 'ta') return 'ta-LK';
  return browserLanguage;
}

/**
 * Whether a number-locale value may be saved: "system" always, "default" only where the
 * caller allows following the institute, any other tag only when the platform's number
 * formatting supports exactly that tag.
 */
export function check_number_locale(value: string, allowDefault: boolean): boolean {
  if (value === 'system') return true;
  if (value === 'default') return allowDefault;
  try {
    return Intl.NumberFormat.supportedLocalesOf([value]).length === 1;
  } catch {
    return false;
  }
}
