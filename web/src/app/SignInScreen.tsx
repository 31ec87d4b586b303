import { useState } from 'react';
import { call } from '../bridge/call';
import { title_bar_mouse_down } from '../bridge/titleBar';
import { WindowControls } from '../bridge/WindowControls';
import { LANGUAGE_OPTIONS, useTranslate } from '../i18n';
import iconUrl from '../assets/128x128.png';
import { FormShell, LabelledField, type FormRecord } from '../ui/forms';
import { AppearancePicker } from './AppearancePicker';
import { usePage } from './PageRoot';
import type { UserProfile } from './types';

/**
 * The screen shown while nobody is signed in: email and password sign-in, and sign-up of
 * the first owner account.
 */
export function SignInScreen() {
  const translate = useTranslate();
  const page = usePage();
  const [tab, setTab] = useState<'signIn' | 'signUp'>(page.setupRequired ? 'signUp' : 'signIn');
  const signingUp = tab === 'signUp';
  const accountExists = signingUp && !page.setupRequired;

  const signIn = (values: FormRecord) =>
    page.run_with_notice(async () => {
      const user = await call<UserProfile>('signIn', { email: values.email, password: values.password });
      await page.open_workspace(user);
    });

  const signUp = async (values: FormRecord) => {
    if (accountExists) return false;
    let user: UserProfile;
    try {
      user = await call<UserProfile>('signUp', {
        name: values.name,
        email: values.email,
        password: values.password,
        confirmPassword: values.confirmPassword,
      });
    } catch (failure) {
      page.show_notice(failure instanceof Error ? failure.message : String(failure), true);
      return false;
    }
    return page.run_with_notice(() => page.finish_first_login(user, {}));
  };

  return (
    <main className={`auth-layout signin${signingUp ? ' signup' : ''}`}>
      <section className="auth-intro signin-intro">
        <img src={iconUrl} width={48} height={48} alt="" />
        <h1>
          {translate('Your institute,')}
          <br />
          {translate('in good hands.')}
        </h1>
      </section>
      <section className="signin-panel">
        <header className="signin-topbar" onMouseDown={title_bar_mouse_down}>
          <label className="language-select">
            <select
              aria-label={translate('Language')}
              value={page.deviceLanguage}
              onChange={(event) => page.setDeviceLanguage(event.target.value)}
            >
              {LANGUAGE_OPTIONS.map((option) => (
                <option key={option.value} value={option.value}>
                  {option.label}
                </option>
              ))}
            </select>
          </label>
          <AppearancePicker withLabels />
          <WindowControls />
        </header>
        <div className="signin-card panel">
          <p className="eyebrow">{translate(signingUp ? 'GET STARTED' : 'Account access')}</p>
          <h2>{translate(signingUp ? 'Create institute account' : 'Welcome back.')}</h2>
          <div className="tabs" role="tablist" aria-label={translate('Account access')}>
            <button type="button" role="tab" aria-selected={!signingUp} onClick={() => setTab('signIn')}>
              {translate('Sign in')}
            </button>
            <button type="button" role="tab" aria-selected={signingUp} onClick={() => setTab('signUp')}>
              {translate('Sign up')}
            </button>
          </div>
          <div role="tabpanel">
            {page.notice !== '' && (
              <p className={page.noticeIsError ? 'notice error' : 'notice'} role={page.noticeIsError ? 'alert' : 'status'}>
                {page.notice}
              </p>
            )}
            {accountExists && (
              <p className="notice" role="status">
                {translate('This device already has an account. Use Sign in to access it.')}
              </p>
            )}
            <FormShell key={tab} className="signin-form" onSave={signingUp ? signUp : signIn}>
              {signingUp && <LabelledField label="Full name" name="name" required maxLength={120} />}
              <LabelledField label="Email" name="email" type="email" required autoComplete="username" />
              <LabelledField label="Password" name="password" type="password" required minLength={8} />
              {signingUp && <LabelledField label="Confirm password" name="confirmPassword" type="password" required minLength={8} />}
              <button type="submit" className="primary" disabled={accountExists}>
                {translate(signingUp ? 'Create account' : 'Sign in')}
              </button>
            </FormShell>
          </div>
          <footer className="signin-footer">
            {translate('Saved on this computer')} · {translate('Works offline')}
          </footer>
        </div>
      </section>
    </main>
  );
}
