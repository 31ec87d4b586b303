import { describe, expect, it } from 'vitest';
import {
  UI_LANGUAGE_STORAGE_KEY,
  apply_language,
  check_number_locale,
  chosen_number_locale,
  read_device_language,
  resolve_language,
  resolve_number_locale,
  type LanguageSettings,
  type LanguageUser,
} from './language';
import {
  DISPLAY_STORAGE_KEY,
  load_display_preferences,
  merge_display_preferences,
  parse_display_preferences,
} from './display';
import type { StorageLike } from './storage';

function memory(initial: Record<string, string> = {}): StorageLike & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (key) => (Object.hasOwn(data, key) ? data[key] : null),
    setItem: (key, value) => {
      data[key] = value;
    },
  };
}

const broken: StorageLike = {
  getItem: () => {
    throw new Error('SecurityError');
  },
  setItem: () => {
    throw new Error('QuotaExceededError');
  },
};

function fakeRoot() {
  const style: Record<string, string> = {};
  const root = { lang: '', dir: '', style: { setProperty: (name: string, value: string) => (style[name] = value) } };
  return { root: root as unknown as HTMLElement, style, plain: root };
}

describe('resolve_language', () => {
  const owner = (language?: string): LanguageUser => ({ role: 'owner', language });
  const staff = (language?: string): LanguageUser => ({ role: 'staff', language });
  const institute = (language: string): LanguageSettings => ({ language });

  it.each([
    ['nobody signed in', null, institute('ta'), 'si', 'si'],
    ['owner with a language of their own', owner('ta'), institute('si'), 'en', 'si'],
    ['staff following the institute', staff('default'), institute('ta'), 'en', 'ta'],
    ['staff with an empty choice', staff(''), institute('ta'), 'en', 'ta'],
    ['staff with Sinhala', staff('si'), institute('ta'), 'en', 'si'],
    ['owner before settings are loaded', owner(), null, 'ta', 'ta'],
    ['owner with an empty institute language', owner(), institute(''), 'si', 'si'],
  ] as const)('%s', (_case, user, settings, device, expected) => {
    expect(resolve_language(user, settings, device)).toBe(expected);
  });
});

describe('device language', () => {
  it('reads the stored choice as it is, and "en" when there is none', () => {
    expect(read_device_language(memory({ [UI_LANGUAGE_STORAGE_KEY]: 'ta' }))).toBe('ta');
    expect(read_device_language(memory({ [UI_LANGUAGE_STORAGE_KEY]: 'fr' }))).toBe('fr');
    expect(read_device_language(memory({ [UI_LANGUAGE_STORAGE_KEY]: '' }))).toBe('en');
    expect(read_device_language(memory())).toBe('en');
    expect(read_device_language(broken)).toBe('en');
    expect(read_device_language(null)).toBe('en');
  });

  it('sets the document language and remembers it; a refused write is ignored', () => {
    const storage = memory();
    const { root, plain } = fakeRoot();
    apply_language('si', storage, root);
    expect(plain.lang).toBe('si');
    expect(storage.data[UI_LANGUAGE_STORAGE_KEY]).toBe('si');
    expect(() => apply_language('ta', broken, root)).not.toThrow();
    expect(plain.lang).toBe('ta');
  });
});

describe('number locale', () => {
  it('chooses a staff member’s own locale, else the institute’s, else system', () => {
    expect(chosen_number_locale({ role: 'staff', numberLocale: 'de-DE' }, { numberLocale: 'en-LK' })).toBe('de-DE');
    expect(chosen_number_locale({ role: 'staff', numberLocale: 'default' }, { numberLocale: 'en-LK' })).toBe('en-LK');
    expect(chosen_number_locale({ role: 'owner', numberLocale: 'de-DE' }, { numberLocale: 'en-LK' })).toBe('en-LK');
    expect(chosen_number_locale({ role: 'owner' }, null)).toBe('system');
    expect(chosen_number_locale(null, { numberLocale: '' })).toBe('system');
  });

  it.each([
    ['system', 'si', 'en-US', 'si-LK'],
    ['system', 'ta', 'en-US', 'ta-LK'],
    ['system', 'en', 'en-GB', 'en-GB'],
    ['system', 'fr', 'en-GB', 'en-GB'],
    ['de-DE', 'ta', 'en-GB', 'de-DE'],
  ])('resolves %s with language %s (browser %s) to %s', (value, language, browser, locale) => {
    expect(resolve_number_locale(value, language, browser)).toBe(locale);
  });

  it.each([
    ['system', false, true],
    ['default', true, true],
    ['default', false, false],
    ['si-LK', false, true],
    ['ar-AE', false, true],
    ['xx', false, false],
    ['not a locale!', false, false],
    ['', false, false],
  ])('checks %j (default allowed: %s) as %s', (value, allowDefault, passes) => {
    expect(check_number_locale(value, allowDefault)).toBe(passes);
  });
});

describe('display preferences', () => {
  it.each([
    [null, { scale: 100, direction: 'ltr', shortcuts: true }],
    ['{', { scale: 100, direction: 'ltr', shortcuts: true }],
    ['null', { scale: 100, direction: 'ltr', shortcuts: true }],
    ['{"scale":130,"direction":"rtl","shortcuts":false}', { scale: 130, direction: 'rtl', shortcuts: false }],
    ['{"scale":95,"direction":"RTL","shortcuts":"false"}', { scale: 100, direction: 'ltr', shortcuts: true }],
    ['{"scale":"110","shortcuts":0}', { scale: 100, direction: 'ltr', shortcuts: true }],
    ['[90]', { scale: 100, direction: 'ltr', shortcuts: true }],
  ])('reads %j strictly', (stored, expected) => {
    expect(parse_display_preferences(stored)).toEqual(expected);
  });

  it('applies the stored record to the root element at load', () => {
    const { root, plain, style } = fakeRoot();
    const storage = memory({ [DISPLAY_STORAGE_KEY]: '{"scale":120,"direction":"rtl"}' });
    expect(load_display_preferences(storage, root)).toEqual({ scale: 120, direction: 'rtl', shortcuts: true });
    expect(plain.dir).toBe('rtl');
    expect(style['--reading-scale']).toBe('1.2');
  });

  it('merges a change, applies it and stores the whole record', () => {
    const { root, plain, style } = fakeRoot();
    const storage = memory();
    const next = merge_display_preferences({ scale: 100, direction: 'rtl', shortcuts: true }, { scale: 90 }, storage, root);
    expect(next).toEqual({ scale: 90, direction: 'rtl', shortcuts: true });
    expect(JSON.parse(storage.data[DISPLAY_STORAGE_KEY])).toEqual(next);
    expect(plain.dir).toBe('rtl');
    expect(style['--reading-scale']).toBe('0.9');
    expect(() => merge_display_preferences(next, { shortcuts: false }, broken, root)).not.toThrow();
  });
});
