import { ENGLISH_WORDINGS } from './en';
/** Values for the "{name}" placeholders of a text. */
export type TextVars = Readonly<Record<string, unknown>>;

/** The one text lookup every screen uses: the English key in, the shown text out. */
export type Translate = (key: string, vars?: TextVars) => string;

/** A language's wordings, keyed by the exact English text. */
export type TranslationTable = Readonly<Record<string, string>>;

// Sinhala and Tamil are a fifth of the page's script, so each table is fetched with its
// language rather than with the page: English needs no table at all.
const LOADERS: Readonly<Record<string, () => Promise<TranslationTable>>> = {
  si: () => import('./si').then((module) => module.si),
  ta: () => import('./ta').then((module) => module.ta),
};

const TABLES = new Map<string, TranslationTable>();
const loading = new Map<string, Promise<void>>();

const PLACEHOLDER = /\{(\w+)\}/g;

/**
 * The table of a language, or none for English, for codes without a table and for a table not
 * loaded yet (see `ensure_language`).
 */
export function translation_table(language: string): TranslationTable | undefined {
  return TABLES.get(language);
}

/** Whether the texts of a language can be looked up now: English and codes without a table always can. */
export function language_ready(language: string): boolean {
  return !Object.hasOwn(LOADERS, language) || TABLES.has(language);
}

/**
 * Loads a language's table once; the synchronous lookups below show English until it is in, so
 * anything drawn or printed in another language than the page's awaits this first. A failed
 * fetch is not remembered: the next call tries again.
 */
export function ensure_language(language: string): Promise<void> {
  if (language_ready(language)) return Promise.resolve();
  let pending = loading.get(language);
  if (pending === undefined) {
    pending = LOADERS[language]()
      .then((table) => {
        TABLES.set(language, table);
      })
      .finally(() => loading.delete(language));
    loading.set(language, pending);
  }
  return pending;
}

/** Replaces every "{name}" with its value; a missing or null value leaves nothing behind. */
export function fill_placeholders(text: string, vars?: TextVars): string {
  if (!text.includes('{')) return text;
  return text.replace(PLACEHOLDER, (_whole, name: string) => {
    const value = vars !== undefined && Object.hasOwn(vars, name) ? vars[name] : undefined;
    return value === undefined || value === null ? '' : String(value);
  });
}

/**
 * Looks a key up in the language's loaded table. English, a key without an entry and an empty entry
 * all show the key itself, or its English wording where the key is not English text (an
 * operation's name). Own-property lookups only: a key such as "constructor" must not find
 * something on the object prototype.
 */
export function translate_in(language: string, key: string, vars?: TextVars): string {
  const table = translation_table(language);
  const entry = table !== undefined && Object.hasOwn(table, key) ? table[key] : undefined;
  const english: Readonly<Record<string, string | undefined>> = ENGLISH_WORDINGS;
  const fallback = Object.hasOwn(english, key) ? (english[key] ?? key) : key;
  return fill_placeholders(entry === undefined || entry === '' ? fallback : entry, vars);
}

/** A `translate` bound to one language. */
export function make_translate(language: string): Translate {
  return (key, vars) => translate_in(language, key, vars);
}

/** The names of the placeholders of a text, sorted, each once. */
export function placeholders_of(text: string): string[] {
  return [...new Set(Array.from(text.matchAll(PLACEHOLDER), (m) => m[1]))].sort();
}
