import { useEffect, useState } from 'react';
import { call } from '../../bridge/call';
import { shown_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { ErrorLine, FormShell, type FormRecord } from '../../ui/forms';
import './access.css';

export interface SecurityPinPanelProps {
  /** Reset with the account password instead of setting the PIN (the owner on the lock screen). */
  recovery?: boolean;
  compact?: boolean;
  /** Runs after a successful save. */
  onSaved?: () => void;
}

interface PinStatus {
  configured: boolean;
}

/** Keeps only the digits of what is typed or pasted, six at most. */
export function pin_digits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

function PinInput({ label, name }: { label: string; name: string }) {
  const translate = useTranslate();
  // Left uncontrolled so the form's own reset empties it after a save. No maxLength: a pasted
  // "12-34-56" would be cut before its digits are kept; the filter keeps six at most itself.
  return (
    <label className="field">
      <span className="field-caption">{translate(label)}</span>
      <input
        name={name}
        type="password"
        inputMode="numeric"
        autoComplete="off"
        pattern="[0-9]{6}"
        required
        onInput={(event) => {
          const input = event.currentTarget;
          const digits = pin_digits(input.value);
          if (digits !== input.value) input.value = digits;
        }}
      />
    </label>
  );
}

/**
 * Sets or resets the shared six-digit security PIN. Used on the lock screen (reset by the
 * owner), in the header's set-up dialog and in the settings' security section.
 */
export function SecurityPinPanel({ recovery = false, compact = false, onSaved }: SecurityPinPanelProps) {
  const translate = useTranslate();
  const [configured, setConfigured] = useState(recovery);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    if (recovery) return undefined;
    let live = true;
    call<PinStatus>('attendancePinStatus')
      .then((reply) => {
        if (live) setConfigured(reply?.configured === true);
      })
      .catch((failure: unknown) => {
        if (live) setError(shown_text(failure, translate));
      });
    return () => {
      live = false;
    };
    // Asked once when the panel is shown, not again when the language changes.
  }, [recovery]);

  const save = async (values: FormRecord) => {
    setError('');
    setStatus('');
    try {
      await call(recovery ? 'recoverWorkspacePin' : 'configureAttendancePin', {
        password: values.password,
        pin: values.pin,
        confirmation: values.confirmation,
      });
    } catch (failure) {
      setError(shown_text(failure, translate));
      return false;
    }
    setConfigured(true);
    setStatus(translate('Attendance PIN saved.'));
    onSaved?.();
    return true;
  };

  const heading = recovery ? 'Reset security PIN' : compact ? null : 'Security PIN';
  return (
    <section className={`security-pin-panel${compact ? ' security-pin-compact' : ''}`}>
      {heading !== null && <h3>{translate(heading)}</h3>}
      <p className="security-pin-description">
        {translate('One six-digit PIN for workspace unlocking and manual attendance. Only the owner can set or reset it.')}
      </p>
      {!compact && (
        <p className="security-pin-state">
          {translate(configured ? 'Attendance PIN is configured.' : 'Set a PIN before entering or scanning keyboard card codes.')}
        </p>
      )}
      <ErrorLine message={error} />
      {status !== '' && (
        <p className="notice" role="status">
          {status}
        </p>
      )}
      <FormShell className="security-pin-form" onSave={save}>
        <div className="security-owner-password">
          <label className="field">
            <span className="field-caption">{translate('Current password')}</span>
            <input name="password" type="password" autoComplete="current-password" required />
          </label>
        </div>
        <PinInput label="Six-digit PIN" name="pin" />
        <PinInput label="Confirm PIN" name="confirmation" />
        <button type="submit" className="primary">
          {translate('Save PIN')}
        </button>
      </FormShell>
    </section>
  );
}
