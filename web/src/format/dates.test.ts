import { describe, expect, it } from 'vitest';
import { DEFAULT_FORMAT_CONTEXT, type FormatContext } from './context';
import {
  EMPTY_MARK,
  format_date,
  format_date_time,
  format_short_time,
  institute_today,
  institute_zone,
  month_label,
  parse_instant,
  today_in_zone,
} from './dates';
import { format_number } from './numbers';
import { format_preview } from './preview';

function context(change: Partial<FormatContext>): FormatContext {
  return { ...DEFAULT_FORMAT_CONTEXT, ...change };
}

const plain = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

describe('format_date', () => {
  it.each([
    ['ymd', '2026 / 12 / 05'],
    ['dmy', '05 / 12 / 2026'],
    ['mdy', '12 / 05 / 2026'],
  ])('writes a calendar day in %s order', (dateFormat, shown) => {
    expect(format_date('2026-12-05', context({ locale: 'en-LK', dateFormat }))).toBe(shown);
  });

  it('shows a calendar day as that day whatever the zone', () => {
    for (const timeZone of ['America/Los_Angeles', 'Pacific/Kiritimati', 'system']) {
      const shown = format_date('2026-03-01', context({ locale: 'en-GB', timeZone }));
      expect(plain(shown)).toBe('1 Mar 2026');
    }
  });

  it('shows an instant on its day in the institute zone, even just before midnight UTC', () => {
    // 18:45 UTC is already 00:15 the next day in Colombo (UTC+05:30).
    const late = '2026-03-01T18:45:00.123456+00:00';
    expect(format_date(late, context({ dateFormat: 'dmy', timeZone: 'Asia/Colombo' }))).toBe('02 / 03 / 2026');
    expect(format_date(late, context({ dateFormat: 'dmy', timeZone: 'UTC' }))).toBe('01 / 03 / 2026');
    expect(format_date(late, context({ dateFormat: 'dmy', timeZone: 'America/Los_Angeles' }))).toBe('01 / 03 / 2026');
  });

  it('uses the locale digits when the locale writes its own numerals', () => {
    expect(format_date('2026-12-05', context({ locale: 'ta-LK-u-nu-tamldec', dateFormat: 'dmy' }))).toBe(
      '௦௫ / ௧௨ / ௨௦௨௬',
    );
    expect(format_date('2026-12-05', context({ locale: 'ar-EG', dateFormat: 'ymd' }))).toBe('٢٠٢٦ / ١٢ / ٠٥');
    // Sinhala and Tamil locales of Sri Lanka write Latin digits.
    expect(format_date('2026-12-05', context({ language: 'si', locale: 'system', dateFormat: 'dmy' }))).toBe(
      '05 / 12 / 2026',
    );
  });

  it('uses medium style or the locale numeric order for the system format', () => {
    expect(format_date('2026-12-05', context({ locale: 'en-US' }))).toBe('Dec 5, 2026');
    expect(format_date('2026-12-05', context({ locale: 'en-US' }), 'numeric')).toBe('12/05/2026');
    expect(format_date('2026-12-05', context({ locale: 'de-DE' }), 'numeric')).toBe('05.12.2026');
    expect(format_date('2026-12-05', context({ language: 'si', locale: 'system' }))).toMatch(/2026/);
  });

  it.each([null, undefined, '', 'not a date', '2026-02-30', '2026-13-01', '1', '2026-03-01T25:00:00+00:00'])(
    'shows %j as the empty mark',
    (value) => {
      expect(format_date(value, context({}))).toBe(EMPTY_MARK);
    },
  );

  it('falls back instead of throwing on an unknown zone or a malformed locale', () => {
    expect(() => format_date('2026-03-01T10:00:00+00:00', context({ timeZone: 'Mars/Base' }))).not.toThrow();
    expect(format_date('2026-12-05', context({ locale: '!!', dateFormat: 'ymd' }))).toBe('2026 / 12 / 05');
  });
});

describe('parse_instant', () => {
  it.each([
    ['2026-03-01T10:00:00+00:00', '2026-03-01T10:00:00.000Z'],
    ['2026-03-01T10:00:00.123456789+00:00', '2026-03-01T10:00:00.123Z'],
    ['2026-03-01T10:00:00Z', '2026-03-01T10:00:00.000Z'],
    ['2026-03-01T10:00:00.5+05:30', '2026-03-01T04:30:00.500Z'],
  ])('reads %s', (text, iso) => {
    expect(parse_instant(text)?.toISOString()).toBe(iso);
  });
});

describe('today_in_zone', () => {
  it('turns over at local midnight of a zone ahead of UTC', () => {
    expect(today_in_zone('Asia/Colombo', new Date('2026-03-01T18:29:00Z'))).toBe('2026-03-01');
    expect(today_in_zone('Asia/Colombo', new Date('2026-03-01T18:31:00Z'))).toBe('2026-03-02');
    expect(today_in_zone('America/Los_Angeles', new Date('2026-03-01T05:00:00Z'))).toBe('2026-02-28');
  });

  it('uses the computer zone for system, empty and unknown zones', () => {
    const now = new Date('2026-03-01T12:00:00Z');
    const computer = today_in_zone('system', now);
    expect(computer).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(today_in_zone('', now)).toBe(computer);
    expect(today_in_zone('Mars/Base', now)).toBe(computer);
  });

  it('reads the institute zone from the settings', () => {
    expect(institute_zone({ timeZone: 'Asia/Colombo' })).toBe('Asia/Colombo');
    expect(institute_zone({ timeZone: 'system' })).toBe(institute_zone(null));
    expect(institute_today({ timeZone: 'Asia/Colombo' }, new Date('2026-12-31T19:00:00Z'))).toBe('2027-01-01');
  });
});

describe('month_label', () => {
  it('writes receipt months in UTC and keeps other texts', () => {
    expect(month_label('2026-03', 'en-US', 'receipt')).toBe('March 2026');
    expect(month_label('2026-12', 'en-US', 'receipt')).toBe('December 2026');
    expect(month_label('Term 1', 'en-US', 'receipt')).toBe('Term 1');
    expect(month_label('2026-13', 'en-US', 'receipt')).toBe('2026-13');
    expect(month_label('', 'en-US', 'receipt')).toBe(EMPTY_MARK);
  });

  it('writes billing months from local noon, so no offset moves them', () => {
    expect(month_label('2026-01', 'en-US', 'billing')).toBe('January 2026');
    expect(month_label('2026-03', 'ta-LK', 'billing')).toContain('2026');
  });
});

describe('times', () => {
  it('shows an instant as a time or date and time in a zone', () => {
    const instant = '2026-03-01T18:45:00+00:00';
    expect(plain(format_short_time(instant, 'Asia/Colombo', 'en-US'))).toBe('12:15 AM');
    expect(plain(format_date_time(instant, 'Asia/Colombo', 'en-US'))).toBe('Mar 2, 2026, 12:15 AM');
    expect(format_short_time('', 'Asia/Colombo', 'en-US')).toBe(EMPTY_MARK);
    expect(() => format_short_time(instant, 'Mars/Base')).not.toThrow();
  });
});

describe('format_number', () => {
  it('follows the locale chosen by the language and the number locale', () => {
    expect(format_number(1234567.89, context({ locale: 'en-US' }))).toBe('1,234,567.89');
    expect(format_number(1234567.89, context({ language: 'ta', locale: 'system' }))).toBe('12,34,567.89');
    expect(format_number(1234567.89, context({ locale: 'de-DE' }))).toBe('1.234.567,89');
    expect(format_number(1234567.89, context({ locale: 'ta-LK-u-nu-tamldec' }))).toBe('௧௨,௩௪,௫௬௭.௮௯');
  });
});

describe('format_preview', () => {
  const now = new Date('2026-03-01T18:45:00Z');
  const good = { numberLocale: 'en-US', language: 'en', dateFormat: 'ymd', timeZone: 'Asia/Colombo', currency: 'LKR' };

  it('joins a number, an amount and today in the edited formats', () => {
    expect(plain(format_preview(good, now))).toBe('1,234,567.89 · LKR 1,250.00 · 2026 / 03 / 02');
  });

  it.each([
    { numberLocale: 'xx' },
    { numberLocale: 'not a locale!' },
    { timeZone: 'Mars/Base' },
    { currency: '12' },
    { currency: '' },
  ])('shows the empty mark for %j', (change) => {
    expect(format_preview({ ...good, ...change }, now)).toBe(EMPTY_MARK);
  });
});
