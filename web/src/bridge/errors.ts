import { TEXT_KEYS } from '../i18n/en';
import type { Translate } from '../i18n/translate';

/** A failure as received: an error object's message, any other value turned into text. */
export function failure_text(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

const LEADING_ERROR = /^Error:\s*/;
const LEADING_CODE = /^[A-Z_]+:\s*/;

/**
 * The text a screen shows for a failure when it hides the native code: "Error:" and an
 * upper-case code in front are dropped and the sentence that remains is looked up in the
 * text tables, so "VALIDATION: Invalid date." reads "Invalid date." in the interface language.
 */
export function error_text(failure: unknown, translate: Translate): string {
  const text = failure_text(failure).replace(LEADING_ERROR, '').replace(LEADING_CODE, '');
  return translate(text);
}

const KNOWN_TEXTS: ReadonlySet<string> = new Set<string>(TEXT_KEYS);

/**
 * The text a screen shows for a failure it reports as received: the native text itself, but a
 * text that has a row in the tables appears in the interface language. When only the sentence
 * behind a leading code has a row, that sentence is shown translated, so "PIN_COOLDOWN: ..."
 * never stays English in Sinhala or Tamil; a text without any row keeps its code.
 */
export function shown_text(failure: unknown, translate: Translate): string {
  const text = failure_text(failure);
  if (KNOWN_TEXTS.has(text)) return translate(text);
  const sentence = text.replace(LEADING_ERROR, '').replace(LEADING_CODE, '');
  return KNOWN_TEXTS.has(sentence) ? translate(sentence) : text;
}
