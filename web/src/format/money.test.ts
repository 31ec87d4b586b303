import { describe, expect, it } from 'vitest';
import { DEFAULT_FORMAT_CONTEXT, type FormatContext } from './context';
import { CURRENCY_CODES, currency_digits } from './currencies';
import {
  INVALID_AMOUNT_TEXT,
  TOO_MANY_DECIMALS_TEXT,
  format_money,
  minor_units_to_text,
  sum_minor_units,
  to_minor_units,
} from './money';
import { default_currency } from './phone';

const enUS: FormatContext = { ...DEFAULT_FORMAT_CONTEXT, locale: 'en-US' };

// The platform puts a no-break space between code and figure.
function money(amount: number | bigint, currency: string, context: FormatContext = enUS): string {
  return format_money(amount, currency, context).replace(/\u00a0/g, ' ');
}

describe('currency digits table', () => {
  it('is the shared 162-code table with its 0-, 2- and 3-digit currencies', () => {
    expect(CURRENCY_CODES).toHaveLength(162);
    const counts = [0, 2, 3].map((digits) => CURRENCY_CODES.filter((c) => currency_digits(c) === digits).length);
    expect(counts).toEqual([33, 123, 6]);
    expect(currency_digits('lkr')).toBeUndefined();
    expect(currency_digits('toString')).toBeUndefined();
  });
});

describe('format_money', () => {
  it.each([
    [1000, 'KWD', 'KWD 1.000'],
    [1000, 'JPY', '¥1,000'],
    [123456, 'LKR', 'LKR 1,234.56'],
    [0, 'LKR', 'LKR 0.00'],
    [1_000_000_000_000, 'LKR', 'LKR 10,000,000,000.00'],
  ])('shows %i minor units of %s as %s', (amount, currency, shown) => {
    expect(money(amount, currency)).toBe(shown);
  });

  it('divides HUF by its table digits and leaves the fraction digits to the platform', () => {
    // Stored with 0 digits: 1000 minor units are one thousand forint. How many decimals are
    // drawn is the formatter's own choice for HUF (two on some engines, none on others).
    const platform = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'HUF' });
    expect(format_money(1000, 'HUF', enUS)).toBe(platform.format(1000));
    expect(format_money(1000, 'HUF', enUS)).toMatch(/1,000/);
  });

  it('formats sums beyond 2^53 exactly', () => {
    const total = sum_minor_units([2n ** 53n, 1n, 2]);
    expect(total).toBe(9007199254740995n);
    expect(money(total, 'LKR')).toBe('LKR 90,071,992,547,409.95');
  });

  it('uses the locale chosen through the language when set to system', () => {
    const tamil: FormatContext = { ...DEFAULT_FORMAT_CONTEXT, language: 'ta', locale: 'system' };
    expect(format_money(12345678, 'LKR', tamil)).toContain('1,23,456.78');
  });

  it('never throws for a bad locale or a currency outside the table', () => {
    expect(format_money(100, 'LKR', { ...enUS, locale: 'not a locale!' })).toContain('1.00');
    expect(money(100, 'XYZ')).toBe('XYZ 1.00');
    expect(format_money(100, 'bad!', enUS)).toBe('100 bad!');
  });
});

describe('to_minor_units', () => {
  it.each([
    ['12.5', 'LKR', 1250],
    ['12.345', 'KWD', 12345],
    ['0', 'LKR', 0],
    [' 42 ', 'LKR', 4200],
    ['10000000000', 'LKR', 1_000_000_000_000],
    ['1000000000000', 'JPY', 1_000_000_000_000],
    ['007.10', 'LKR', 710],
  ])('reads %j in %s as %i', (text, currency, value) => {
    expect(to_minor_units(text, currency)).toEqual({ ok: true, value });
  });

  it.each([
    ['12.345', 'LKR', TOO_MANY_DECIMALS_TEXT],
    ['5.0', 'JPY', TOO_MANY_DECIMALS_TEXT],
    ['1.2345', 'KWD', TOO_MANY_DECIMALS_TEXT],
    ['10000000000.01', 'LKR', INVALID_AMOUNT_TEXT],
    ['1000000000001', 'JPY', INVALID_AMOUNT_TEXT],
    ['99999999999999999999999', 'LKR', INVALID_AMOUNT_TEXT],
    ['1,000', 'LKR', INVALID_AMOUNT_TEXT],
    ['-5', 'LKR', INVALID_AMOUNT_TEXT],
    ['.5', 'LKR', INVALID_AMOUNT_TEXT],
    ['5.', 'LKR', INVALID_AMOUNT_TEXT],
    ['1e3', 'LKR', INVALID_AMOUNT_TEXT],
    ['١٢', 'LKR', INVALID_AMOUNT_TEXT],
    ['', 'LKR', INVALID_AMOUNT_TEXT],
    ['12', 'XYZ', INVALID_AMOUNT_TEXT],
    ['12', '', INVALID_AMOUNT_TEXT],
  ])('refuses %j in %j', (text, currency, message) => {
    expect(to_minor_units(text, currency)).toEqual({ ok: false, message });
  });
});

describe('minor_units_to_text', () => {
  it.each([
    [12345, 'LKR', '123.45'],
    [0, 'LKR', '0.00'],
    [5, 'LKR', '0.05'],
    [500, 'JPY', '500'],
    [1234, 'KWD', '1.234'],
    [1_000_000_000_000, 'LKR', '10000000000.00'],
  ])('writes %i %s as %s', (amount, currency, text) => {
    expect(minor_units_to_text(amount, currency)).toBe(text);
  });

  it('round-trips through to_minor_units for every table currency', () => {
    for (const currency of CURRENCY_CODES) {
      const text = minor_units_to_text(987654321, currency);
      expect(to_minor_units(text, currency)).toEqual({ ok: true, value: 987654321 });
    }
  });
});

describe('sum_minor_units', () => {
  it('refuses amounts that are not whole minor units', () => {
    expect(() => sum_minor_units([1.5])).toThrow(RangeError);
    expect(() => sum_minor_units([Number.NaN])).toThrow(RangeError);
  });
});

describe('default_currency', () => {
  it.each([
    ['Sri Lanka', 'UTC', 'en-US', 'LKR'],
    [' lk ', 'Europe/Paris', 'fr-FR', 'LKR'],
    ['VE', 'UTC', 'en-US', ''],
    ['', 'Asia/Colombo', 'en-US', 'LKR'],
    ['', 'Asia/Tokyo', 'ja-JP', 'JPY'],
    ['', 'Europe/Zurich', 'de-CH', 'CHF'],
    ['', 'Europe/Zurich', 'de-DE', 'EUR'],
    ['', 'Europe/Zurich', 'fr-FR', ''],
    // No zone region the phone data knows: the language's region decides.
    ['', 'Antarctica/Troll', 'en-US', 'USD'],
    ['', 'Mars/Olympus', 'en-US', 'USD'],
  ])('country %j, zone %s, language %s gives %j', (country, zone, language, currency) => {
    expect(default_currency(country, zone, language)).toBe(currency);
  });
});
