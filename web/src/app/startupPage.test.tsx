import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { LanguageProvider } from '../i18n';
import { apply_display_preferences, read_display_preferences } from '../i18n/display';
import { read_device_language } from '../i18n/language';
import { si } from '../i18n/si';
import { ta } from '../i18n/ta';
import { read_appearance } from '../page/appearance';
import { StartupScreen } from './StartupScreen';
import { startup_head_script, startup_language_style, startup_markup } from './startupPage';

const TABLES = { en: undefined, si, ta };

// What React's client draw puts into the root (server rendering adds a preload of the icon,
// which a client draw does not).
function react_markup(language: string): string {
  return renderToStaticMarkup(
    <LanguageProvider language={language}>
      <StartupScreen stage={0} />
    </LanguageProvider>,
  ).replace(/^<link rel="preload" as="image" [^>]*\/>/, '');
}

describe('the start-up screen in the page file', () => {
  it.each(['en', 'si', 'ta'] as const)('is what React draws first, in %s', (language) => {
    const drawn = react_markup(language);
    const icon = /<img class="startup-mark" src="([^"]*)"/.exec(drawn)?.[1];
    expect(icon).toBeTruthy();
    expect(startup_markup(icon!, { [language]: TABLES[language] })).toBe(drawn);
  });

  it('carries every language, named through the status line, with a style that shows one', () => {
    const markup = startup_markup('data:image/png;base64,AA==', TABLES);
    expect(markup).toContain('<span lang="en">Checking your local session…</span>');
    expect(markup).toContain(`<span lang="si">${si['Checking your local session…']}</span>`);
    expect(markup).toContain(`<span lang="ta">${ta['Desktop edition']}</span> · v1.0.0`);
    expect(markup).toContain('<p class="startup-status" id="startup-status" role="status">');
    expect(markup).toContain('aria-labelledby="startup-status"');
    expect(startup_language_style(Object.keys(TABLES))).toBe(
      '.startup-shell span[lang]{display:none}' +
        'html:not([lang="si"]):not([lang="ta"]) .startup-shell span[lang="en"],' +
        'html[lang="si"] .startup-shell span[lang="si"],html[lang="ta"] .startup-shell span[lang="ta"]{display:inline}',
    );
  });
});

interface FakeRoot {
  lang: string;
  dir: string;
  attributes: Record<string, string>;
  properties: Record<string, string>;
  setAttribute(name: string, value: string): void;
  style: { setProperty(name: string, value: string): void };
}

function fake_root(): FakeRoot {
  const root: FakeRoot = {
    lang: 'en',
    dir: '',
    attributes: {},
    properties: {},
    setAttribute: (name, value) => {
      root.attributes[name] = value;
    },
    style: {
      setProperty: (name, value) => {
        root.properties[name] = value;
      },
    },
  };
  return root;
}

function storage_of(values: Record<string, string>) {
  return { getItem: (key: string) => (Object.hasOwn(values, key) ? values[key] : null), setItem: () => {} };
}

describe('the page file\'s first script', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    ['nothing stored, light computer', {}, false],
    ['nothing stored, dark computer', {}, true],
    [
      'Sinhala, dark, larger text, right to left',
      { 'institute.uiLanguage': 'si', 'institute.appearance': 'dark', 'institute.display.v1': '{"scale":120,"direction":"rtl"}' },
      false,
    ],
    ['Tamil, light on a dark computer', { 'institute.uiLanguage': 'ta', 'institute.appearance': 'light' }, true],
    ['a code without a table, unknown appearance', { 'institute.uiLanguage': 'fr', 'institute.appearance': 'blue' }, true],
    ['an empty language, a scale off the steps', { 'institute.uiLanguage': '', 'institute.display.v1': '{"scale":115}' }, false],
    ['an unreadable display record', { 'institute.display.v1': '{scale' }, false],
    ['a display record that is not an object', { 'institute.display.v1': '"rtl"' }, false],
  ] as const)('puts on the document what the page root puts there: %s', (_name, values, prefersDark) => {
    const storage = storage_of(values);
    const fromScript = fake_root();
    new Function('window', 'document', startup_head_script())(
      { localStorage: storage, matchMedia: () => ({ matches: prefersDark }) },
      { documentElement: fromScript },
    );

    vi.stubGlobal('localStorage', storage);
    const appearance = read_appearance();
    const fromPage = fake_root();
    fromPage.lang = read_device_language(storage);
    fromPage.setAttribute('data-theme', appearance === 'system' ? (prefersDark ? 'dark' : 'light') : appearance);
    apply_display_preferences(read_display_preferences(storage), fromPage as unknown as HTMLElement);

    expect(fromScript.lang).toBe(fromPage.lang);
    expect(fromScript.dir).toBe(fromPage.dir);
    expect(fromScript.attributes).toEqual(fromPage.attributes);
    expect(fromScript.properties).toEqual(fromPage.properties);
  });

  it('leaves the defaults where local storage is refused', () => {
    const root = fake_root();
    const refusing = {
      get localStorage() {
        throw new Error('SecurityError');
      },
      matchMedia: undefined,
    };
    new Function('window', 'document', startup_head_script())(refusing, { documentElement: root });
    expect(root).toMatchObject({ lang: 'en', dir: 'ltr', attributes: { 'data-theme': 'light' }, properties: { '--reading-scale': '1' } });
  });
});
