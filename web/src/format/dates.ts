import {
  DEFAULT_FORMAT_CONTEXT,
  computer_zone,
  resolved_locale,
  usable_locale,
  usable_zone,
  type FormatContext,
} from './context';

/** Shown for a missing or unreadable date. */
export const EMPTY_MARK = '—';

export type DateStyle = 'numeric' | 'medium';
export type MonthLabelForm = 'receipt' | 'billing';

const CALENDAR_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const MONTH = /^(\d{4})-(\d{2})$/;
const INSTANT =
  /^(\d{4}-\d{2}-\d{2})[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?(?:([Zz])|([+-])(\d{2}):?(\d{2}))?$/;

/** The day of a YYYY-MM-DD text as midnight UTC, or undefined when no such day exists. */
export function parse_calendar_date(value: string): Date | undefined {
  const match = CALENDAR_DATE.exec(value);
  if (match === null) return undefined;
  const date = new Date(`${value}T00:00:00Z`);
  if (Number.isNaN(date.getTime())) return undefined;
  // The platform rolls 2026-02-30 over into March; a day must print back as it was typed.
  const same =
    date.getUTCFullYear() === Number(match[1]) &&
    date.getUTCMonth() + 1 === Number(match[2]) &&
    date.getUTCDate() === Number(match[3]);
  return same ? date : undefined;
}

/**
 * An RFC 3339 instant as the native side writes it (any number of fraction digits, "+00:00"
 * or "Z"); a time without an offset is read in the computer's zone. Anything else is no date.
 */
export function parse_instant(value: string): Date | undefined {
  const match = INSTANT.exec(value);
  if (match === null || parse_calendar_date(match[1]) === undefined) return undefined;
  const [, day, hours, minutes, seconds = '00', fraction = '', zulu, sign, offsetHours, offsetMinutes] = match;
  const millis = fraction === '' ? '' : `.${fraction.slice(0, 3).padEnd(3, '0')}`;
  const offset = zulu !== undefined ? 'Z' : sign !== undefined ? `${sign}${offsetHours}:${offsetMinutes}` : '';
  const date = new Date(`${day}T${hours}:${minutes}:${seconds}${millis}${offset}`);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

function pick(parts: Intl.DateTimeFormatPart[], type: Intl.DateTimeFormatPartTypes): string {
  return parts.find((part) => part.type === type)?.value ?? '';
}

/**
 * A calendar day (shown as that day in any zone) or an instant (shown in the context's zone)
 * in the context's date order: "dmy", "mdy" and "ymd" join the locale's own day, month and
 * year (its digits included) with " / "; otherwise the locale's medium style or its own
 * numeric order. Missing or unreadable values show "—".
 */
export function format_date(
  value: string | null | undefined,
  context: FormatContext = DEFAULT_FORMAT_CONTEXT,
  style: DateStyle = 'medium',
): string {
  if (value === null || value === undefined || value === '') return EMPTY_MARK;
  const calendar = CALENDAR_DATE.test(value);
  const date = calendar ? parse_calendar_date(value) : parse_instant(value);
  if (date === undefined) return EMPTY_MARK;
  const locale = resolved_locale(context);
  const timeZone = calendar ? 'UTC' : usable_zone(context.timeZone);
  const order = { dmy: ['day', 'month', 'year'], mdy: ['month', 'day', 'year'], ymd: ['year', 'month', 'day'] }[
    context.dateFormat
  ] as Intl.DateTimeFormatPartTypes[] | undefined;
  if (order !== undefined) {
    const parts = new Intl.DateTimeFormat(locale, {
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      timeZone,
    }).formatToParts(date);
    return order.map((type) => pick(parts, type)).join(' / ');
  }
  const options: Intl.DateTimeFormatOptions =
    style === 'medium'
      ? { dateStyle: 'medium', timeZone }
      : { year: 'numeric', month: '2-digit', day: '2-digit', timeZone };
  return new Intl.DateTimeFormat(locale, options).format(date);
}

/** Today's date (YYYY-MM-DD) in a zone; "system", empty or an unknown zone use the computer's. */
export function today_in_zone(zone: string = 'system', now: Date = new Date()): string {
  const parts = new Intl.DateTimeFormat('en-US-u-nu-latn', {
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    timeZone: usable_zone(zone),
  }).formatToParts(now);
  return `${pick(parts, 'year')}-${pick(parts, 'month')}-${pick(parts, 'day')}`;
}

/** What the institute-zone helpers read of the institute settings. */
export interface ZoneSettings {
  timeZone?: string | null;
}

/** The institute's zone name: its setting unless empty or "system", else the computer's. */
export function institute_zone(settings: ZoneSettings | null | undefined): string {
  const zone = settings?.timeZone;
  return typeof zone === 'string' && zone !== '' && zone !== 'system' ? zone : computer_zone();
}

/** The institute's current date (YYYY-MM-DD). */
export function institute_today(settings: ZoneSettings | null | undefined, now: Date = new Date()): string {
  return today_in_zone(institute_zone(settings), now);
}

/**
 * A YYYY-MM month as its full name and year. Receipts read the first of the month at 00:00
 * in UTC; billing screens at 12:00 local time: neither can be carried into the next month
 * by a zone offset. Other text is shown as it is; empty shows "—".
 */
export function month_label(month: string, locale: string | undefined, form: MonthLabelForm = 'billing'): string {
  if (month === '') return EMPTY_MARK;
  const match = MONTH.exec(month);
  const monthNumber = match === null ? 0 : Number(match[2]);
  if (match === null || monthNumber < 1 || monthNumber > 12) return month;
  const year = Number(match[1]);
  const options: Intl.DateTimeFormatOptions = { month: 'long', year: 'numeric' };
  let date: Date;
  if (form === 'receipt') {
    date = new Date(0);
    date.setUTCFullYear(year, monthNumber - 1, 1);
    options.timeZone = 'UTC';
  } else {
    date = new Date(2000, 0, 1, 12);
    date.setFullYear(year, monthNumber - 1, 1);
  }
  return new Intl.DateTimeFormat(usable_locale(locale), options).format(date);
}

function format_instant(
  value: string | null | undefined,
  zone: string | undefined,
  locale: string | undefined,
  options: Intl.DateTimeFormatOptions,
): string {
  const date = value === null || value === undefined ? undefined : parse_instant(value);
  if (date === undefined) return EMPTY_MARK;
  return new Intl.DateTimeFormat(usable_locale(locale), { ...options, timeZone: usable_zone(zone) }).format(date);
}

/** An instant as the locale's short time in a zone; no locale means the browser's own. */
export function format_short_time(value: string | null | undefined, zone: string, locale?: string): string {
  return format_instant(value, zone, locale, { timeStyle: 'short' });
}

/** An instant as medium date and short time in a zone; no locale means the browser's own. */
export function format_date_time(value: string | null | undefined, zone: string, locale?: string): string {
  return format_instant(value, zone, locale, { dateStyle: 'medium', timeStyle: 'short' });
}

/** Suggestions for the institute's zone field: "system", then every zone the platform knows. */
export function time_zone_suggestions(): string[] {
  try {
    return ['system', ...Intl.supportedValuesOf('timeZone')];
  } catch {
    return ['system'];
  }
}
