// The section screens that the main layout draws. Each section is its own chunk, loaded the
// first time its screen is shown, so start-up carries only the frame.
import { lazy, type ComponentType } from 'react';
import type { RecordSection, RecordsSectionProps } from '../sections/records/RecordsWorkspace';

export const OverviewView = lazy(() =>
  import('../sections/overview/OverviewSection').then((m) => ({ default: m.OverviewSection })),
);
export const ProfileView = lazy(() =>
  import('./profile/ProfileSection').then((m) => ({ default: m.ProfileSection })),
);
export const SettingsView = lazy(() =>
  import('./settings/SettingsSection').then((m) => ({ default: m.SettingsSection })),
);

const RECORD_SECTIONS = ['students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics'] as const;

export function is_record_section(section: string): section is RecordSection {
  return (RECORD_SECTIONS as readonly string[]).includes(section);
}

/** What each records section draws inside the records workspace. */
export const RECORD_VIEWS: Record<RecordSection, ComponentType<RecordsSectionProps>> = {
  students: lazy(() => import('../sections/students/StudentsSection').then((m) => ({ default: m.StudentsSection }))),
  teachers: lazy(() => import('../sections/teachers/TeachersSection').then((m) => ({ default: m.TeachersSection }))),
  subjects: lazy(() => import('../sections/subjects/SubjectsSection').then((m) => ({ default: m.SubjectsSection }))),
  classes: lazy(() => import('../sections/classes/ClassesSection').then((m) => ({ default: m.ClassesSection }))),
  attendance: lazy(() =>
    import('../sections/attendance/AttendanceSection').then((m) => ({ default: m.AttendanceSection })),
  ),
  fees: lazy(() => import('../sections/fees/FeesSection').then((m) => ({ default: m.FeesSection }))),
  academics: lazy(() =>
    import('../sections/academics/AcademicsSection').then((m) => ({ default: m.AcademicsSection })),
  ),
};
