// Weekly timetable rows and the time rules the class editor applies before anything is sent.
import { time_allowed } from '../../ui/pickerLogic';

export interface TimetableRow {
  /** 1 = Monday … 7 = Sunday. */
  weekday: number;
  startTime: string;
  endTime: string;
  hallId: string | null;
}

export const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'] as const;

/** The latest start: a session needs at least one minute before midnight. */
export const LATEST_START = '23:58';
export const LATEST_END = '23:59';

export function weekday_name(weekday: number): string {
  return WEEKDAYS[weekday - 1] ?? '';
}

export function valid_start(time: string): boolean {
  return time_allowed(time, { latest: LATEST_START });
}

export function valid_end(start: string, end: string): boolean {
  return time_allowed(end, { after: start, latest: LATEST_END });
}

export function row_valid(row: TimetableRow): boolean {
  return valid_start(row.startTime) && valid_end(row.startTime, row.endTime);
}

export function rows_valid(rows: readonly TimetableRow[]): boolean {
  return rows.length > 0 && rows.every(row_valid);
}

function minutes_of(time: string): number {
  return Number(time.slice(0, 2)) * 60 + Number(time.slice(3, 5));
}

/** The session's length in minutes, or null while the end does not follow the start. */
export function row_minutes(row: TimetableRow): number | null {
  if (!row_valid(row)) return null;
  return minutes_of(row.endTime) - minutes_of(row.startTime);
}

/** Ticking a day adds a 09:00–10:00 row in the default hall; the rows stay in weekday order. */
export function add_day(rows: readonly TimetableRow[], weekday: number, hallId: string | null): TimetableRow[] {
  if (rows.some((row) => row.weekday === weekday)) return [...rows];
  return [...rows, { weekday, startTime: '09:00', endTime: '10:00', hallId }].sort((a, b) => a.weekday - b.weekday);
}

export function remove_day(rows: readonly TimetableRow[], weekday: number): TimetableRow[] {
  return rows.filter((row) => row.weekday !== weekday);
}

/** A new start keeps the end while the row stays valid; otherwise the end is emptied. */
export function with_start(row: TimetableRow, start: string): TimetableRow {
  return { ...row, startTime: start, endTime: valid_end(start, row.endTime) ? row.endTime : '' };
}

/** An end is taken only when it follows the start. */
export function with_end(row: TimetableRow, end: string): TimetableRow {
  return valid_end(row.startTime, end) ? { ...row, endTime: end } : row;
}

/** Every row gets the first row's times; halls stay. */
export function copy_first_time(rows: readonly TimetableRow[]): TimetableRow[] {
  if (rows.length === 0) return [];
  const { startTime, endTime } = rows[0];
  return rows.map((row) => ({ ...row, startTime, endTime }));
}

export function with_hall(rows: readonly TimetableRow[], hallId: string | null): TimetableRow[] {
  return rows.map((row) => ({ ...row, hallId }));
}

/** Stored schedule rows as the editor holds them, in weekday order. */
export function rows_from_schedules(schedules: unknown): TimetableRow[] {
  if (!Array.isArray(schedules)) return [];
  return schedules
    .filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null)
    .map((item) => ({
      weekday: Number(item.weekday),
      startTime: String(item.startTime ?? ''),
      endTime: String(item.endTime ?? ''),
      hallId: typeof item.hallId === 'string' && item.hallId !== '' ? item.hallId : null,
    }))
    .filter((row) => row.weekday >= 1 && row.weekday <= 7)
    .sort((a, b) => a.weekday - b.weekday);
}
