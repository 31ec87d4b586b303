// Numbers, money and dates as the page shows and reads them. Phone numbers, region names and the
// currency guessed from a region come from ./phone, which loads with the screens that use it.
export {
  DEFAULT_FORMAT_CONTEXT,
  computer_zone,
  is_supported_zone,
  resolved_locale,
  type FormatContext,
} from './context';
export { CURRENCY_CODES, currency_digits, is_table_currency } from './currencies';
export { REGION_CURRENCY } from './regionCurrency';
export { format_number } from './numbers';
export {
  INVALID_AMOUNT_TEXT,
  MAX_MINOR_UNITS,
  TOO_MANY_DECIMALS_TEXT,
  currency_suggestions,
  format_money,
  is_supported_currency_format,
  minor_units_to_text,
  sum_minor_units,
  to_minor_units,
  type MinorUnitsResult,
} from './money';
export {
  EMPTY_MARK,
  format_date,
  format_date_time,
  format_short_time,
  institute_today,
  institute_zone,
  month_label,
  parse_calendar_date,
  parse_instant,
  time_zone_suggestions,
  today_in_zone,
  type DateStyle,
  type MonthLabelForm,
  type ZoneSettings,
} from './dates';
export { format_preview, type FormatPreviewInput } from './preview';
export { FormatProvider, useFormat, type BoundFormat } from './FormatProvider';
