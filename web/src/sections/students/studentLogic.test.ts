import { describe, expect, it } from 'vitest';
import { offered_classes, search_students, student_missing_optional, student_save_input } from './studentLogic';

const FILLED = {
  name: 'Ada',
  email: 'ada@example.lk',
  phone: '+94771234567',
  phoneCountry: 'LK',
  dateOfBirth: '2010-02-03',
  address: 'Kandy',
  guardianName: 'Grace',
  guardianPhone: '+94771234568',
  guardianPhoneCountry: 'LK',
};

describe('missing optional details of a student', () => {
  it('lists all eight for a new student with only a name', () => {
    expect(student_missing_optional({ name: 'Ada', email: ' ', phone: '' }, undefined, null, [], false)).toEqual([
      'Profile photo',
      'Email',
      'Phone',
      'Date of birth',
      'Address',
      'Guardian name',
      'Guardian phone',
      'Enrol in classes',
    ]);
  });

  it.each([
    ['a stored photo left alone', undefined, 'photo-1', [], true, []],
    ['a stored photo removed', null, 'photo-1', [], true, ['Profile photo']],
    ['a chosen photo and a chosen class', { name: 'a.png', data: 'QQ==' }, null, ['c1'], false, []],
    ['no class chosen and no active enrolment', undefined, 'photo-1', [], false, ['Enrol in classes']],
  ] as const)('%s', (_case, photo, stored, classIds, enrolled, expected) => {
    expect(student_missing_optional(FILLED, photo, stored, classIds, enrolled)).toEqual(expected);
  });
});

describe('student save input', () => {
  it('leaves the photo out while it is left alone and carries null once removed', () => {
    const kept = student_save_input(FILLED, ['c1'], undefined, 's1');
    expect('photo' in kept).toBe(false);
    expect(kept).toMatchObject({ id: 's1', classIds: ['c1'], guardianPhoneCountry: 'LK' });
    expect(student_save_input(FILLED, [], null)).toMatchObject({ photo: null, classIds: [] });
    expect('id' in student_save_input(FILLED, [], null)).toBe(false);
  });
});

describe('classes offered on the form', () => {
  const classes = [{ id: 'c1' }, { id: 'c2' }, { id: 'c3' }];
  const enrollments = [
    { student_id: 's1', class_id: 'c1', active: 1 },
    { student_id: 's1', class_id: 'c2', active: 0 },
    { student_id: 's2', class_id: 'c3', active: 1 },
  ];
  it('leave out the active enrolments of that student only', () => {
    expect(offered_classes(classes, enrollments, 's1').map((c) => c.id)).toEqual(['c2', 'c3']);
    expect(offered_classes(classes, enrollments, null).map((c) => c.id)).toEqual(['c1', 'c2', 'c3']);
  });
});

describe('student search', () => {
  const students = [
    { id: 'a1', name: 'Amal', card_code: '0A1B2B3D4E5F6A7B8B9D0E1F' },
    { id: 'b2', name: 'Bimal', card_code: 'FFFFFFFFFFFFFFFFFFFF4E5F' },
    { id: 'c3', name: 'Chamari', card_code: '000000000000000000000000' },
  ];
  it.each([
    ['  4E5F ', ['a1', 'b2']],
    ['4e5f', ['a1', 'b2']],
    ['', ['a1', 'b2', 'c3']],
    ['MAL', ['a1', 'b2']],
    ['c3', ['c3']],
    ['zzz', []],
  ])('%j finds %j', (search, ids) => {
    expect(search_students(students, search).map((s) => s.id)).toEqual(ids);
  });
  it('stops at fifty matches', () => {
    const many = Array.from({ length: 60 }, (_, n) => ({ id: `s${n}`, name: `Student ${n}`, card_code: '' }));
    expect(search_students(many, 'student')).toHaveLength(50);
  });
});
