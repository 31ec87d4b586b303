import { describe, expect, it } from 'vitest';
import type { InstituteSettings } from '../../page/types';
import { class_input, class_zone, missing_optional, starting_currency, starting_fee } from './classForm';
import type { TimetableRow } from './timetable';

const rows: TimetableRow[] = [
  { weekday: 1, startTime: '09:00', endTime: '10:00', hallId: 'h1' },
  { weekday: 3, startTime: '09:00', endTime: '10:00', hallId: null },
];
const base = { name: 'Maths A', subjectId: 's', instructorId: 't', description: '', feeAmount: '', feeCurrency: 'LKR' };

describe('class form input', () => {
  it.each([
    ['', 'LKR', null],
    ['  ', 'LKR', null],
    ['2500', 'LKR', 250000],
    ['2500.5', 'LKR', 250050],
    ['1.234', 'KWD', 1234],
    ['500', 'JPY', 500],
    ['10000000000', 'LKR', 1000000000000],
  ])('fee %j in %s sends %j', (feeAmount, feeCurrency, expected) => {
    expect(class_input({ ...base, feeAmount, feeCurrency }, { classType: 'physical', rows }, 'Asia/Colombo')?.feeMinor).toBe(
      expected,
    );
  });

  it.each([
    ['2500.555', 'LKR'],
    ['1.5', 'JPY'],
    ['-5', 'LKR'],
    ['1,000', 'LKR'],
    ['10000000000.01', 'LKR'],
    ['99999999999999999999', 'LKR'],
    ['25', ''],
  ])('fee %j in %j cannot be read', (feeAmount, feeCurrency) => {
    expect(class_input({ ...base, feeAmount, feeCurrency }, { classType: 'physical', rows }, 'Asia/Colombo')).toBeUndefined();
  });

  it('drops halls and keeps the link for an online class, and the link for a physical one', () => {
    const values = { ...base, meetingUrl: 'https://meet.example/x' };
    const online = class_input(values, { classType: 'online', rows }, 'Asia/Colombo');
    expect(online?.schedules).toEqual(rows.map((row) => ({ ...row, hallId: null })));
    expect(online?.meetingUrl).toBe('https://meet.example/x');
    const physical = class_input(values, { classType: 'physical', rows }, 'Asia/Colombo');
    expect(physical?.meetingUrl).toBe('');
    expect(class_input({ ...base, feeCurrency: '' }, { classType: 'physical', rows }, 'UTC')).not.toHaveProperty('feeCurrency');
  });

  it('lists the missing optional details in order', () => {
    expect(missing_optional({ ...base, meetingUrl: '' }, { classType: 'online', rows })).toEqual([
      'Monthly fee',
      'Description',
      'Meeting link',
    ]);
    expect(missing_optional(base, { classType: 'physical', rows })).toEqual(['Monthly fee', 'Description', 'Default hall']);
    expect(
      missing_optional({ ...base, feeAmount: '10', description: 'x' }, { classType: 'physical', rows: [rows[0]] }),
    ).toEqual([]);
  });

  it('starts the fee and currency from the class, then the institute, then the country', () => {
    const settings = { currency: 'USD', currencyIsDefault: false, country: 'LK', timeZone: 'Asia/Colombo' } as InstituteSettings;
    expect(starting_currency({ fee_currency: 'KWD' }, settings, 'en')).toBe('KWD');
    expect(starting_currency(null, settings, 'en')).toBe('USD');
    expect(starting_currency(null, { ...settings, currencyIsDefault: true }, 'en')).toBe('LKR');
    expect(starting_fee({ fee_minor: 1234, fee_currency: 'KWD' })).toBe('1.234');
    expect(starting_fee({ fee_minor: null, fee_currency: null })).toBe('');
  });
});

describe('class_zone', () => {
  const settings = { timeZone: 'Asia/Colombo' } as InstituteSettings;
  it.each([
    ['an edited class keeps its own zone', { time_zone: 'Etc/UTC' }, 'Etc/UTC'],
    ['an edited class keeps an older spelling', { time_zone: 'UTC' }, 'UTC'],
    ['a class without a zone takes the institute zone', { time_zone: '' }, 'Asia/Colombo'],
    ['a new class takes the institute zone', null, 'Asia/Colombo'],
  ])('%s', (_what, row, expected) => {
    expect(class_zone(row, settings)).toBe(expected);
  });
});
