import { describe, expect, it } from 'vitest';
import { make_translate } from '../../i18n';
import { EMPTY_LISTS } from '../records/RecordsWorkspace';
import {
  band_label,
  can_print,
  filter_description,
  late_candidates,
  rows_by_exam,
  subject_trends,
  to_mark_units,
  two_decimals,
  year_choices,
} from './analytics';

describe('mark units', () => {
  it.each([
    ['7.25', 725],
    ['12.5', 1250],
    ['0', 0],
    ['1.005', 101],
    ['0.29', 29],
    ['1000000', 100000000],
    ['', null],
    ['1e2', 10000],
  ])('%j is %j hundredths', (text, units) => {
    expect(to_mark_units(text)).toBe(units);
  });
});

describe('figures', () => {
  it('writes two decimals with an exact tie going up, and a dash for no value', () => {
    expect([12.125, 75.83333333333333, 100, 0, null].map(two_decimals)).toEqual(['12.13', '75.83', '100.00', '0.00', '—']);
  });

  it('labels the five bands', () => {
    expect([0, 1, 2, 3, 4].map(band_label)).toEqual(['0–<20%', '20–<40%', '40–<60%', '60–<80%', '80–100%']);
  });
});

describe('subject trends', () => {
  const row = (subject: string, date: string, percentage: number | null, title = date) => ({
    subject_id: subject,
    subject_name: `Name ${subject}`,
    exam_date: date,
    percentage,
    title,
  });

  it('groups scored rows by subject, orders by date and spreads the points over 360 units', () => {
    const trends = subject_trends([
      row('m', '2025-03-01', 50),
      row('s', '2025-01-01', 80),
      row('m', '2025-01-01', 25),
      row('m', '2025-02-01', null),
      row('m', '2025-02-01', 100, 'second'),
    ]);
    expect(trends.map((t) => t.subjectName)).toEqual(['Name m', 'Name s']);
    expect(trends[0].points.map((p) => [p.x, p.y, p.row.title])).toEqual([
      [20, 85, '2025-01-01'],
      [200, 10, 'second'],
      [380, 60, '2025-03-01'],
    ]);
    expect(trends[1].points.map((p) => [p.x, p.y])).toEqual([[20, 30]]);
  });
});

describe('report', () => {
  const lists = { ...EMPTY_LISTS, classes: [{ id: 'c1', name: 'Grade 10 A' }], students: [{ id: 's1', name: 'Asha' }] };
  const exams = [{ id: 'e1', title: 'Term test', subject_id: 'sub', subject_name: 'Maths', teacher_id: 't', teacher_name: 'Tara' }];

  it('describes the filters in their order, naming what the lists know and leaving out empty ones', () => {
    const filters = { academicYear: '2025', studentId: 'gone', classId: 'c1', subjectId: 'sub', teacherId: '', status: 'absent', examId: 'e1' };
    expect(filter_description(filters, lists, exams, make_translate('en'))).toBe(
      'Academic year: 2025 · Student: gone · Class: Grade 10 A · Subject: Maths · Result status: absent · Exam: Term test',
    );
    expect(filter_description({ studentId: 's1' }, lists, exams, make_translate('en'))).toBe('Student: Asha');
  });

  it('offers the years latest first and enables printing by template', () => {
    expect(year_choices('2026', [{ academic_year: '2025/2026' }, { academic_year: '2024' }]).map((c) => c.value)).toEqual([
      '2026',
      '2025/2026',
      '2024',
    ]);
    expect([
      can_print('Student progress', { studentId: '' }, 3),
      can_print('Student progress', { studentId: 's' }, 3),
      can_print('Class exam results', {}, 3),
      can_print('Class exam results', { examId: 'e' }, 3),
      can_print('Subject / teacher summary', {}, 3),
      can_print('Subject / teacher summary', {}, 0),
    ]).toEqual([false, true, false, true, true, false]);
  });
});

describe('late_candidates', () => {
  const students = ['s1', 's2', 's3', 's4', 's5'].map((id) => ({ id, name: id.toUpperCase() }));
  const enrollments = [
    { student_id: 's4', class_id: 'c1', active: 1 },
    { student_id: 's1', class_id: 'c1', active: 1 },
    { student_id: 's2', class_id: 'c1', active: 0 },
    { student_id: 's3', class_id: 'c2', active: 1 },
    { student_id: 's5', class_id: 'c1', active: true },
  ];
  it.each([
    ['active in the class, not on the roster, in list order', [{ student_id: 's5' }], ['s1', 's4']],
    ['nobody left when the roster holds them all', [{ student_id: 's1' }, { student_id: 's4' }, { student_id: 's5' }], []],
    ['everyone active when the roster is empty', [], ['s1', 's4', 's5']],
  ])('%s', (_, roster, ids) => {
    expect(late_candidates(students, enrollments, 'c1', roster).map((row) => row.id)).toEqual(ids);
  });

  it('walks a list of 100,000 students against 98,000 enrolments once', () => {
    const many = Array.from({ length: 100_000 }, (_, n) => ({ id: `s${n}` }));
    const enrolled = Array.from({ length: 98_000 }, (_, n) => ({ student_id: `s${n}`, class_id: n < 300 ? 'big' : 'other', active: 1 }));
    const roster = Array.from({ length: 299 }, (_, n) => ({ student_id: `s${n}` }));
    expect(late_candidates(many, enrolled, 'big', roster).map((row) => row.id)).toEqual(['s299']);
  });
});

describe('rows by exam', () => {
  const rows = [
    { exam_id: 'e2', student_id: 's1' },
    { exam_id: 'e1', student_id: 's1' },
    { exam_id: 'e2', student_id: 's2' },
    { exam_id: 2, student_id: 's3' },
    { student_id: 's4' },
  ];
  const byExam = rows_by_exam(rows);
  it.each([
    ['keeps each exam\'s rows in the rows\' order', 'e2', ['s1', 's2']],
    ['gives an exam its own rows only', 'e1', ['s1']],
    ['matches the exam id as the text it is, not a number of the same digits', '2', []],
    ['has nothing for an exam without rows', 'e9', []],
  ])('%s', (_, examId, students) => {
    expect((byExam.get(examId) ?? []).map((row) => row.student_id)).toEqual(students);
  });
});
