import { DEFAULT_FORMAT_CONTEXT, resolved_locale, type FormatContext } from './context';
import { currency_digits } from './currencies';

/** Largest amount the system stores, in minor units (10^12). */
export const MAX_MINOR_UNITS = 1_000_000_000_000;

export const INVALID_AMOUNT_TEXT = 'Enter a valid amount.';
export const TOO_MANY_DECIMALS_TEXT = 'Too many decimal places for this currency.';

export type MinorUnitsResult =
  | { ok: true; value: number }
  | { ok: false; message: typeof INVALID_AMOUNT_TEXT | typeof TOO_MANY_DECIMALS_TEXT };

const TYPED_AMOUNT = /^([0-9]+)(?:\.([0-9]+))?$/;

/**
 * A typed amount as minor units of the currency: plain digits with an optional "." and
 * fraction, whatever the locale; no sign, no grouping. Worked out in BigInt so that a long
 * run of digits is refused rather than rounded into range.
 */
export function to_minor_units(text: string, currency: string): MinorUnitsResult {
  const digits = currency_digits(currency);
  if (digits === undefined) return { ok: false, message: INVALID_AMOUNT_TEXT };
  const match = TYPED_AMOUNT.exec(text.trim());
  if (match === null) return { ok: false, message: INVALID_AMOUNT_TEXT };
  const fraction = match[2] ?? '';
  if (fraction.length > digits) return { ok: false, message: TOO_MANY_DECIMALS_TEXT };
  const value = BigInt(match[1]) * 10n ** BigInt(digits) + BigInt(fraction.padEnd(digits, '0') || '0');
  if (value > BigInt(MAX_MINOR_UNITS)) return { ok: false, message: INVALID_AMOUNT_TEXT };
  return { ok: true, value: Number(value) };
}

/**
 * Adds amounts exactly, however many there are; the result may pass 2^53. Amounts are whole
 * minor units: a fractional or non-finite one is a fault of the caller and is refused.
 */
export function sum_minor_units(amounts: Iterable<number | bigint>): bigint {
  let total = 0n;
  for (const amount of amounts) {
    if (typeof amount === 'number' && !Number.isSafeInteger(amount)) {
      throw new RangeError(`Not a whole number of minor units: ${amount}`);
    }
    total += BigInt(amount);
  }
  return total;
}

/** The platform's own fraction digits for a well-formed code outside the table, if any. */
function platform_digits(currency: string): number | undefined {
  try {
    return new Intl.NumberFormat('en', { style: 'currency', currency }).resolvedOptions().maximumFractionDigits;
  } catch {
    return undefined;
  }
}

function exact_decimal(amount: bigint, digits: number): string {
  const negative = amount < 0n;
  const magnitude = (negative ? -amount : amount).toString().padStart(digits + 1, '0');
  const whole = magnitude.slice(0, magnitude.length - digits);
  const text = digits === 0 ? whole : `${whole}.${magnitude.slice(-digits)}`;
  return negative ? `-${text}` : text;
}

function as_bigint(amount: number | bigint): bigint | undefined {
  if (typeof amount === 'bigint') return amount;
  return Number.isSafeInteger(amount) ? BigInt(amount) : undefined;
}

/**
 * Minor units as plain decimal text for pre-filling an amount field: exactly the currency's
 * digits after a "." (12345 LKR → "123.45", 500 JPY → "500", 1234 KWD → "1.234").
 */
export function minor_units_to_text(amount: number | bigint, currency: string): string {
  const whole = as_bigint(amount);
  const digits = currency_digits(currency) ?? platform_digits(currency);
  if (whole === undefined || digits === undefined) return String(amount);
  return exact_decimal(whole, digits);
}

/**
 * An amount in minor units shown in the currency style of the locale. The value handed to the
 * formatter is an exact decimal text, so large sums are not rounded on the way; how many
 * fraction digits are shown is the formatter's own choice for that currency.
 */
export function format_money(
  amount: number | bigint,
  currency: string,
  context: FormatContext = DEFAULT_FORMAT_CONTEXT,
): string {
  const locale = resolved_locale(context);
  const whole = as_bigint(amount);
  const digits = currency_digits(currency) ?? platform_digits(currency);
  if (whole === undefined || digits === undefined) {
    // Not money the system could have stored; show the figure rather than fail the screen.
    const figure = new Intl.NumberFormat(locale).format(amount);
    return currency === '' ? figure : `${figure} ${currency}`;
  }
  const decimal = exact_decimal(whole, digits) as Intl.StringNumericLiteral;
  return new Intl.NumberFormat(locale, { style: 'currency', currency }).format(decimal);
}

/** Whether the platform's currency formatting accepts a code. */
export function is_supported_currency_format(currency: string): boolean {
  try {
    new Intl.NumberFormat('en', { style: 'currency', currency });
    return true;
  } catch {
    return false;
  }
}

/** Suggestions for the institute's currency field: every code the platform can format. */
export function currency_suggestions(): string[] {
  try {
    return Intl.supportedValuesOf('currency');
  } catch {
    return [];
  }
}
