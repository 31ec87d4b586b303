// What the settings form sends and where a field that fails its check lives.
import type { InstituteSettings } from '../../page/types';
import { is_supported_currency_format } from '../../format';
import { default_currency } from '../../format/phone';
import { is_supported_zone } from '../../format/context';
import { check_number_locale } from '../../i18n';

export const SETTINGS_KEYS = [
  'instituteName',
  'businessType',
  'phone',
  'phoneCountry',
  'contactEmail',
  'website',
  'country',
  'region',
  'city',
  'postalCode',
  'address',
  'language',
  'numberLocale',
  'dateFormat',
  'currency',
  'timeZone',
  'accent',
] as const;

export type SettingsKey = (typeof SETTINGS_KEYS)[number];
export type SettingsValues = Record<SettingsKey, string>;

const LOCALE_FIELDS: ReadonlySet<string> = new Set(['language', 'numberLocale', 'dateFormat', 'currency', 'timeZone']);

/** The subsection that holds a field: language and formats, else identity. */
export function subsection_of_field(name: string): 'locale' | 'identity' {
  return LOCALE_FIELDS.has(name) ? 'locale' : 'identity';
}

/**
 * The values the form starts from: the stored settings, the business type's default, and on a
 * fresh installation (no currency stored) the currency guessed from country, zone and language.
 */
export function starting_values(settings: InstituteSettings, languageTag: string | undefined): SettingsValues {
  const values = {} as SettingsValues;
  for (const key of SETTINGS_KEYS) {
    const value = settings[key];
    values[key] = typeof value === 'string' ? value : '';
  }
  if (values.businessType === '') values.businessType = 'Education institute';
  if (settings.currencyIsDefault) {
    const zone = values.timeZone === '' || values.timeZone === 'system' ? 'system' : values.timeZone;
    const guess = default_currency(values.country, zone === 'system' ? new Intl.DateTimeFormat().resolvedOptions().timeZone : zone, languageTag);
    if (guess !== '') values.currency = guess;
  }
  return values;
}

/** The local format check: the number format ("default" not allowed), the zone and the currency. */
export function formats_usable(values: Pick<SettingsValues, 'numberLocale' | 'timeZone' | 'currency'>): boolean {
  return (
    check_number_locale(values.numberLocale, false) &&
    is_supported_zone(values.timeZone) &&
    values.currency !== '' &&
    is_supported_currency_format(values.currency)
  );
}
