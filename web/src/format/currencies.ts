// The minor-unit digits of every currency the institute may bill in. The native side checks
// amounts against the very same file, so it is read from the repository's data folder and
// never copied.
import table from '../../../data/currencies.json';

const DIGITS: Readonly<Record<string, number>> = table;

/** Every currency code of the digits table, in alphabetical order. */
export const CURRENCY_CODES: readonly string[] = Object.keys(DIGITS).sort();

/** The minor-unit digits of a table currency (codes compare exactly), or undefined. */
export function currency_digits(code: string): number | undefined {
  return Object.hasOwn(DIGITS, code) ? DIGITS[code] : undefined;
}

export function is_table_currency(code: string): boolean {
  return Object.hasOwn(DIGITS, code);
}
