import { describe, expect, it } from 'vitest';
import {
  calling_code,
  guess_region,
  normalize_phone,
  phone_field_start,
  region_from_text,
  region_options,
  zone_regions,
} from './phone';

describe('normalize_phone', () => {
  it.each([
    ['0771234567', 'LK', '+94771234567'],
    ['077 123 4567', 'LK', '+94771234567'],
    ['+94 77 123 4567', 'LK', '+94771234567'],
    ['0112 345 678', 'LK', '+94112345678'],
    ['(201) 555-0123', 'US', '+12015550123'],
    ['020 7946 0958', 'GB', '+442079460958'],
    ['03-1234-5678', 'JP', '+81312345678'],
    ['030 12345678', 'DE', '+493012345678'],
    ['98765 43210', 'IN', '+919876543210'],
    ['   ', 'LK', ''],
    ['', '', ''],
  ])('accepts %j in %s as %j', (text, region, value) => {
    expect(normalize_phone(text, region)).toBe(value);
  });

  it.each([
    ['12345', 'LK'],
    ['0771234567', ''],
    ['0771234567', 'lk'],
    ['0771234567', 'ZZ'],
    // A Sri Lankan number typed while India is chosen belongs to another region.
    ['+94771234567', 'IN'],
    ['+1 201 555 0123', 'GB'],
    ['555-0123', 'US'],
    ['call 0771234567', 'LK'],
    ['0771234567 home', 'LK'],
    ['077123456789012', 'LK'],
  ])('refuses %j in %j', (text, region) => {
    expect(normalize_phone(text, region)).toBeUndefined();
  });
});

describe('region_from_text', () => {
  it.each([
    [' lk ', 'LK'],
    ['sri lanka', 'LK'],
    ['SRI LANKA', 'LK'],
    ['United States', 'US'],
    // The platform says "Côte d’Ivoire"; the zone data's name is found as well.
    ['Ivory Coast', 'CI'],
    ['Narnia', undefined],
    ['', undefined],
    [null, undefined],
  ])('reads %j as %j', (text, region) => {
    expect(region_from_text(text)).toBe(region);
  });
});

describe('guess_region', () => {
  it.each([
    ['Asia/Colombo', '', 'en-US', 'LK'],
    ['Asia/Calcutta', '', 'en-US', 'IN'],
    ['Asia/Kolkata', '', undefined, 'IN'],
    // A zone several regions use: the country text, then the language's region decides.
    ['Europe/Zurich', 'Germany', 'fr-CH', 'DE'],
    ['Europe/Zurich', 'de', 'en-US', 'DE'],
    ['Europe/Zurich', '', 'de-CH', 'CH'],
    ['Europe/Zurich', 'Sri Lanka', 'fr-FR', undefined],
    ['Europe/Zurich', '', undefined, undefined],
    ['Europe/Zurich', '', 'not a tag!', undefined],
    // No known region for the zone: any region named is taken.
    ['UTC', 'LK', 'en-US', 'LK'],
    ['Mars/Olympus', '', 'en-GB', 'GB'],
  ])('zone %s, country %j, language %j gives %j', (zone, country, language, region) => {
    expect(guess_region(zone, country, language)).toBe(region);
  });

  it('follows an alias that lists no region of its own', () => {
    expect(zone_regions('Asia/Colombo')).toEqual(['LK']);
    expect(zone_regions('Etc/UTC')).toEqual([]);
    expect(zone_regions('Mars/Olympus')).toEqual([]);
  });
});

describe('phone_field_start', () => {
  const guess = { zone: 'Asia/Colombo', instituteCountry: '', languageTag: 'en-US' };

  it('shows a stored number in its national form with its stored region', () => {
    expect(phone_field_start('+94771234567', 'LK', guess)).toEqual({ display: '077 123 4567', region: 'LK' });
    expect(phone_field_start('+94771234567', '', guess)).toEqual({ display: '077 123 4567', region: 'LK' });
    expect(phone_field_start('+12015550123', null, guess)).toEqual({ display: '(201) 555-0123', region: 'US' });
  });

  it('keeps text it cannot read and guesses the region', () => {
    expect(phone_field_start('', undefined, guess)).toEqual({ display: '', region: 'LK' });
    expect(phone_field_start('ask at desk', 'XX', guess)).toEqual({ display: 'ask at desk', region: 'LK' });
    expect(phone_field_start('', '', { zone: 'Europe/Zurich', instituteCountry: 'LI', languageTag: 'en' })).toEqual({
      display: '',
      region: 'LI',
    });
    expect(phone_field_start('', '', { zone: 'Europe/Zurich', instituteCountry: '', languageTag: 'en' })).toEqual({
      display: '',
      region: '',
    });
  });
});

describe('region options', () => {
  it('lists every phone region once with its calling code, sorted by name', () => {
    const options = region_options('en');
    expect(new Set(options.map((o) => o.code)).size).toBe(options.length);
    expect(options.length).toBeGreaterThan(200);
    expect(options.find((o) => o.code === 'LK')).toEqual({ code: 'LK', name: 'Sri Lanka', callingCode: '94' });
    const names = options.map((o) => o.name);
    expect([...names].sort(new Intl.Collator('en').compare)).toEqual(names);
    expect(region_options('si').find((o) => o.code === 'LK')?.name).toBe('ශ්‍රී ලංකාව');
    expect(region_options('not a tag!').find((o) => o.code === 'LK')?.name).toBe('Sri Lanka');
    expect(calling_code('IN')).toBe('91');
    expect(calling_code('')).toBe('');
  });
});
