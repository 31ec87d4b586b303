import {
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type FormEvent,
  type InputHTMLAttributes,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { CURRENCY_CODES } from '../format';
import { useTranslate } from '../i18n';
import { DatePicker, OptionalMark } from './pickers';
import { computer_today } from './pickerLogic';
import { Icon } from './Icon';

/** A submitted form's values: field name to text, the last of a repeated name winning. */
export type FormRecord = Record<string, string>;

/** The values a standard submission would send: unchecked boxes and disabled fields are absent. */
export function form_record(form: HTMLFormElement): FormRecord {
  const record: FormRecord = {};
  for (const [name, value] of new FormData(form)) {
    if (typeof value === 'string') record[name] = value;
  }
  return record;
}

export interface FormShellProps {
  /** Answers true to have the form reset to its initial values. */
  onSave: (values: FormRecord, form: HTMLFormElement) => Promise<unknown> | unknown;
  /** Runs first; with it the browser's own checks are off and a false answer stops the submit. */
  check?: (form: HTMLFormElement) => boolean;
  className?: string;
  id?: string;
  formRef?: RefObject<HTMLFormElement | null>;
  children: ReactNode;
}

/** A form in one fieldset that is locked while its save runs and refuses a second submit meanwhile. */
export function FormShell({ onSave, check, className, id, formRef, children }: FormShellProps) {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const focusAtSubmit = useRef<HTMLElement | null>(null);

  // The locked fieldset drops the focus to the page; once the save has ended the focus goes
  // back where it was (the field Enter was pressed in, or the button), unless the save moved it.
  useLayoutEffect(() => {
    if (busy) return;
    const element = focusAtSubmit.current;
    focusAtSubmit.current = null;
    if (element === null || !element.isConnected) return;
    const active = document.activeElement;
    if (active === null || active === document.body) element.focus({ preventScroll: true });
  }, [busy]);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    // A form inside a dialog is drawn elsewhere but nested in the screen's tree; its submit
    // must not reach the form of the screen that opened the dialog.
    event.stopPropagation();
    if (running.current) return;
    const form = event.currentTarget;
    if (check !== undefined && !check(form)) return;
    // Read before the fieldset is disabled: disabled controls drop out of the values.
    const values = form_record(form);
    const active = document.activeElement;
    const submitter = (event.nativeEvent as SubmitEvent).submitter;
    focusAtSubmit.current =
      active instanceof HTMLElement && form.contains(active) ? active : submitter instanceof HTMLElement ? submitter : null;
    running.current = true;
    setBusy(true);
    try {
      const answer = await onSave(values, form);
      if (answer === true) form.reset();
    } catch {
      // The screen shows its own message; the form stays as it was.
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <form ref={formRef} className={className} id={id} noValidate={check !== undefined} onSubmit={submit} aria-busy={busy}>
      <fieldset disabled={busy}>{children}</fieldset>
    </form>
  );
}

export interface LabelledFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'type' | 'name'> {
  /** English label. */
  label: string;
  name: string;
  type?: string;
  value?: string | null;
  required?: boolean;
  readOnly?: boolean;
  options?: ReadonlyArray<{ value: string; label: string }>;
}

/** A captioned input, select or date picker; optional fields carry the "optional" mark. */
export function LabelledField({ label, name, type = 'text', value, required = false, readOnly = false, options, ...rest }: LabelledFieldProps) {
  const translate = useTranslate();
  const shownLabel = translate(label);
  if (type === 'date') {
    return (
      <DatePicker
        label={label}
        name={name}
        value={value ?? ''}
        optional={!required}
        latest={name === 'dateOfBirth' ? computer_today() : undefined}
      />
    );
  }
  return (
    <label className="field">
      <span className="field-caption">
        {shownLabel}
        {!required && !readOnly && <OptionalMark />}
      </span>
      {options !== undefined ? (
        <>
          {/* A select cannot be read-only: it is disabled and its value travels in a hidden field. */}
          <select
            name={readOnly ? undefined : name}
            defaultValue={value ?? ''}
            required={required}
            disabled={readOnly}
            aria-label={shownLabel}
          >
            {options.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
          {readOnly && <input type="hidden" name={name} value={value ?? ''} />}
        </>
      ) : (
        <input
          {...rest}
          name={name}
          type={type}
          defaultValue={value ?? ''}
          required={required}
          readOnly={readOnly}
          aria-label={shownLabel}
        />
      )}
    </label>
  );
}

export interface SearchFieldProps {
  /** English accessible name. */
  label: string;
  value: string;
  onChange: (value: string) => void;
  /** English placeholder; the name when absent. */
  placeholder?: string;
  autoFocus?: boolean;
}

/**
 * Escape in a search box would only empty the box (the engines give a search field's Escape to
 * the text, not to the dialog): inside a dialog it asks the dialog to close, as from any field.
 */
function close_dialog_on_escape(event: KeyboardEvent<HTMLInputElement>) {
  if (event.key !== 'Escape' || event.nativeEvent.isComposing) return;
  const dialog = event.currentTarget.closest('dialog');
  if (dialog === null || !dialog.open) return;
  event.preventDefault();
  event.stopPropagation();
  dialog.dispatchEvent(new Event('cancel', { cancelable: true }));
}

export function SearchField({ label, value, onChange, placeholder, autoFocus }: SearchFieldProps) {
  const translate = useTranslate();
  return (
    <label className="search-field">
      <Icon name="search" size={16} />
      <input
        type="search"
        aria-label={translate(label)}
        placeholder={translate(placeholder ?? label)}
        value={value}
        autoFocus={autoFocus}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={close_dialog_on_escape}
      />
    </label>
  );
}

export interface ChoiceItem {
  id: string;
  name: string;
}

export interface ChoiceGroupProps {
  /** English legend. */
  label: string;
  items: readonly ChoiceItem[];
  chosen: readonly string[];
  onChange: (chosen: string[]) => void;
  /** The screen's own button in the toolbar (a quick create, as a rule). */
  action?: ReactNode;
}

/** Check boxes with a search above them once there are more than five. */
export function ChoiceGroup({ label, items, chosen, onChange, action }: ChoiceGroupProps) {
  const translate = useTranslate();
  const [search, setSearch] = useState('');
  const wanted = search.trim().toLocaleLowerCase();
  const visible = items.filter((item) => chosen.includes(item.id) || item.name.toLocaleLowerCase().includes(wanted));
  return (
    <fieldset className="choice-group">
      <legend>
        {translate(label)}
        <OptionalMark />
      </legend>
      {(items.length > 5 || action !== undefined) && (
        <div className="choice-toolbar">
          {items.length > 5 && <SearchField label="Search" value={search} onChange={setSearch} />}
          {action}
        </div>
      )}
      {visible.length === 0 ? (
        <p className="empty-line">{translate('No records available.')}</p>
      ) : (
        <div className="choice-items">
          {visible.map((item) => (
            <label key={item.id} className="choice-item">
              <input
                type="checkbox"
                checked={chosen.includes(item.id)}
                onChange={(event) =>
                  onChange(event.target.checked ? [...chosen, item.id] : chosen.filter((id) => id !== item.id))
                }
              />
              <span>{item.name}</span>
            </label>
          ))}
        </div>
      )}
    </fieldset>
  );
}

export type StatusValue = 'active' | 'inactive' | 'all';

export function StatusFilter({ value, onChange }: { value: StatusValue; onChange: (value: StatusValue) => void }) {
  const translate = useTranslate();
  const id = useId();
  return (
    <div className="field status-filter">
      <label htmlFor={id} className="field-caption">
        {translate('Status')}
      </label>
      <select id={id} value={value} onChange={(event) => onChange(event.target.value as StatusValue)}>
        <option value="active">{translate('Active')}</option>
        <option value="inactive">{translate('Inactive')}</option>
        <option value="all">{translate('All')}</option>
      </select>
    </div>
  );
}

export function StatusBadge({ active }: { active: boolean | number }) {
  const translate = useTranslate();
  const on = active === true || active === 1;
  return <span className={`badge ${on ? 'active' : 'inactive'}`}>{translate(on ? 'Active' : 'Inactive')}</span>;
}

export interface ActionButtonProps {
  onAction: () => Promise<unknown>;
  className?: string;
  disabled?: boolean;
  children: ReactNode;
  label?: string;
}

/** A button that runs one asynchronous action at a time and stays disabled until it ends. */
export function ActionButton({ onAction, className = 'text-button', disabled = false, children, label }: ActionButtonProps) {
  const [running, setRunning] = useState(false);
  return (
    <button
      type="button"
      className={className}
      aria-label={label}
      disabled={disabled || running}
      onClick={async () => {
        setRunning(true);
        try {
          await onAction();
        } catch {
          // The action reports its own failure.
        } finally {
          setRunning(false);
        }
      }}
    >
      {children}
    </button>
  );
}

/** An error that belongs to one form or screen. */
export function ErrorLine({ message }: { message: string }) {
  if (message === '') return null;
  return (
    <p className="notice error" role="alert">
      {message}
    </p>
  );
}

/** A select's options for records listed by the native side: each valued by its id and shown by its name. */
export function RecordOptions({ records }: { records: readonly Readonly<Record<string, unknown>>[] }) {
  return records.map((record) => (
    <option key={String(record.id)} value={String(record.id)}>
      {String(record.name ?? '')}
    </option>
  ));
}

/** A currency select's options: "Choose currency", then every currency code the page can write. */
export function CurrencyOptions() {
  const translate = useTranslate();
  return (
    <>
      <option value="">{translate('Choose currency')}</option>
      {CURRENCY_CODES.map((code) => (
        <option key={code} value={code}>
          {code}
        </option>
      ))}
    </>
  );
}

/** A select's options whose values are English texts, each shown in the page's language. */
export function TranslatedOptions({ values }: { values: readonly string[] }) {
  const translate = useTranslate();
  return values.map((value) => (
    <option key={value} value={value}>
      {translate(value)}
    </option>
  ));
}
