// The country select and the institute details block. Both read the phone-number data, which
// is a quarter of the page's script: screens shown at start-up reach this module only through
// the lazy boundary of ./InstituteDetailsFields, so it loads with the first block drawn.
import { useMemo, useState } from 'react';
import { browser_language, interface_language, useLanguage, useTranslate } from '../i18n';
import { computer_zone } from '../format';
import { guess_region, region_options } from '../format/phone';
import { OptionalMark } from './OptionalMark';
import { PhoneField } from './PhoneField';

/** Where the institute country select starts: the region the computer's zone points at, or none. */
export function guessed_country(): string {
  return guess_region(computer_zone(), '', browser_language()) ?? '';
}

export interface CountrySelectProps {
  name?: string;
  /** The region chosen when the select is drawn, and again when its form is reset. */
  defaultValue: string;
}

/** The required institute country select: every phone-data region by name, sorted by name. */
export function CountrySelect({ name = 'country', defaultValue }: CountrySelectProps) {
  const translate = useTranslate();
  // The language being drawn; the root element's follows it only after this render.
  const language = useLanguage() || interface_language();
  const options = useMemo(() => region_options(language), [language]);
  return (
    <label className="field">
      <span>{translate('Country')}</span>
      <select name={name} required defaultValue={defaultValue} aria-label={translate('Country')}>
        <option value="">{translate('Choose country')}</option>
        {options.map((option) => (
          <option key={option.code} value={option.code}>
            {option.name}
          </option>
        ))}
      </select>
    </label>
  );
}

export interface InstituteDetailsProps {
  /** A contact number already known, shown in the contact number field. */
  phone?: string;
}

/**
 * The institute details block of sign-up and the first-login setup: country, business type,
 * contact number and address. The contact number starts in the country the select shows
 * when the block first appears.
 */
export function InstituteDetailsBlock({ phone = '' }: InstituteDetailsProps) {
  const translate = useTranslate();
  const [country] = useState(guessed_country);
  return (
    <>
      <CountrySelect defaultValue={country} />
      <label className="field">
        <span>{translate('Business type')}</span>
        <input name="businessType" required maxLength={100} defaultValue="Education institute" />
      </label>
      {/* A number already stored keeps its own country; only a new one starts at the select's. */}
      <PhoneField label="Contact number" name="phone" value={phone} country={phone === '' ? country : null} required />
      <label className="field">
        <span>
          {translate('Full address')}
          <OptionalMark />
        </span>
        <textarea name="address" maxLength={1000} rows={2} />
      </label>
    </>
  );
}
