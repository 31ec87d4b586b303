// Calendar and clock arithmetic behind the date, time and month pickers.

const TIME = /^([01]\d|2[0-3]):([0-5]\d)$/;

export interface TimeBounds {
  /** Exclusive lower bound (HH:MM) or none. */
  after?: string;
  /** Latest allowed time (inclusive). */
  latest: string;
}

export function two(n: number): string {
  return String(n).padStart(2, '0');
}

export function time_text(hour: number, minute: number): string {
  return `${two(hour)}:${two(minute)}`;
}

/** A well-formed time after the lower bound and not after the latest time. */
export function time_allowed(time: string, bounds: TimeBounds): boolean {
  if (!TIME.test(time)) return false;
  if (bounds.after !== undefined && bounds.after !== '' && !(time > bounds.after)) return false;
  return time <= bounds.latest;
}

/** The first allowed minute of an hour, or undefined when the hour has none. */
export function first_minute(hour: number, bounds: TimeBounds): number | undefined {
  for (let minute = 0; minute < 60; minute += 1) {
    if (time_allowed(time_text(hour, minute), bounds)) return minute;
  }
  return undefined;
}

export function hour_has_time(hour: number, bounds: TimeBounds): boolean {
  return first_minute(hour, bounds) !== undefined;
}

/** Where a time picker starts: the value when allowed, else the first allowed minute of the day. */
export function starting_time(value: string, bounds: TimeBounds): string {
  if (time_allowed(value, bounds)) return value;
  for (let hour = 0; hour < 24; hour += 1) {
    const minute = first_minute(hour, bounds);
    if (minute !== undefined) return time_text(hour, minute);
  }
  return '';
}

/** Moving to another hour keeps the minute when allowed there; an hour without one is refused. */
export function with_hour(pending: string, hour: number, bounds: TimeBounds): string | undefined {
  const minute = TIME.test(pending) ? Number(pending.slice(3)) : 0;
  const kept = time_text(hour, minute);
  if (time_allowed(kept, bounds)) return kept;
  const first = first_minute(hour, bounds);
  return first === undefined ? undefined : time_text(hour, first);
}

export function hour_of(time: string): number {
  return TIME.test(time) ? Number(time.slice(0, 2)) : 0;
}

/** The computer's own calendar date, YYYY-MM-DD. */
export function computer_today(now: Date = new Date()): string {
  return `${String(now.getFullYear()).padStart(4, '0')}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

export function date_text(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${two(month)}-${two(day)}`;
}

export function days_in_month(year: number, month: number): number {
  const date = new Date(Date.UTC(2000, month, 0));
  date.setUTCFullYear(year, month, 0);
  return date.getUTCDate();
}

/** Blank cells before the 1st so that the week starts on Monday. */
export function leading_blanks(year: number, month: number): number {
  const date = new Date(Date.UTC(2000, 0, 1));
  date.setUTCFullYear(year, month - 1, 1);
  return (date.getUTCDay() + 6) % 7;
}

/**
 * The month as weeks from Monday to Sunday: each week holds seven day numbers, null where a
 * day belongs to the month before or after.
 */
export function calendar_weeks(year: number, month: number): Array<Array<number | null>> {
  const cells: Array<number | null> = [
    ...Array.from({ length: leading_blanks(year, month) }, () => null),
    ...Array.from({ length: days_in_month(year, month) }, (_, i) => i + 1),
  ];
  while (cells.length % 7 !== 0) cells.push(null);
  return Array.from({ length: cells.length / 7 }, (_, week) => cells.slice(week * 7, week * 7 + 7));
}

/** Moves a (year, month) pair by some months. */
export function shift_month(year: number, month: number, by: number): { year: number; month: number } {
  const index = year * 12 + (month - 1) + by;
  return { year: Math.floor(index / 12), month: (((index % 12) + 12) % 12) + 1 };
}

export function month_names(locale: string, form: 'long' | 'short' = 'long'): string[] {
  const format = new Intl.DateTimeFormat(locale, { month: form, timeZone: 'UTC' });
  return Array.from({ length: 12 }, (_, i) => format.format(new Date(Date.UTC(2000, i, 1))));
}

/** Weekday names in the locale's short form, Monday first. */
export function weekday_names(locale: string): string[] {
  const format = new Intl.DateTimeFormat(locale, { weekday: 'short', timeZone: 'UTC' });
  // 2024-01-01 was a Monday.
  return Array.from({ length: 7 }, (_, i) => format.format(new Date(Date.UTC(2024, 0, 1 + i))));
}
