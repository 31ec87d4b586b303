import { describe, expect, it } from 'vitest';
import { assignable_classes, proof_name, qualifications_of, teacher_missing_optional, teacher_save_input } from './teacherLogic';

const TEACHER = {
  id: 't1',
  subject_ids: ['maths'],
  qualifications: [
    { id: 'q1', title: 'BSc', institution: 'Colombo', completion_year: 2010, notes: '', proof_id: 'p1', proof_name: 'degree.pdf' },
    { id: 'q2', title: 'MSc', institution: '', completion_year: null, notes: 'n', proof_id: null, proof_name: null },
    { id: 'q3', title: 'PGCE', institution: '', completion_year: null, notes: '', proof_id: 'p3', proof_name: null },
  ],
};

describe('qualification rows', () => {
  it('load stored qualifications with their proof ids and no new proof', () => {
    const rows = qualifications_of(TEACHER);
    expect(rows[0]).toEqual({ title: 'BSc', institution: 'Colombo', year: 2010, notes: '', proofId: 'p1' });
    expect(rows[1]).toEqual({ title: 'MSc', institution: '', year: null, notes: 'n', proofId: null });
    expect(rows.every((row) => !('proof' in row))).toBe(true);
    expect(qualifications_of(null)).toEqual([]);
  });

  it('name a stored proof when its file name is known', () => {
    expect(proof_name(TEACHER, 'p1')).toBe('degree.pdf');
    expect(proof_name(TEACHER, 'p3')).toBeNull();
    expect(proof_name(TEACHER, null)).toBeNull();
  });

  it('go into the save input with exactly the proof keys they hold', () => {
    const rows = qualifications_of(TEACHER);
    rows[1] = { ...rows[1], proof: { name: 'new.pdf', data: 'JVBE' }, proofId: null };
    rows[2] = { ...rows[2], proof: null, proofId: null };
    const input = teacher_save_input({ name: 'T', email: 'e@x.lk', phone: '+94771234567', phoneCountry: 'LK' }, undefined, rows, ['maths'], 't1');
    expect(input.qualifications).toEqual([
      { title: 'BSc', institution: 'Colombo', year: 2010, notes: '', proofId: 'p1' },
      { title: 'MSc', institution: '', year: null, notes: 'n', proof: { name: 'new.pdf', data: 'JVBE' }, proofId: null },
      { title: 'PGCE', institution: '', year: null, notes: '', proof: null, proofId: null },
    ]);
    expect('photo' in input).toBe(false);
    expect(input).toMatchObject({ id: 't1', subjectIds: ['maths'] });
  });
});

describe('teacher form', () => {
  it('lists the missing optional details in order', () => {
    expect(teacher_missing_optional(undefined, null, [], [])).toEqual(['Profile photo', 'Subjects', 'Qualifications']);
    expect(teacher_missing_optional(undefined, 'photo', ['s'], qualifications_of(TEACHER))).toEqual([]);
  });

  it('offers for assignment only classes of a stored subject taught by someone else or nobody', () => {
    const classes = [
      { id: 'c1', subject_id: 'maths', instructor_id: 't1' },
      { id: 'c2', subject_id: 'maths', instructor_id: 't2' },
      { id: 'c3', subject_id: 'maths', instructor_id: null },
      { id: 'c4', subject_id: 'art', instructor_id: null },
    ];
    expect(assignable_classes(classes, TEACHER).map((c) => c.id)).toEqual(['c2', 'c3']);
    expect(assignable_classes(classes, { id: 't9', subject_ids: [] })).toEqual([]);
  });
});
