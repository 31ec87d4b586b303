import { DEFAULT_FORMAT_CONTEXT, resolved_locale, type FormatContext } from './context';

/** A count or measure in the locale's standard number format. */
export function format_number(value: number | bigint, context: FormatContext = DEFAULT_FORMAT_CONTEXT): string {
  return new Intl.NumberFormat(resolved_locale(context)).format(value);
}
