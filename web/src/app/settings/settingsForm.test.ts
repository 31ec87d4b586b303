import { describe, expect, it } from 'vitest';
import type { InstituteSettings } from '../../page/types';
import { formats_usable, starting_values, subsection_of_field } from './settingsForm';
import { todays_classes } from '../../sections/overview/overviewLogic';

const stored: InstituteSettings = {
  instituteName: 'Quillstead',
  businessType: '',
  language: 'en',
  numberLocale: 'system',
  dateFormat: 'system',
  currency: 'LKR',
  timeZone: 'Asia/Kolkata',
  accent: 'violet',
  phone: '',
  phoneCountry: '',
  address: '',
  contactEmail: '',
  website: '',
  city: '',
  region: '',
  country: 'IN',
  postalCode: '',
  currencyIsDefault: true,
  installationId: 'x',
};

describe('settings form', () => {
  it('guesses the currency only while none is stored', () => {
    expect(starting_values(stored, 'en-IN').currency).toBe('INR');
    expect(starting_values({ ...stored, currencyIsDefault: false }, 'en-IN').currency).toBe('LKR');
    expect(starting_values(stored, 'en-IN').businessType).toBe('Education institute');
  });

  it('sends a bad format field to language and formats, anything else to identity', () => {
    expect(['timeZone', 'currency', 'numberLocale', 'language', 'dateFormat'].map(subsection_of_field)).toEqual(Array(5).fill('locale'));
    expect(['website', 'instituteName', ''].map(subsection_of_field)).toEqual(['identity', 'identity', 'identity']);
  });

  it.each([
    [{ numberLocale: 'en-LK', timeZone: 'Asia/Colombo', currency: 'LKR' }, true],
    [{ numberLocale: 'system', timeZone: 'system', currency: 'USD' }, true],
    [{ numberLocale: 'default', timeZone: 'system', currency: 'USD' }, false],
    [{ numberLocale: 'en-LK', timeZone: 'Mars/Olympus', currency: 'LKR' }, false],
    [{ numberLocale: 'en-LK', timeZone: 'Asia/Colombo', currency: 'L1' }, false],
  ])('formats %o usable: %s', (values, usable) => {
    expect(formats_usable(values)).toBe(usable);
  });
});

describe('today’s classes', () => {
  // Monday 20:00 UTC: Monday in New York, Tuesday in Auckland.
  const now = new Date('2026-06-01T20:00:00Z');
  const classes = [
    { id: 'a', name: 'A', time_zone: 'Pacific/Auckland', instructor_name: '', subject_name: 'Maths', schedules: [{ weekday: 2, startTime: '09:00', endTime: '10:00' }] },
    { id: 'b', name: 'B', time_zone: 'America/New_York', instructor_name: 'Tara', schedules: [{ weekday: 1, startTime: '09:00', endTime: '10:00' }] },
    { id: 'c', name: 'C', time_zone: 'America/New_York', schedules: [{ weekday: 1, startTime: '08:30', endTime: '08:50' }] },
    { id: 'd', name: 'D', time_zone: 'Pacific/Auckland', schedules: [{ weekday: 1, startTime: '07:00', endTime: '08:00' }] },
  ];
  const enrollments = [
    { class_id: 'a', active: 1 },
    { class_id: 'a', active: 0 },
    { class_id: 'b', active: 1 },
  ];

  it('uses each class’s own weekday, sorts by start and keeps list order on a tie', () => {
    const rows = todays_classes(classes, enrollments, now);
    expect(rows.map((row) => [row.name, row.teacher, row.enrolled])).toEqual([
      ['C', '', 0],
      ['A', 'Maths', 1],
      ['B', 'Tara', 1],
    ]);
  });
});
