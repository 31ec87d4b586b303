import { describe, expect, it } from 'vitest';
import { matching_students } from './StudentPicker';

describe('matching_students', () => {
  const names = ['asha perera', 'bima silva', 'chen wei', 'asha silva'];
  it.each([
    ['', null],
    ['   ', null],
    ['asha', [0, 3]],
    [' Silva ', [1, 3]],
    ['zzz', []],
  ])('"%s"', (search, expected) => {
    expect(matching_students(names, search)).toEqual(expected);
  });
});
