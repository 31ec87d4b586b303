import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { call } from '../../bridge/call';
import { failure_text, shown_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { ErrorLine } from '../../ui/forms';
import { Avatar } from '../Avatar';
import { usePage } from '../../page/pageContext';
import type { WorkspaceStatus } from '../../page/types';
import { note_unlocked } from '../unlockFocus';
import { SecurityPinPanel, pin_digits } from './SecurityPinPanel';
import './access.css';

const STAFF_ADVICE = 'Ask the owner to reset the PIN. You can sign out to let them sign in.';

/** The page's own words for an unlock refusal; other refusals as the native side wrote them. */
export function unlock_failure_text(failure: unknown): string | null {
  const text = failure_text(failure);
  if (text.includes('PIN_COOLDOWN')) return 'Too many PIN attempts. Try again in five minutes.';
  if (text.includes('INVALID_PIN')) return 'Incorrect PIN. Please try again.';
  return null;
}

function DeleteIcon() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M9 5h10a1.5 1.5 0 0 1 1.5 1.5v11A1.5 1.5 0 0 1 19 19H9l-6-7z" />
      <path d="m11.5 9.5 5 5M16.5 9.5l-5 5" />
    </svg>
  );
}

function ArrowIcon() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.9" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M5 12h14M13 6l6 6-6 6" />
    </svg>
  );
}

/** The locked workspace: the PIN keypad, or the owner's PIN reset with the account password. */
export function LockPanel() {
  const translate = useTranslate();
  const page = usePage();
  const { user, isOwner } = page;
  const [pin, setPin] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [recovery, setRecovery] = useState(false);
  const guard = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  // Counts refused attempts: each one puts the focus back into the PIN field in the same
  // commit that shows the refusal, so the next PIN typed goes into the field.
  const [refusals, setRefusals] = useState(0);

  useEffect(() => {
    note_unlocked(false);
  }, []);

  useEffect(() => {
    if (!recovery) field.current?.focus();
  }, [recovery]);

  useLayoutEffect(() => {
    if (refusals > 0) field.current?.focus();
  }, [refusals]);

  const unlock = async (event?: FormEvent) => {
    event?.preventDefault();
    if (guard.current || pin.length !== 6) return;
    guard.current = true;
    setBusy(true);
    setError('');
    try {
      const status = await call<WorkspaceStatus>('unlockWorkspace', { pin });
      setPin('');
      note_unlocked(true);
      await page.resume_after_unlock(status);
    } catch (failure) {
      note_unlocked(false);
      const own = unlock_failure_text(failure);
      setError(own !== null ? translate(own) : shown_text(failure, translate));
      setPin('');
      setRefusals((count) => count + 1);
    } finally {
      guard.current = false;
      setBusy(false);
    }
  };

  const press = (digit: string) => {
    setPin((current) => pin_digits(current + digit));
    field.current?.focus();
  };

  const forgot = () => {
    if (isOwner) {
      setRecovery(true);
      setError('');
    } else {
      setError(translate(STAFF_ADVICE));
    }
  };

  const name = user?.name ?? '';
  return (
    <div className="lock-panel">
      <div className="lock-greeting">
        <Avatar name={name} picture="" />
        <h2>{translate('Welcome back, {name}', { name })}</h2>
      </div>
      {recovery ? (
        <>
          <SecurityPinPanel
            recovery
            compact
            onSaved={() => {
              setRecovery(false);
              setError('');
              setPin('');
            }}
          />
          <button type="button" className="text-button" onClick={() => setRecovery(false)}>
            {translate('Back to unlock')}
          </button>
        </>
      ) : (
        <>
          <p className="lock-prompt">{translate('Enter your six-digit security PIN')}</p>
          <ErrorLine message={error} />
          <form className="unlock-form" aria-busy={busy} onSubmit={(event) => void unlock(event)}>
            <input
              ref={field}
              className="pin-entry"
              type="password"
              inputMode="numeric"
              autoComplete="off"
              aria-label={translate('Security PIN')}
              value={pin}
              // Read-only rather than disabled while an unlock runs: a disabled field drops the focus.
              readOnly={busy}
              onChange={(event) => setPin(pin_digits(event.target.value))}
            />
            <div className="keypad">
              {['1', '2', '3', '4', '5', '6', '7', '8', '9'].map((digit) => (
                <button key={digit} type="button" disabled={busy || pin.length >= 6} onClick={() => press(digit)}>
                  {digit}
                </button>
              ))}
              <button
                type="button"
                aria-label={translate('Delete last digit')}
                title={translate('Delete last digit')}
                disabled={busy || pin.length === 0}
                onClick={() => {
                  setPin((current) => current.slice(0, -1));
                  field.current?.focus();
                }}
              >
                <DeleteIcon />
              </button>
              <button type="button" disabled={busy || pin.length >= 6} onClick={() => press('0')}>
                0
              </button>
              <button
                type="submit"
                className="primary"
                aria-label={translate('Unlock workspace')}
                title={translate('Unlock workspace')}
                disabled={busy || pin.length !== 6}
              >
                <ArrowIcon />
              </button>
            </div>
            <p className="lock-status" role="status">
              {translate(busy ? 'Unlocking…' : 'Type your PIN and press Enter, or use the keypad.')}
            </p>
          </form>
          <button type="button" className="text-button" disabled={busy} onClick={forgot}>
            {translate('Forgot PIN?')}
          </button>
          {!isOwner && <p className="lock-hint">{translate(STAFF_ADVICE)}</p>}
        </>
      )}
    </div>
  );
}
