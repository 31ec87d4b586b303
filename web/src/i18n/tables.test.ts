import { describe, expect, it } from 'vitest';
import { TEXT_AREAS, TEXT_KEYS, UPDATES_NOT_CONFIGURED_TEXT } from './en';
import { si } from './si';
import { ta } from './ta';
import { make_translate, placeholders_of, translate_in } from './translate';

const TABLES = { si, ta } as const;

describe('translation tables', () => {
  it('list 632 distinct English keys besides those of the screen areas, and no key twice', () => {
    const screenAreas = new Set(['accessScreens', 'peopleScreens', 'teachingScreens', 'attendanceScreens', 'feeScreens', 'receiptScreens', 'examScreens', 'workspaceScreens']);
    const fixed = Object.entries(TEXT_AREAS).filter(([area]) => !screenAreas.has(area)).flatMap(([, keys]) => keys);
    expect(fixed).toHaveLength(632);
    expect(new Set(TEXT_KEYS).size).toBe(TEXT_KEYS.length);
    expect(TEXT_AREAS.updatesAndAttendance).toContain(UPDATES_NOT_CONFIGURED_TEXT);
  });

  it.each(Object.entries(TABLES))('%s holds exactly the keys, each with a wording and the same placeholders', (_lang, table) => {
    const keys = new Set<string>(TEXT_KEYS);
    const missing = TEXT_KEYS.filter((key) => !Object.hasOwn(table, key) || table[key].trim() === '');
    const extra = Object.keys(table).filter((key) => !keys.has(key));
    const placeholderMismatch = TEXT_KEYS.filter(
      (key) => Object.hasOwn(table, key) && placeholders_of(table[key]).join() !== placeholders_of(key).join(),
    );
    expect({ missing, extra, placeholderMismatch }).toEqual({ missing: [], extra: [], placeholderMismatch: [] });
  });

  it.each([
    ['Students', 'සිසුන්', 'மாணவர்கள்'],
    ['Attendance', 'පැමිණීම', 'வருகைப் பதிவு'],
    ['Cancel', 'අවලංගු කරන්න', 'ரத்து செய்யவும்'],
    ['Backup saved to {path}', 'උපස්ථය {path} වෙත සුරකින ලදී', 'காப்புப்பிரதி {path} இல் சேமிக்கப்பட்டது'],
    ['Update available: {version}', 'යාවත්කාලීනයක් ඇත: {version}', 'புதுப்பிப்பு உள்ளது: {version}'],
    ['Welcome back, {name}', 'නැවත සාදරයෙන් පිළිගනිමු, {name}', 'மீண்டும் வருக, {name}'],
    ['Card not found.', 'කාඩ්පත හමු නොවීය.', 'அட்டை கிடைக்கவில்லை.'],
    ['Too many decimal places for this currency.', 'මෙම මුදල් ඒකකයට දශම ස්ථාන වැඩියි.', 'இந்த நாணயத்திற்கு தசம இடங்கள் அதிகம்.'],
    ['English is used when a translation is unavailable.', 'පරිවර්තනයක් නොමැති විට ඉංග්\u200dරීසි භාවිත වේ.', 'மொழிபெயர்ப்பு இல்லாதபோது ஆங்கிலம் பயன்படுத்தப்படும்.'],
    ['Monthly fee', 'මාසික ගාස්තුව', 'மாதக் கட்டணம்'],
    ['Phone', 'දුරකථනය', 'தொலைபேசி'],
    ['Next', 'ඊළඟ', 'அடுத்து'],
    ['Previous', 'පෙර', 'முந்தைய'],
    ['Institute name', 'ආයතනයේ නම', 'நிறுவனத்தின் பெயர்'],
    ['Teal', 'හරිත නිල්', 'நீலப்பச்சை'],
    ['Enter a valid email address.', 'වලංගු ඊමේල් ලිපිනයක් ඇතුළත් කරන්න.', 'சரியான மின்னஞ்சல் முகவரியை உள்ளிடவும்.'],
  ])('word %j as the institute wrote it', (key, sinhala, tamil) => {
    expect([si[key], ta[key]]).toEqual([sinhala, tamil]);
  });

  it('keeps the zero-width joiner of every Sinhala conjunct', () => {
    // Without the joiner "්ර" and "්ය" show a bare virama instead of the rakaransaya or
    // yansaya; only after ර itself is the virama meant to stay visible.
    const broken = Object.values(si).filter((text) => /[^\u0dbb]\u0dca[\u0dbb\u0dba]/u.test(text));
    expect(broken).toEqual([]);
    expect(Object.values(si).filter((text) => text.includes('\u200d')).length).toBeGreaterThan(50);
  });
});

describe('translate', () => {
  it('looks keys up exactly', () => {
    const tamil = make_translate('ta');
    expect(tamil('Keyboard shortcuts')).toBe(ta['Keyboard shortcuts']);
    expect(tamil('Keyboard Shortcuts')).toBe(ta['Keyboard Shortcuts']);
    expect(tamil('Card not found')).toBe('Card not found');
    expect(tamil('Card  not found.')).toBe('Card  not found.');
    expect(tamil('Some text no screen knows')).toBe('Some text no screen knows');
  });

  it('shows English for English, for codes without a table and for object-prototype names', () => {
    expect(translate_in('en', 'Students')).toBe('Students');
    expect(translate_in('fr', 'Students')).toBe('Students');
    expect(translate_in('', 'Students')).toBe('Students');
    for (const key of ['constructor', 'toString', '__proto__', 'hasOwnProperty']) {
      expect(translate_in('si', key)).toBe(key);
    }
    expect(translate_in('constructor', 'Students')).toBe('Students');
  });

  it('words the exam audit reasons that are operation names in English too', () => {
    expect(translate_in('en', 'addExamStudent')).toBe('Student added to the roster');
    expect(translate_in('en', 'publishExam')).toBe('Results published');
    expect(translate_in('en', 'archiveExam')).toBe('Exam archived');
    expect(translate_in('fr', 'publishExam')).toBe('Results published');
    expect(translate_in('ta', 'publishExam')).toBe(ta['publishExam']);
    expect(translate_in('en', 'Marks entry')).toBe('Marks entry');
  });

  it('fills placeholders where each language puts them', () => {
    const path = 'C:\\Backups\\institute-backup.sqlite';
    expect(translate_in('si', 'Backup saved to {path}', { path })).toBe(`උපස්ථය ${path} වෙත සුරකින ලදී`);
    expect(translate_in('en', 'Backup saved to {path}', { path })).toBe(`Backup saved to ${path}`);
    expect(translate_in('ta', 'Update available: {version}', { version: '1.4.0' })).toBe('புதுப்பிப்பு உள்ளது: 1.4.0');
  });

  it('writes 0 as 0 and a missing or null value as nothing', () => {
    expect(translate_in('en', 'Welcome back, {name}', { name: 0 })).toBe('Welcome back, 0');
    expect(translate_in('en', 'Welcome back, {name}', { name: null })).toBe('Welcome back, ');
    expect(translate_in('en', 'Welcome back, {name}', {})).toBe('Welcome back, ');
    expect(translate_in('en', 'Welcome back, {name}')).toBe('Welcome back, ');
    // A value is put in as it is, never read again for placeholders.
    expect(translate_in('en', 'Welcome back, {name}', { name: '{name}' })).toBe('Welcome back, {name}');
    expect(translate_in('en', 'Welcome back, {name}', { toString: 'x' })).toBe('Welcome back, ');
  });
});
