// Small captioned fields the teaching screens share.
import type { ReactNode, TextareaHTMLAttributes } from 'react';
import { useTranslate } from '../../i18n';
import { OptionalMark } from '../../ui/pickers';

export interface TextAreaFieldProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'name' | 'value'> {
  /** English label. */
  label: string;
  name: string;
  value?: string | null;
  required?: boolean;
}

/** A captioned multi-line field; optional ones carry the "optional" mark. */
export function TextAreaField({ label, name, value, required = false, rows = 3, ...rest }: TextAreaFieldProps) {
  const translate = useTranslate();
  const shown = translate(label);
  return (
    <label className="field">
      <span className="field-caption">
        {shown}
        {!required && <OptionalMark />}
      </span>
      <textarea {...rest} name={name} rows={rows} defaultValue={value ?? ''} required={required} aria-label={shown} />
    </label>
  );
}

/** A label and a value shown side by side, such as "Instructor: Nimal". */
export function Property({ label, children }: { label: string; children: ReactNode }) {
  const translate = useTranslate();
  return (
    <div className="property">
      <span className="property-label">{translate(label)}</span>
      <span className="property-value">{children}</span>
    </div>
  );
}

export interface SelectFieldProps {
  /** English caption. */
  label: string;
  name?: string;
  value: string;
  onChange: (value: string) => void;
  options: ReadonlyArray<{ value: string; label: string }>;
  required?: boolean;
  optional?: boolean;
  disabled?: boolean;
  /** Accessible name when it differs from the caption; already translated. */
  accessibleName?: string;
}

/** A captioned select held by the screen's own state. */
export function SelectField({
  label,
  name,
  value,
  onChange,
  options,
  required = false,
  optional = false,
  disabled = false,
  accessibleName,
}: SelectFieldProps) {
  const translate = useTranslate();
  const shown = translate(label);
  const known = options.some((option) => option.value === value);
  return (
    <label className="field">
      <span className="field-caption">
        {shown}
        {optional && <OptionalMark />}
      </span>
      <select
        name={name}
        value={known ? value : ''}
        required={required}
        disabled={disabled}
        aria-label={accessibleName ?? shown}
        onChange={(event) => onChange(event.target.value)}
      >
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  );
}
