// What the overview computes from the page's lists: today's sessions, each in its class's own zone.
import type { Row } from '../../page/types';
import { text_of as text } from '../../data/rows';
import { usable_zone } from '../../format/context';

export interface TodayRow {
  classId: string;
  name: string;
  startTime: string;
  endTime: string;
  teacher: string;
  enrolled: number;
}

/** The weekday (1 = Monday … 7 = Sunday) of an instant in a zone; empty or "system" is the computer's. */
export function weekday_in_zone(zone: string, now: Date): number {
  const name = new Intl.DateTimeFormat('en-US', { weekday: 'short', timeZone: usable_zone(zone) }).format(now);
  return ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'].indexOf(name) + 1;
}

/** The number of active enrolments of each class: one pass over the enrolments. */
export function active_enrolment_counts(enrollments: readonly Row[]): Map<string, number> {
  const active = new Map<string, number>();
  for (const enrollment of enrollments) {
    if (enrollment.active === 1 || enrollment.active === true) {
      const id = text(enrollment.class_id);
      active.set(id, (active.get(id) ?? 0) + 1);
    }
  }
  return active;
}

/**
 * One row per class meeting today by its own zone's weekday, sorted by start time as text;
 * equal start times keep the order of the classes list (the sort is stable).
 */
export function todays_classes(
  classes: readonly Row[],
  enrollments: readonly Row[],
  now: Date,
  active: ReadonlyMap<string, number> = active_enrolment_counts(enrollments),
): TodayRow[] {
  // Classes share a handful of zones: one weekday reading per zone.
  const weekdays = new Map<string, number>();
  const rows: TodayRow[] = [];
  for (const klass of classes) {
    const zone = text(klass.time_zone);
    let weekday = weekdays.get(zone);
    if (weekday === undefined) {
      weekday = weekday_in_zone(zone, now);
      weekdays.set(zone, weekday);
    }
    const schedules = Array.isArray(klass.schedules) ? (klass.schedules as Row[]) : [];
    for (const session of schedules) {
      if (Number(session.weekday) !== weekday) continue;
      const id = text(klass.id);
      rows.push({
        classId: id,
        name: text(klass.name),
        startTime: text(session.startTime),
        endTime: text(session.endTime),
        teacher: text(klass.instructor_name) || text(klass.subject_name),
        enrolled: active.get(id) ?? 0,
      });
    }
  }
  return rows.sort((a, b) => (a.startTime < b.startTime ? -1 : a.startTime > b.startTime ? 1 : 0));
}

/** The hands of the clock face in degrees, read in the 24-hour cycle. */
export function hand_angles(hour: number, minute: number, second: number): { hour: number; minute: number; second: number } {
  return { hour: (hour % 12) * 30 + minute / 2, minute: minute * 6 + second / 10, second: second * 6 };
}
