import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { browser_language, useTranslate } from '../i18n';
import { computer_zone } from '../format';
import {
  INVALID_PHONE_TEXT,
  calling_code,
  normalize_phone,
  phone_field_start,
  region_options,
  type PhoneFieldStart,
} from '../format/phone';
import { useInstituteCountry } from './InstituteCountry';
import { OptionalMark } from './OptionalMark';
import './phone.css';

export interface PhoneFieldProps {
  /** English caption; translated on display. */
  label?: string;
  /** Form name of the number; the region goes under this name followed by "Country". */
  name?: string;
  /** The stored number (international form, or whatever was stored before). */
  value?: string;
  /** The stored region code. */
  country?: string | null;
  required?: boolean;
}

/** What the field sends: the number (empty while invalid) and the region, plus validity. */
export interface PhoneFieldValue {
  phone: string;
  country: string;
  invalid: boolean;
}

/**
 * The value of a phone field. Untouched, it sends back exactly what was stored, even a number
 * that today's data would refuse, so opening and saving a record never rewrites its phone.
 */
export function phone_field_value(stored: string, text: string, region: string, touched: boolean): PhoneFieldValue {
  if (!touched) return { phone: stored, country: region, invalid: false };
  const normalized = normalize_phone(text, region);
  return { phone: normalized ?? '', country: region, invalid: normalized === undefined };
}

function starting_state(stored: string, country: string | null | undefined, instituteCountry: string): PhoneFieldStart {
  return phone_field_start(stored, country, {
    zone: computer_zone(),
    instituteCountry,
    languageTag: browser_language(),
  });
}

/** A country-code select beside a national-number input, checked against per-country data. */
export function PhoneField({ label = 'Phone', name = 'phone', value = '', country, required = false }: PhoneFieldProps) {
  const translate = useTranslate();
  const instituteCountry = useInstituteCountry();
  const id = useId();
  const input = useRef<HTMLInputElement>(null);
  const [start] = useState(() => starting_state(value, country, instituteCountry));
  const [text, setText] = useState(start.display);
  const [region, setRegion] = useState(start.region);
  const [touched, setTouched] = useState(false);
  // Bumped on every form reset: the browser resets the controls after the reset event, so
  // they are drawn anew from the field's own state rather than left at the browser's defaults.
  const [generation, setGeneration] = useState(0);
  const options = useMemo(() => region_options(browser_language()), []);
  const current = phone_field_value(value, text, region, touched);
  const message = current.invalid ? translate(INVALID_PHONE_TEXT) : '';

  useEffect(() => {
    input.current?.setCustomValidity(message);
  }, [message]);

  // A form reset puts the field back where it started, untouched.
  const latest = useRef({ value, country, instituteCountry });
  latest.current = { value, country, instituteCountry };
  useEffect(() => {
    const form = input.current?.form;
    if (!form) return undefined;
    const reset = () => {
      const again = starting_state(latest.current.value, latest.current.country, latest.current.instituteCountry);
      setText(again.display);
      setRegion(again.region);
      setTouched(false);
      setGeneration((value) => value + 1);
    };
    form.addEventListener('reset', reset);
    return () => form.removeEventListener('reset', reset);
  }, []);

  const caption = translate(label);
  const optionalMark = !required && !label.toLowerCase().includes('optional');
  const code = calling_code(region);

  return (
    <div className="phone-field">
      <div className="phone-country">
        <label htmlFor={`${id}-country`}>{translate('Country code')}</label>
        <div className="phone-country-control">
          <span className="phone-country-code" aria-hidden="true">
            {code === '' ? '—' : `+${code}`}
          </span>
          <select
            key={generation}
            id={`${id}-country`}
            aria-label={`${caption} ${translate('Country code')}`}
            value={region}
            onChange={(event) => {
              setRegion(event.target.value);
              setTouched(true);
            }}
          >
            <option value="">{translate('Choose country')}</option>
            {options.map((option) => (
              <option key={option.code} value={option.code}>
                {`${option.name} (+${option.callingCode})`}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="phone-number">
        <label htmlFor={`${id}-number`}>
          {caption}
          {optionalMark ? <OptionalMark /> : null}
        </label>
        <input
          key={generation}
          ref={input}
          id={`${id}-number`}
          type="tel"
          autoComplete="tel"
          maxLength={40}
          required={required}
          value={text}
          aria-invalid={current.invalid || undefined}
          aria-describedby={current.invalid ? `${id}-message` : undefined}
          onChange={(event) => {
            setText(event.target.value);
            setTouched(true);
          }}
        />
      </div>
      <input type="hidden" name={name} value={current.phone} />
      <input type="hidden" name={`${name}Country`} value={current.country} />
      {current.invalid ? (
        <p id={`${id}-message`} className="field-message error" role="status">
          {message}
        </p>
      ) : null}
    </div>
  );
}
