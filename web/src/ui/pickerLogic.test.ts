import { describe, expect, it } from 'vitest';
import { calendar_weeks, leading_blanks, days_in_month, shift_month, starting_time, time_allowed, with_hour, hour_has_time } from './pickerLogic';

describe('time picker bounds', () => {
  const after930 = { after: '09:30', latest: '23:59' };
  it('a lower bound of 09:30 leaves hours before 9 and minutes up to 30 of hour 9 out', () => {
    expect([0, 8].map((h) => hour_has_time(h, after930))).toEqual([false, false]);
    expect(time_allowed('09:30', after930)).toBe(false);
    expect(time_allowed('09:31', after930)).toBe(true);
    expect(starting_time('', after930)).toBe('09:31');
  });

  it('the latest time 23:58 refuses 23:59', () => {
    const bounds = { latest: '23:58' };
    expect(time_allowed('23:58', bounds)).toBe(true);
    expect(time_allowed('23:59', bounds)).toBe(false);
  });

  it.each(['9:30', '24:00', '12:60', 'ab:cd', ''])('refuses the malformed time %j', (time) => {
    expect(time_allowed(time, { latest: '23:59' })).toBe(false);
  });

  it('keeps the minute across hours when it can, else takes the first allowed one', () => {
    expect(with_hour('10:15', 9, after930)).toBe('09:31');
    expect(with_hour('10:45', 9, after930)).toBe('09:45');
    expect(with_hour('10:45', 8, after930)).toBeUndefined();
  });

  it('starts empty when no minute of the day is allowed', () => {
    expect(starting_time('12:00', { after: '23:59', latest: '23:59' })).toBe('');
  });
});

describe('calendar', () => {
  it('puts each day under its weekday, Monday first', () => {
    expect(leading_blanks(2024, 1)).toBe(0); // a Monday
    expect(leading_blanks(2026, 3)).toBe(6); // a Sunday
    expect(days_in_month(2024, 2)).toBe(29);
    expect(days_in_month(2100, 2)).toBe(28);
  });

  it('moves months across years both ways', () => {
    expect(shift_month(2026, 12, 1)).toEqual({ year: 2027, month: 1 });
    expect(shift_month(2026, 1, -1)).toEqual({ year: 2025, month: 12 });
    expect(shift_month(1, 1, -1)).toEqual({ year: 0, month: 12 });
  });
});

describe('calendar weeks', () => {
  it.each([
    // March 2026 starts on a Sunday and needs six rows.
    [2026, 3, 6, [null, null, null, null, null, null, 1], [30, 31, null, null, null, null, null]],
    // February 2021 starts on a Monday and fills exactly four rows.
    [2021, 2, 4, [1, 2, 3, 4, 5, 6, 7], [22, 23, 24, 25, 26, 27, 28]],
    // A leap February that starts on a Thursday.
    [2024, 2, 5, [null, null, null, 1, 2, 3, 4], [26, 27, 28, 29, null, null, null]],
  ] as const)('%i-%i has %i weeks of seven days', (year, month, count, first, last) => {
    const weeks = calendar_weeks(year, month);
    expect(weeks).toHaveLength(count);
    expect(weeks.every((week) => week.length === 7)).toBe(true);
    expect(weeks[0]).toEqual(first);
    expect(weeks.at(-1)).toEqual(last);
  });
});
