import { describe, expect, it } from 'vitest';
import { make_translate } from '../i18n/translate';
import { error_text, failure_text, shown_text } from './errors';

const english = make_translate('en');

describe('error text', () => {
  it.each([
    ['VALIDATION: Invalid date.', 'Invalid date.'],
    ['Error: VALIDATION: Invalid date.', 'Invalid date.'],
    ['Error:VALIDATION:Invalid date.', 'Invalid date.'],
    ['PIN_COOLDOWN: Too many attempts. Wait five minutes before retrying.', 'Too many attempts. Wait five minutes before retrying.'],
    ['Unknown operation.', 'Unknown operation.'],
    // Only one code is dropped, and only upper-case words count as one.
    ['Sign in to continue.', 'Sign in to continue.'],
    ['Note: keep this', 'Note: keep this'],
    ['A: B: text', 'B: text'],
    ['HALL_CONFLICT: Hall clash: Maths on Monday', 'Hall clash: Maths on Monday'],
  ])('%j shows as %j', (failure, shown) => {
    expect(error_text(failure, english)).toBe(shown);
  });

  it('reads the message of an error object and ignores its name', () => {
    expect(error_text(new Error('NOT_FOUND: Record no longer exists.'), english)).toBe('Record no longer exists.');
    expect(error_text(new TypeError('x is not a function'), english)).toBe('x is not a function');
  });

  it('turns other rejected values into text', () => {
    expect(error_text(undefined, english)).toBe('undefined');
    expect(failure_text(42)).toBe('42');
  });

  it('translates what remains after the code and keeps unknown texts as they are', () => {
    const sinhala = make_translate('si');
    const key = 'Could not finish startup';
    expect(sinhala(key)).not.toBe(key);
    expect(error_text(`SOME_CODE: ${key}`, sinhala)).toBe(sinhala(key));
    expect(error_text('DATABASE: Some engine text.', sinhala)).toBe('Some engine text.');
  });

  it('keeps the code when the text is received as it is', () => {
    expect(failure_text('NOT_FOUND: Record no longer exists.')).toBe('NOT_FOUND: Record no longer exists.');
  });
});

describe('shown text', () => {
  const tamil = make_translate('ta');
  it.each([
    // A text with a row is translated, with or without a code in front.
    ['Incorrect email or password.', 'ta', make_translate('ta')('Incorrect email or password.')],
    ['VALIDATION: Enter and confirm a six-digit PIN.', 'ta', make_translate('ta')('Enter and confirm a six-digit PIN.')],
    ['VALIDATION: Enter and confirm a six-digit PIN.', 'en', 'Enter and confirm a six-digit PIN.'],
    // Without a row the text stays exactly as received, code included.
    ['VALIDATION: Phone is required.', 'ta', 'VALIDATION: Phone is required.'],
    ['Unknown operation.', 'si', 'Unknown operation.'],
  ])('%j in %s shows as %j', (failure, language, shown) => {
    expect(shown_text(failure, make_translate(language))).toBe(shown);
  });

  it('reads error objects as the other helpers do', () => {
    expect(shown_text(new Error('Incorrect email or password.'), tamil)).not.toBe('Incorrect email or password.');
  });
});
