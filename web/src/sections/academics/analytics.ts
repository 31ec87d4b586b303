// Pure helpers of the exams screens: mark units, the figures' number texts, the trend chart's
// geometry and the report's filter line.
import type { Row } from '../../page/types';
import type { RecordLists } from '../records/RecordsWorkspace';
import type { Translate } from '../../i18n';

export const RESULT_STATUSES = ['not_entered', 'scored', 'absent', 'exempt'] as const;
export type ResultStatus = (typeof RESULT_STATUSES)[number];

export const MARK_PATTERN = /^\d+(\.\d{1,2})?$/;

/**
 * A mark or maximum as typed, in hundredths: the value × 100 to the nearest integer, a half
 * going upwards. The digits are read as text so that 1.005 is not taken for 1.00499….
 */
export function to_mark_units(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const exact = /^(\d+)(?:\.(\d*))?$/.exec(trimmed);
  if (exact !== null) {
    const fraction = (exact[2] ?? '').padEnd(3, '0');
    const units = Number(exact[1]) * 100 + Number(fraction.slice(0, 2));
    return fraction[2] >= '5' ? units + 1 : units;
  }
  const value = Number(trimmed);
  return Number.isFinite(value) ? Math.floor(value * 100 + 0.5) : null;
}

/** Mark units as the shortest plain number of marks: 7550 reads 75.5. */
export function units_text(units: number | null | undefined): string {
  if (units === null || units === undefined) return '';
  return String(units / 100);
}

/** A percentage or mean with exactly two decimals, an exact tie going to the larger value. */
export function two_decimals(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  // toFixed rounds the exact binary value and picks the larger neighbour on a true tie.
  return value.toFixed(2);
}

/** The label of band b of the score distribution: 0–<20% … 80–100%. */
export function band_label(band: number): string {
  const upper = band < 4 ? `<${20 * (band + 1)}` : '100';
  return `${20 * band}\u2013${upper}%`;
}

export interface TrendPoint {
  x: number;
  y: number;
  row: Row;
}

export interface SubjectTrend {
  subjectId: string;
  subjectName: string;
  points: TrendPoint[];
}

/** One chart per subject of the scored rows, each subject's rows by exam date. */
export function subject_trends(rows: readonly Row[]): SubjectTrend[] {
  const groups = new Map<string, Row[]>();
  for (const row of rows) {
    if (typeof row.percentage !== 'number') continue;
    const key = String(row.subject_id);
    const list = groups.get(key);
    if (list === undefined) groups.set(key, [row]);
    else list.push(row);
  }
  return [...groups.entries()].map(([subjectId, list]) => {
    const sorted = list
      .map((row, index) => ({ row, index }))
      .sort((a, b) => {
        const left = String(a.row.exam_date);
        const right = String(b.row.exam_date);
        return left < right ? -1 : left > right ? 1 : a.index - b.index;
      })
      .map((entry) => entry.row);
    const step = 360 / Math.max(1, sorted.length - 1);
    return {
      subjectId,
      subjectName: String(sorted[0].subject_name ?? ''),
      points: sorted.map((row, i) => ({ x: 20 + i * step, y: 110 - (row.percentage as number), row })),
    };
  });
}

/**
 * The rows of each exam, keyed by the rows' own `exam_id` and in the rows' order: one pass over
 * a whole institute's results, where a pass per exam shown would hold the page for each of them.
 */
export function rows_by_exam(rows: readonly Row[]): Map<unknown, Row[]> {
  const byExam = new Map<unknown, Row[]>();
  for (const row of rows) {
    const list = byExam.get(row.exam_id);
    if (list === undefined) byExam.set(row.exam_id, [row]);
    else list.push(row);
  }
  return byExam;
}

export type Filters = Record<string, string>;

const FILTER_LABELS: Record<string, string> = {
  academicYear: 'Academic year',
  classId: 'Class',
  subjectId: 'Subject',
  teacherId: 'Teacher',
  examId: 'Exam',
  studentId: 'Student',
  status: 'Result status',
  from: 'From',
  to: 'To',
};

function named(list: readonly Row[], id: string): string | undefined {
  const found = list.find((item) => item.id === id);
  return found === undefined ? undefined : String(found.name ?? '');
}

function from_exam(exams: readonly Row[], key: string, id: string, member: string): string | undefined {
  const found = exams.find((exam) => exam[key] === id);
  return found === undefined ? undefined : String(found[member] ?? '');
}

/** The report's filter line: "Academic year: 2025 · Class: Grade 10 A". */
export function filter_description(filters: Filters, lists: RecordLists, exams: readonly Row[], translate: Translate): string {
  const parts: string[] = [];
  for (const [member, value] of Object.entries(filters)) {
    if (typeof value !== 'string' || value === '' || !Object.hasOwn(FILTER_LABELS, member)) continue;
    let shown: string;
    switch (member) {
      case 'classId':
        shown = named(lists.classes, value) ?? value;
        break;
      case 'subjectId':
        shown = from_exam(exams, 'subject_id', value, 'subject_name') ?? named(lists.subjects, value) ?? value;
        break;
      case 'teacherId':
        shown = from_exam(exams, 'teacher_id', value, 'teacher_name') ?? value;
        break;
      case 'examId':
        shown = from_exam(exams, 'id', value, 'title') ?? value;
        break;
      case 'studentId':
        shown = named(lists.students, value) ?? value;
        break;
      case 'status':
        shown = translate(value);
        break;
      default:
        shown = value;
    }
    parts.push(`${translate(FILTER_LABELS[member])}: ${shown}`);
  }
  return parts.join(' · ');
}

export interface Choice {
  value: string;
  label: string;
}

/** Academic years: the current one and every exam's, latest first. */
export function year_choices(current: string, exams: readonly Row[]): Choice[] {
  const years = new Set<string>([current]);
  for (const exam of exams) years.add(String(exam.academic_year ?? ''));
  return [...years]
    .sort()
    .reverse()
    .map((year) => ({ value: year, label: year }));
}

/** Subjects of the record lists, then ids only the exams carry; the oldest exam's snapshot names. */
export function subject_choices(lists: RecordLists, exams: readonly Row[]): Choice[] {
  const lastName = new Map<string, string>();
  for (const exam of exams) lastName.set(String(exam.subject_id), String(exam.subject_name ?? ''));
  const choices: Choice[] = lists.subjects.map((subject) => ({
    value: String(subject.id),
    label: lastName.get(String(subject.id)) ?? String(subject.name ?? ''),
  }));
  const seen = new Set(choices.map((choice) => choice.value));
  for (const [id, name] of lastName) {
    if (!seen.has(id)) {
      seen.add(id);
      choices.push({ value: id, label: name });
    }
  }
  return choices;
}

/** Teachers the exams name, in order of first appearance, with the oldest exam's snapshot name. */
export function teacher_choices(exams: readonly Row[]): Choice[] {
  const names = new Map<string, string>();
  const order: string[] = [];
  for (const exam of exams) {
    const id = String(exam.teacher_id);
    if (!names.has(id)) order.push(id);
    names.set(id, String(exam.teacher_name ?? ''));
  }
  return order.map((id) => ({ value: id, label: names.get(id) ?? id }));
}

/** Whether the report's "Print / PDF" may open for a template and filters. */
export function can_print(template: string, filters: Filters, rowCount: number): boolean {
  if (rowCount === 0) return false;
  if (template === 'Student progress') return (filters.studentId ?? '') !== '';
  if (template === 'Class exam results') return (filters.examId ?? '') !== '';
  return true;
}

/**
 * The students of the list, in its order, who have an active enrolment in the class and are not
 * on the roster: one pass over the enrolments and one over the students.
 */
export function late_candidates(students: readonly Row[], enrollments: readonly Row[], classId: unknown, roster: readonly Row[]): Row[] {
  const enrolled = new Set<unknown>();
  for (const enrolment of enrollments) {
    if (enrolment.class_id === classId && (enrolment.active === 1 || enrolment.active === true)) enrolled.add(enrolment.student_id);
  }
  if (enrolled.size === 0) return [];
  const onRoster = new Set(roster.map((row) => String(row.student_id)));
  return students.filter((student) => enrolled.has(student.id) && !onRoster.has(String(student.id)));
}
