// The start-up screen as the page file carries it, so the window's first paint already is that
// screen instead of an empty background while the page's script loads and React draws.
// The build writes the markup into index.html (see vite.config.ts); React's first draw replaces
// it. Nothing here may import React or an asset: the build configuration imports this module.
import { startup_progress } from '../page/screen.ts';

/** The page's own version, shown on the start-up screen. */
export const PAGE_VERSION = '1.0.0';

/** A language's wordings keyed by the English text; none for English. */
export type Wordings = Readonly<Record<string, string>> | undefined;

const STATUS_ID = 'startup-status';

// Escaped as React escapes text and attribute values, so both markups read the same.
const ESCAPES: Readonly<Record<string, string>> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#x27;' };

function escape_html(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

function worded(wordings: Wordings, key: string): string {
  const text = wordings?.[key];
  return typeof text === 'string' && text !== '' ? text : key;
}

/**
 * The start-up screen of stage 0 as markup, in the same elements, classes and texts as
 * `StartupScreen` draws. With one language the texts stand as they are, exactly as React
 * draws them; with several each text is a span per language and the page's style shows the
 * one of the document's language (`startup_language_style`).
 */
export function startup_markup(icon: string, languages: Readonly<Record<string, Wordings>>): string {
  const codes = Object.keys(languages);
  const text = (key: string) =>
    codes.length === 1
      ? escape_html(worded(languages[codes[0]], key))
      : codes.map((code) => `<span lang="${code}">${escape_html(worded(languages[code], key))}</span>`).join('');
  const status = startup_progress(0).text;
  // One language: the bar is named by its own label, as React names it; several: by the
  // status line, whose shown span is the one of the document's language.
  const progress =
    codes.length === 1
      ? `<progress class="startup-progress" max="4" aria-label="${escape_html(worded(languages[codes[0]], status))}"></progress>`
      : `<progress class="startup-progress" max="4" aria-labelledby="${STATUS_ID}"></progress>`;
  const statusId = codes.length === 1 ? '' : ` id="${STATUS_ID}"`;
  return (
    '<main class="startup-shell" aria-label="Ulvara Institute" data-stage="0">' +
    '<section class="startup-card">' +
    `<img class="startup-mark" src="${escape_html(icon)}" width="48" height="48" alt=""/>` +
    '<span class="startup-word">ULVARA</span>' +
    '<h1>Ulvara Institute</h1>' +
    `<p class="startup-edition">${text('Desktop edition')} · v${PAGE_VERSION}</p>` +
    `<p class="startup-status"${statusId} role="status">${text(status)}</p>` +
    progress +
    '<footer class="startup-footer">Ulvara Solutions</footer>' +
    '</section>' +
    '<div class="startup-panel" aria-hidden="true"><span></span><span></span><span></span></div>' +
    '</main>'
  );
}

/**
 * Shows, of the start-up screen's per-language spans, the one of the document's language, and
 * the first language's (English) for a language without wordings of its own.
 */
export function startup_language_style(codes: readonly string[]): string {
  const [fallback, ...others] = codes;
  const notOthers = others.map((code) => `:not([lang="${code}"])`).join('');
  const shown = [
    `html${notOthers} .startup-shell span[lang="${fallback}"]`,
    ...others.map((code) => `html[lang="${code}"] .startup-shell span[lang="${code}"]`),
  ];
  return `.startup-shell span[lang]{display:none}${shown.join(',')}{display:inline}`;
}

/** What the head script reads of local storage. */
interface StoredValues {
  getItem(key: string): string | null;
}

/**
 * Puts this device's stored preferences on the document before the first paint, as the page
 * root puts them there on its first draw: the language (`lang`), the appearance (`data-theme`),
 * the layout direction and the reading scale. It runs as the page file's first script, so it
 * is serialised with `toString`: it must use nothing from outside its own body, and holds no
 * "</script" (it stands inline in the page file).
 */
export function apply_stored_preferences(storage: StoredValues | null, root: HTMLElement, prefersDark: boolean): void {
  const read = (key: string): string | null => {
    try {
      return storage === null ? null : storage.getItem(key);
    } catch {
      return null;
    }
  };
  const language = read('institute.uiLanguage');
  root.lang = language === null || language === '' ? 'en' : language;
  const appearance = read('institute.appearance');
  root.setAttribute('data-theme', appearance === 'light' || appearance === 'dark' ? appearance : prefersDark ? 'dark' : 'light');
  let display: unknown = {};
  try {
    const text = read('institute.display.v1');
    if (text !== null) display = JSON.parse(text);
  } catch {
    display = {};
  }
  const field = (name: string): unknown =>
    typeof display === 'object' && display !== null && Object.hasOwn(display, name)
      ? (display as Record<string, unknown>)[name]
      : undefined;
  const scale = field('scale');
  root.dir = field('direction') === 'rtl' ? 'rtl' : 'ltr';
  root.style.setProperty('--reading-scale', String([90, 100, 110, 120, 130].includes(scale as number) ? (scale as number) / 100 : 1));
}

/** The page file's first script: the stored preferences, applied before anything is drawn. */
export function startup_head_script(): string {
  return (
    '(function(){var s=null;try{s=window.localStorage}catch(e){}' +
    `(${apply_stored_preferences.toString()})(s,document.documentElement,` +
    "typeof window.matchMedia==='function'&&window.matchMedia('(prefers-color-scheme: dark)').matches)})();"
  );
}
