// The section screens that the main layout draws. Each section's own module takes its place
// here as it is built; until then a section shows its title.
import type { ComponentType } from 'react';
import { useTranslate } from '../i18n';
import { DirectoryPreview } from '../sections/records/DirectoryPreview';
import type { RecordSection, RecordsSectionProps } from '../sections/records/RecordsWorkspace';

function SectionTitle({ title }: { title: string }) {
  const translate = useTranslate();
  return (
    <section className="page active section-placeholder">
      <h1 className="page-title">{translate(title)}</h1>
    </section>
  );
}

export function OverviewView() {
  return <SectionTitle title="Overview" />;
}

export function ProfileView() {
  return <SectionTitle title="My profile" />;
}

export function SettingsView() {
  return <SectionTitle title="Settings" />;
}

const RECORD_SECTIONS = ['students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics'] as const;

export function is_record_section(section: string): section is RecordSection {
  return (RECORD_SECTIONS as readonly string[]).includes(section);
}

function titled(title: string): ComponentType<RecordsSectionProps> {
  return function Titled() {
    const translate = useTranslate();
    return <h1 className="page-title">{translate(title)}</h1>;
  };
}

/** What each records section draws inside the records workspace. */
export const RECORD_VIEWS: Record<RecordSection, ComponentType<RecordsSectionProps>> = {
  students: () => <DirectoryPreview entity="students" title="Students" initialStatus="active" />,
  teachers: () => <DirectoryPreview entity="teachers" title="Teachers" initialStatus="active" />,
  subjects: () => <DirectoryPreview entity="subjects" title="Subjects" />,
  classes: () => <DirectoryPreview entity="classes" title="Classes" />,
  attendance: titled('Attendance'),
  fees: titled('Fees'),
  academics: titled('Academics'),
};
