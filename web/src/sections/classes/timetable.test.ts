import { describe, expect, it } from 'vitest';
import {
  add_day,
  copy_first_time,
  remove_day,
  row_minutes,
  row_valid,
  rows_from_schedules,
  rows_valid,
  with_end,
  with_start,
  type TimetableRow,
} from './timetable';

const row = (startTime: string, endTime: string, weekday = 1, hallId: string | null = null): TimetableRow => ({
  weekday,
  startTime,
  endTime,
  hallId,
});

describe('timetable rows', () => {
  it.each([
    ['09:00', '10:00', true, 60],
    ['23:58', '23:59', true, 1],
    ['00:00', '23:59', true, 1439],
    ['23:59', '', false, null],
    ['10:00', '10:00', false, null],
    ['10:30', '10:00', false, null],
    ['9:00', '10:00', false, null],
    ['24:00', '24:30', false, null],
    ['09:00', '', false, null],
  ])('%s to %s valid=%s length=%s', (start, end, valid, minutes) => {
    expect(row_valid(row(start, end))).toBe(valid);
    expect(row_minutes(row(start, end))).toBe(minutes);
  });

  it('adds days in weekday order with the default hall and removes them', () => {
    const rows = add_day(add_day([], 3, 'h1'), 1, 'h1');
    expect(rows.map((r) => r.weekday)).toEqual([1, 3]);
    expect(rows[0]).toEqual(row('09:00', '10:00', 1, 'h1'));
    expect(add_day(rows, 3, null)).toEqual(rows);
    expect(remove_day(rows, 1).map((r) => r.weekday)).toEqual([3]);
  });

  it('empties the end when a new start passes it and takes only ends after the start', () => {
    expect(with_start(row('09:00', '10:00'), '10:30')).toEqual(row('10:30', ''));
    expect(with_start(row('09:00', '10:00'), '09:30')).toEqual(row('09:30', '10:00'));
    expect(with_end(row('10:30', ''), '10:00')).toEqual(row('10:30', ''));
    expect(with_end(row('10:30', ''), '11:00')).toEqual(row('10:30', '11:00'));
    expect(rows_valid([])).toBe(false);
    expect(rows_valid([row('10:30', '')])).toBe(false);
  });

  it('copies the first time to every row and keeps the halls', () => {
    const copied = copy_first_time([row('08:00', '09:15', 1, 'a'), row('14:00', '15:00', 4, 'b')]);
    expect(copied).toEqual([row('08:00', '09:15', 1, 'a'), row('08:00', '09:15', 4, 'b')]);
  });

  it('reads stored schedules in weekday order and drops unusable rows', () => {
    expect(
      rows_from_schedules([
        { weekday: 5, startTime: '08:00', endTime: '09:00', hallId: null },
        { weekday: 2, startTime: '10:00', endTime: '11:00', hallId: 'h' },
        { weekday: 9, startTime: '10:00', endTime: '11:00' },
        null,
      ]),
    ).toEqual([row('10:00', '11:00', 2, 'h'), row('08:00', '09:00', 5)]);
    expect(rows_from_schedules(undefined)).toEqual([]);
  });
});
