import { resolve_number_locale } from '../i18n/language';

/** What every screen formats with: interface language, number locale, date order and zone. */
export interface FormatContext {
  /** Interface language code ("en", "si", "ta"). */
  language: string;
  /** Number-locale value as chosen ("system" or a tag); resolved on use. */
  locale: string;
  /** "system", "dmy", "mdy" or "ymd". */
  dateFormat: string;
  /** "system" (the computer's zone) or an IANA zone name. */
  timeZone: string;
}

/** The context in force before any screen provides one. */
export const DEFAULT_FORMAT_CONTEXT: Readonly<FormatContext> = Object.freeze({
  language: 'en',
  locale: 'en-LK',
  dateFormat: 'system',
  timeZone: 'system',
});

/** A tag the platform will take without throwing; a malformed one gives the default locale. */
export function usable_locale(tag: string | undefined): string | undefined {
  if (tag === undefined || tag === '') return undefined;
  try {
    Intl.getCanonicalLocales(tag);
    return tag;
  } catch {
    return DEFAULT_FORMAT_CONTEXT.locale;
  }
}

/** The locale tag a context formats numbers, money and dates with. */
export function resolved_locale(context: FormatContext = DEFAULT_FORMAT_CONTEXT): string {
  return usable_locale(resolve_number_locale(context.locale, context.language)) ?? DEFAULT_FORMAT_CONTEXT.locale;
}

/** The computer's own zone name. */
export function computer_zone(): string {
  return new Intl.DateTimeFormat().resolvedOptions().timeZone;
}

/** Whether the platform's date formatting accepts a zone name ("system" always passes). */
export function is_supported_zone(zone: string): boolean {
  if (zone === 'system') return true;
  if (zone === '') return false;
  try {
    new Intl.DateTimeFormat('en', { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

/**
 * The zone option for the platform's formatter: undefined (the computer's zone) for "system",
 * an empty value or a zone the platform does not know, so a bad setting never breaks a screen.
 */
export function usable_zone(zone: string | undefined): string | undefined {
  if (zone === undefined || zone === 'system' || zone === '') return undefined;
  return is_supported_zone(zone) ? zone : undefined;
}
