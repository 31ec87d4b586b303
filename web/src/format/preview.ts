import { check_number_locale, resolve_number_locale } from '../i18n/language';
import { EMPTY_MARK, format_date } from './dates';
import { is_supported_zone } from './context';

/** The institute's format settings while they are being edited. */
export interface FormatPreviewInput {
  numberLocale: string;
  language: string;
  dateFormat: string;
  timeZone: string;
  currency: string;
}

/**
 * One sample line for the settings screen: a number, 1250 in the edited currency and today's
 * date, joined with " · ". Any setting the platform cannot honour turns the whole line into
 * "—" rather than showing a sample that silently used something else.
 */
export function format_preview(input: FormatPreviewInput, now: Date = new Date()): string {
  try {
    const locale = resolve_number_locale(input.numberLocale, input.language);
    if (!check_number_locale(locale, false) || !is_supported_zone(input.timeZone)) return EMPTY_MARK;
    const number = new Intl.NumberFormat(locale).format(1234567.89);
    const money = new Intl.NumberFormat(locale, { style: 'currency', currency: input.currency }).format(1250);
    const date = format_date(
      now.toISOString(),
      { language: input.language, locale, dateFormat: input.dateFormat, timeZone: input.timeZone },
      'numeric',
    );
    return [number, money, date].join(' · ');
  } catch {
    return EMPTY_MARK;
  }
}
