// The security PIN panel in its full form: the owner's account password, then the new PIN
// twice. The native side checks the password, keeps the PIN hashed and counts failures.
import { useEffect, useState } from 'react';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { FormShell } from '../../ui/forms';

function PinInput({ label, name }: { label: string; name: string }) {
  const translate = useTranslate();
  const [value, setValue] = useState('');
  return (
    <label className="field">
      <span className="field-caption">{translate(label)}</span>
      <input
        type="password"
        name={name}
        inputMode="numeric"
        pattern="[0-9]{6}"
        required
        autoComplete="off"
        aria-label={translate(label)}
        value={value}
        // Only the digits of what is typed or pasted are kept, six at most; a length limit on
        // the field would cut a pasted "12-34-56" before its digits were picked out.
        onChange={(event) => setValue(event.target.value.replace(/[^0-9]/g, '').slice(0, 6))}
      />
    </label>
  );
}

export function SecurityPinPanel() {
  const translate = useTranslate();
  const [configured, setConfigured] = useState<boolean | null>(null);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [round, setRound] = useState(0);

  useEffect(() => {
    let live = true;
    call<{ configured: boolean }>('attendancePinStatus')
      .then((answer) => {
        if (live) setConfigured(answer.configured === true);
      })
      .catch((failure: unknown) => {
        if (live) setError(failure_text(failure));
      });
    return () => {
      live = false;
    };
  }, []);

  const save = async (values: Record<string, string>) => {
    setError('');
    setStatus('');
    try {
      await call('configureAttendancePin', { password: values.password ?? '', pin: values.pin ?? '', confirmation: values.confirmation ?? '' });
      setConfigured(true);
      setStatus('Attendance PIN saved.');
      // A fresh form empties the PIN fields, whose values live in their own state.
      setRound((count) => count + 1);
      return true;
    } catch (failure) {
      setError(failure_text(failure));
      return false;
    }
  };

  return (
    <section className="panel security-pin-panel" aria-labelledby="security-pin-heading">
      <h2 id="security-pin-heading">{translate('Security PIN')}</h2>
      <p>{translate('One six-digit PIN for workspace unlocking and manual attendance. Only the owner can set or reset it.')}</p>
      {configured !== null && (
        <p className="settings-note">
          {translate(configured ? 'Attendance PIN is configured.' : 'Set a PIN before entering or scanning keyboard card codes.')}
        </p>
      )}
      {error !== '' && (
        <p className="notice error" role="alert">
          {translate(error)}
        </p>
      )}
      {status !== '' && (
        <p className="notice" role="status">
          {translate(status)}
        </p>
      )}
      <FormShell key={round} onSave={save} className="security-pin-form">
        <div className="security-owner-password">
          <label className="field">
            <span className="field-caption">{translate('Current password')}</span>
            <input type="password" name="password" required autoComplete="current-password" aria-label={translate('Current password')} />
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
