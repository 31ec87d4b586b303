import { useTranslate } from '../../i18n';
import { InstituteDetailsFieldset } from './InstituteDetailsFieldset';
import { HeadingRow, RecordDialog } from '../../ui/dialogs';
import { ErrorLine, FormShell, type FormRecord } from '../../ui/forms';
import './access.css';

/** What a Google step answers when it did not sign anybody in. */
export interface GoogleStepReply {
  mode: 'link' | 'setup' | 'recover';
  email: string;
  name: string;
}

/** The form values a finish call sends: only the fields the form has. */
export function google_finish_input(mode: GoogleStepReply['mode'], values: FormRecord): Record<string, string> {
  const keys =
    mode === 'setup'
      ? ['name', 'instituteName', 'phone', 'password', 'confirmPassword']
      : mode === 'recover'
        ? ['password', 'confirmPassword']
        : ['password'];
  const input: Record<string, string> = {};
  for (const key of keys) if (values[key] !== undefined) input[key] = values[key];
  return input;
}

/** The four-colour Google mark. */
export function GoogleMark() {
  return (
    <svg className="google-mark" width="18" height="18" viewBox="0 0 48 48" aria-hidden="true">
      <path fill="#EA4335" d="M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 6.19C12.43 13.72 17.74 9.5 24 9.5z" />
      <path fill="#4285F4" d="M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 7.09-10.36 7.09-17.65z" />
      <path fill="#FBBC05" d="M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 7.54 2.56 10.78l7.97-6.19z" />
      <path fill="#34A853" d="M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 6.19C6.51 42.62 14.62 48 24 48z" />
    </svg>
  );
}

function PasswordInput({ label, name, showPassword }: { label: string; name: string; showPassword: boolean }) {
  const translate = useTranslate();
  return (
    <label className="field">
      <span className="field-caption">{translate(label)}</span>
      <input
        name={name}
        type={showPassword ? 'text' : 'password'}
        autoComplete={name === 'password' && label === 'Existing local password' ? 'current-password' : 'new-password'}
        required
        minLength={8}
        maxLength={256}
      />
    </label>
  );
}

export interface GoogleFormProps {
  pending: GoogleStepReply;
  error: string;
  waiting: boolean;
  onFinish: (values: FormRecord) => Promise<boolean>;
  onCancel: () => void;
}

/** The first owner account made from a verified Google account, with the institute's details. */
export function GoogleSetupForm({ pending, error, onFinish, onCancel }: GoogleFormProps) {
  const translate = useTranslate();
  return (
    <div className="signin-card panel google-setup-card">
      <h2>{translate('Set up your institute')}</h2>
      <p className="google-email">{pending.email}</p>
      <p className="access-line">{translate('Choose an offline password so you can also sign in without internet.')}</p>
      <ErrorLine message={error} />
      <FormShell className="signin-form" onSave={onFinish}>
        <label className="field">
          <span className="field-caption">{translate('Full name')}</span>
          <input name="name" required maxLength={120} defaultValue={pending.name} autoComplete="name" />
        </label>
        <InstituteDetailsFieldset />
        <PasswordInput label="Offline master password" name="password" showPassword={false} />
        <PasswordInput label="Confirm offline password" name="confirmPassword" showPassword={false} />
        <button type="submit" className="primary">
          {translate('Complete setup')}
        </button>
      </FormShell>
      <button type="button" className="text-button google-cancel" onClick={onCancel}>
        {translate('Cancel')}
      </button>
    </div>
  );
}

/** Linking a verified Google account to an existing local account, or choosing a new password. */
export function GoogleDialog({ pending, error, waiting, onFinish, onCancel, onForgot }: GoogleFormProps & { onForgot: () => void }) {
  const translate = useTranslate();
  const recover = pending.mode === 'recover';
  return (
    <RecordDialog
      title={recover ? 'Reset local password' : 'Complete Google sign-in'}
      className="google-setup-dialog"
      onClose={onCancel}
    >
      <HeadingRow title={translate(recover ? 'Reset local password' : 'Link your Google account')} onClose={onCancel} />
      <p className="google-email">{pending.email}</p>
      <p className="access-line">
        {translate(
          recover
            ? 'Choose a new Quillstead password. Your records will stay on this computer.'
            : 'Enter this account’s existing local password to link Google securely. Future Google sign-ins will open your workspace directly.',
        )}
      </p>
      <ErrorLine message={error} />
      {/* Keyed by the mode: the recover form starts empty, never with the link form's password. */}
      <FormShell key={pending.mode} className="signin-form" onSave={onFinish}>
        {recover ? (
          <>
            <PasswordInput label="New password" name="password" showPassword={false} />
            <PasswordInput label="Confirm offline password" name="confirmPassword" showPassword={false} />
          </>
        ) : (
          <PasswordInput label="Existing local password" name="password" showPassword={false} />
        )}
        <button type="submit" className="primary">
          {translate(recover ? 'Reset local password' : 'Complete Google sign-in')}
        </button>
      </FormShell>
      {!recover && (
        <button type="button" className="text-button" disabled={waiting} onClick={onForgot}>
          {translate('Forgot password?')}
        </button>
      )}
    </RecordDialog>
  );
}
