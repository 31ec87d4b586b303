import { describe, expect, it } from 'vitest';
import { google_finish_input } from './GoogleForms';
import { unlock_failure_text } from './LockPanel';
import { pin_digits } from './SecurityPinPanel';

describe('PIN entry', () => {
  it.each([
    ['12ab34', '1234'],
    ['12-34-56', '123456'],
    ['1234567', '123456'],
    ['٣', ''],
    ['', ''],
  ])('%j keeps %j', (typed, kept) => {
    expect(pin_digits(typed)).toBe(kept);
  });

  it.each([
    ['PIN_COOLDOWN: Too many attempts. Wait five minutes before retrying.', 'Too many PIN attempts. Try again in five minutes.'],
    ['INVALID_PIN: The attendance PIN is incorrect.', 'Incorrect PIN. Please try again.'],
    [new Error('INVALID_PIN: The attendance PIN is incorrect.'), 'Incorrect PIN. Please try again.'],
    ['WORKSPACE_LOCKED: Unlock the workspace to continue.', null],
    ['PIN settings are invalid.', null],
  ])('an unlock refusal %j reads %j', (failure, shown) => {
    expect(unlock_failure_text(failure)).toBe(shown);
  });
});

describe('Google finish input', () => {
  const form = {
    name: 'Ravi',
    instituteName: 'Ravi Academy',
    phone: '+94771234567',
    phoneCountry: 'LK',
    country: 'LK',
    businessType: 'Education institute',
    address: '',
    password: 'offline pass 1',
    confirmPassword: 'offline pass 1',
  };

  it('sends only the fields each form has', () => {
    expect(google_finish_input('setup', form)).toEqual({
      name: 'Ravi',
      instituteName: 'Ravi Academy',
      phone: '+94771234567',
      password: 'offline pass 1',
      confirmPassword: 'offline pass 1',
    });
    expect(google_finish_input('link', { password: 'local pass 1' })).toEqual({ password: 'local pass 1' });
    expect(google_finish_input('recover', { password: 'a', confirmPassword: 'b' })).toEqual({ password: 'a', confirmPassword: 'b' });
  });
});
