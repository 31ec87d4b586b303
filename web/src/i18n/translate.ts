import { si } from './si';
import { ta } from './ta';

/** Values for the "{name}" placeholders of a text. */
export type TextVars = Readonly<Record<string, unknown>>;

/** The one text lookup every screen uses: the English key in, the shown text out. */
export type Translate = (key: string, vars?: TextVars) => string;

/** A language's wordings, keyed by the exact English text. */
export type TranslationTable = Readonly<Record<string, string>>;

const TABLES: Readonly<Record<string, TranslationTable>> = { si, ta };

const PLACEHOLDER = /\{(\w+)\}/g;

/** The table of a language, or none for English and for codes without a table. */
export function translation_table(language: string): TranslationTable | undefined {
  return Object.hasOwn(TABLES, language) ? TABLES[language] : undefined;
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
 * Looks a key up in the language's table. English, a key without an entry and an empty entry
 * all show the key itself. Own-property lookups only: a key such as "constructor" must not
 * find something on the object prototype.
 */
export function translate_in(language: string, key: string, vars?: TextVars): string {
  const table = translation_table(language);
  const entry = table !== undefined && Object.hasOwn(table, key) ? table[key] : undefined;
  return fill_placeholders(entry === undefined || entry === '' ? key : entry, vars);
}

/** A `translate` bound to one language. */
export function make_translate(language: string): Translate {
  return (key, vars) => translate_in(language, key, vars);
}

/** The names of the placeholders of a text, sorted, each once. */
export function placeholders_of(text: string): string[] {
  return [...new Set(Array.from(text.matchAll(PLACEHOLDER), (m) => m[1]))].sort();
}
