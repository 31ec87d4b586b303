import { useEffect, useState } from 'react';
import { call } from '../../bridge/call';
import { shown_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { InstituteDetailsFields } from '../../ui/InstituteDetailsFields';
import { ErrorLine, FormShell, type FormRecord } from '../../ui/forms';
import { first_login_details } from '../firstLogin';
import { usePage } from '../../page/pageContext';
import type { UserProfile, WorkspaceStatus } from '../../page/types';
import './access.css';

/** The first-login details, asked once per account on this installation. */
export function FirstLoginPanel({ user, phone, setupError }: { user: UserProfile; phone: string; setupError: string }) {
  const translate = useTranslate();
  const page = usePage();
  const [error, setError] = useState(setupError);
  // The failure of a first-login step that ran before this form appeared arrives just after it.
  useEffect(() => {
    if (setupError !== '') setError(setupError);
  }, [setupError]);

  const save = async (values: FormRecord) => {
    setError('');
    try {
      await call<WorkspaceStatus>('completeInitialSetup', first_login_details(values));
    } catch (failure) {
      setError(shown_text(failure, translate));
      return false;
    }
    try {
      await page.open_workspace(user);
    } catch (failure) {
      setError(shown_text(failure, translate));
      return false;
    }
    return true;
  };

  return (
    <div className="first-login-panel">
      <h2>{translate('Let’s set up your workspace')}</h2>
      <p className="access-line">{translate('These details are requested only once for this account on this installation.')}</p>
      <ErrorLine message={error} />
      <FormShell className="access-form" onSave={save}>
        <InstituteDetailsFields phone={phone} />
        <button type="submit" className="primary">
          {translate('Save and continue')}
        </button>
      </FormShell>
    </div>
  );
}
