import {
  getCountries,
  getCountryCallingCode,
  isSupportedCountry,
  parsePhoneNumberFromString,
  type CountryCode,
} from 'libphonenumber-js/max';
import { getAllCountries, getTimezone } from 'countries-and-timezones';
import { currency_digits } from './currencies';
import { REGION_CURRENCY } from './regionCurrency';

// The phone-number and time-zone data behind this module are a quarter of the page's script, so
// it is not part of the format index: the screens that need it import it themselves and it loads
// with the first of them, never at start-up.

/** Shown while a touched phone field holds something that is not a valid number. */
export const INVALID_PHONE_TEXT = 'Choose a country and enter a valid phone number.';

/** Whether the phone-number data knows a region code (upper case). */
export function is_phone_region(code: string): code is CountryCode {
  return code !== '' && isSupportedCountry(code);
}

/** Every region of the phone-number data. */
export function phone_regions(): CountryCode[] {
  return getCountries();
}

/** A region's calling code without the "+", or the empty text for an unknown region. */
export function calling_code(region: string): string {
  return is_phone_region(region) ? getCountryCallingCode(region) : '';
}

export interface RegionOption {
  code: CountryCode;
  name: string;
  callingCode: string;
}

function region_naming(language: string): { names: Intl.DisplayNames; collator: Intl.Collator } {
  // A malformed language tag falls back to English names rather than failing the screen.
  try {
    return {
      names: new Intl.DisplayNames([language, 'en'], { type: 'region', fallback: 'code' }),
      collator: new Intl.Collator([language, 'en']),
    };
  } catch {
    return { names: new Intl.DisplayNames(['en'], { type: 'region', fallback: 'code' }), collator: new Intl.Collator('en') };
  }
}

/** The regions of the phone-number data with their names in a language, sorted by name. */
export function region_options(language: string): RegionOption[] {
  const { names, collator } = region_naming(language);
  return phone_regions()
    .map((code) => ({ code, name: names.of(code) ?? code, callingCode: getCountryCallingCode(code) }))
    .sort((a, b) => collator.compare(a.name, b.name));
}

/**
 * The value of a touched phone field: E.164 text, the empty text for no number, or undefined
 * when the text is not a valid number of the chosen region. The whole text must be the number;
 * nothing is picked out of surrounding words.
 */
export function normalize_phone(text: string, region: string): string | undefined {
  const typed = text.trim();
  if (typed === '') return '';
  if (!is_phone_region(region)) return undefined;
  const number = parsePhoneNumberFromString(typed, { defaultCountry: region, extract: false });
  if (number === undefined || !number.isValid()) return undefined;
  if (number.country !== undefined && number.country !== region) return undefined;
  return number.number;
}

function english_region_names(): ReadonlyMap<string, string> {
  const map = new Map<string, string>();
  for (const option of region_options('en')) {
    if (option.name !== option.code) map.set(option.name.toUpperCase(), option.code);
  }
  return map;
}

function zone_data_region_names(): ReadonlyMap<string, string> {
  const map = new Map<string, string>();
  for (const country of Object.values(getAllCountries())) map.set(country.name.toUpperCase(), country.id);
  return map;
}

// Region names, upper-cased, as the platform writes them in English and as the time-zone data
// writes them ("Ivory Coast" beside "Côte d’Ivoire"). Built on first use, not at start-up: the
// platform's region names cost tens of milliseconds to construct.
let english_names: ReadonlyMap<string, string> | undefined;
let zone_data_names: ReadonlyMap<string, string> | undefined;

/**
 * The region a free country text names: a region code of the phone data ("lk"), else an
 * English region name ("sri lanka"), else a region name of the time-zone data; case is ignored.
 */
export function region_from_text(text: string | null | undefined): string | undefined {
  if (typeof text !== 'string') return undefined;
  const trimmed = text.trim();
  if (trimmed === '') return undefined;
  const upper = trimmed.toUpperCase();
  if (is_phone_region(upper)) return upper;
  english_names ??= english_region_names();
  const english = english_names.get(upper);
  if (english !== undefined) return english;
  zone_data_names ??= zone_data_region_names();
  return zone_data_names.get(upper);
}

/** The phone-data regions that use a zone, following an alias that lists none itself. */
export function zone_regions(zone: string): string[] {
  const entry = getTimezone(zone);
  if (entry === null) return [];
  let countries: readonly string[] = entry.countries;
  if (countries.length === 0 && entry.aliasOf) countries = getTimezone(entry.aliasOf)?.countries ?? [];
  return countries.filter((code) => is_phone_region(code));
}

function language_region(tag: string | undefined): string | undefined {
  if (tag === undefined || tag === '') return undefined;
  try {
    return new Intl.Locale(tag).region;
  } catch {
    return undefined;
  }
}

/**
 * The region a computer is probably in: the one region of its zone; where a zone is shared
 * (or unknown), the country text decides, then the region of the language tag, each only when
 * it is one of the zone's regions (any region when the zone names none).
 */
export function guess_region(
  zone: string,
  countryText: string | null | undefined,
  languageTag: string | undefined,
): string | undefined {
  const candidates = zone_regions(zone);
  if (candidates.length === 1) return candidates[0];
  for (const region of [region_from_text(countryText), region_from_text(language_region(languageTag))]) {
    if (region !== undefined && (candidates.length === 0 || candidates.includes(region))) return region;
  }
  return undefined;
}

export interface PhoneFieldStart {
  /** The text shown in the number input. */
  display: string;
  /** The chosen region, or the empty text for none. */
  region: string;
}

/**
 * How a phone field starts: a stored international number is shown in its national form;
 * the region is the stored one when the phone data knows it, else the number's own, else a
 * guess from the computer's zone, the institute country and the browser language.
 */
export function phone_field_start(
  stored: string,
  storedRegion: string | null | undefined,
  guess: { zone: string; instituteCountry: string; languageTag: string | undefined },
): PhoneFieldStart {
  const parsed = stored.trim() === '' ? undefined : parsePhoneNumberFromString(stored, { extract: false });
  const display = parsed !== undefined ? parsed.formatNational() : stored;
  const region =
    (typeof storedRegion === 'string' && is_phone_region(storedRegion) ? storedRegion : undefined) ??
    parsed?.country ??
    guess_region(guess.zone, guess.instituteCountry, guess.languageTag) ??
    '';
  return { display, region };
}

/**
 * The currency to propose for a record without one: that of the region named by the country
 * text, else of the region guessed from the zone and language. Empty when the region's
 * currency is not one the system stores.
 */
export function default_currency(countryText: string, zone: string, languageTag: string | undefined): string {
  const region = region_from_text(countryText) ?? guess_region(zone, '', languageTag);
  if (region === undefined) return '';
  const currency = REGION_CURRENCY.get(region);
  return currency !== undefined && currency_digits(currency) !== undefined ? currency : '';
}
