import { useState } from 'react';
import { call, plainCall } from '../bridge/call';
import { shown_text } from '../bridge/errors';
import { title_bar_mouse_down } from '../bridge/titleBar';
import { WindowControls } from '../bridge/WindowControls';
import { LANGUAGE_OPTIONS, useTranslate } from '../i18n';
import iconUrl from '../assets/128x128.png';
import { FormShell, type FormRecord } from '../ui/forms';
import { InstituteDetailsFieldset } from './access/InstituteDetailsFieldset';
import { GoogleDialog, GoogleMark, GoogleSetupForm, google_finish_input, type GoogleStepReply } from './access/GoogleForms';
import { AppearancePicker } from './AppearancePicker';
import { first_login_details } from './firstLogin';
import { usePage } from '../page/pageContext';
import type { FirstLoginDetails, InstituteSettings, UserProfile } from '../page/types';
import './access/access.css';

type Tab = 'signIn' | 'signUp';

function GlobeIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
      <circle cx="12" cy="12" r="9" />
      <path d="M3 12h18M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z" />
    </svg>
  );
}

function Intro() {
  const translate = useTranslate();
  return (
    <section className="auth-intro signin-intro">
      <div className="signin-brand">
        <img src={iconUrl} width={44} height={44} alt="" />
        <span>
          <strong>ULVARA</strong>
          <span>{translate('Institute')}</span>
        </span>
      </div>
      <p className="signin-kicker">ULVARA · {translate('Works offline')}</p>
      <h1>
        {translate('Your institute,')}
        <br />
        {translate('in good hands.')}
      </h1>
      <p className="signin-lead">{translate('Students, classes, and attendance beautifully in sync on this computer.')}</p>
      <div className="signin-preview" aria-hidden="true">
        <p className="signin-preview-title">ULVARA INSTITUTE</p>
        <ul>
          <li>{translate('Students')}</li>
          <li>{translate('Classes')}</li>
          <li>{translate('Attendance')}</li>
        </ul>
        <p className="signin-preview-tag">{translate('Your records stay on this computer.')}</p>
      </div>
      <p className="signin-feature">{translate('English, Sinhala & Tamil')}</p>
    </section>
  );
}

/**
 * The screen shown while nobody is signed in: email and password sign-in, sign-up of the first
 * owner account with the institute's details, and the Google entry points.
 */
export function SignInScreen() {
  const translate = useTranslate();
  const page = usePage();
  const [tab, setTabState] = useState<Tab>(page.setupRequired ? 'signUp' : 'signIn');
  const [showPassword, setShowPassword] = useState(false);
  const [localError, setLocalError] = useState('');
  const [waiting, setWaiting] = useState(false);
  const [pending, setPending] = useState<GoogleStepReply | null>(null);
  const signingUp = tab === 'signUp';
  const accountExists = signingUp && !page.setupRequired;
  const settingUp = pending?.mode === 'setup';

  const setTab = (next: Tab) => {
    setTabState(next);
    setLocalError('');
    setShowPassword(false);
  };

  const authenticated = async (user: UserProfile, details?: FirstLoginDetails) => {
    page.clear_notice();
    if (details !== undefined) await page.finish_first_login(user, details);
    else await page.open_workspace(user);
  };

  const signIn = (values: FormRecord) =>
    page.run_with_notice(async () => {
      const user = await call<UserProfile>('signIn', { email: values.email, password: values.password });
      await page.open_workspace(user);
    });

  const signUp = (values: FormRecord) => {
    if (accountExists) return false;
    return page.run_with_notice(async () => {
      const user = await call<UserProfile>('signUp', {
        name: values.name,
        email: values.email,
        password: values.password,
        confirmPassword: values.confirmPassword,
      });
      // The account exists whatever happens here; the first-login step still runs.
      try {
        const { currencyIsDefault: _default, installationId: _id, ...stored } = await call<InstituteSettings>('getSettings');
        await call('saveSettings', {
          ...stored,
          instituteName: values.instituteName,
          phone: values.phone,
          contactEmail: values.email,
        });
      } catch {
        // Not reported: the first-login details below carry the contact number again.
      }
      const opened = await page.finish_first_login(user, first_login_details(values));
      if (opened) {
        // Raised once the workspace's header is there to show it.
        await new Promise((resolve) => window.requestAnimationFrame(() => window.setTimeout(resolve, 0)));
        page.show_notice(translate('Your institute account is ready. Welcome, {name}.', { name: user.name }));
      }
    });
  };

  const begin = async (recovery: boolean) => {
    if (waiting) return;
    setWaiting(true);
    setLocalError('');
    try {
      const reply = await plainCall<{ user?: UserProfile } & Partial<GoogleStepReply>>(
        recovery ? 'beginGooglePasswordRecovery' : 'beginGoogleSignIn',
      );
      if (reply?.user) await authenticated(reply.user);
      else setPending(reply as GoogleStepReply);
    } catch (failure) {
      setLocalError(shown_text(failure, translate));
    } finally {
      setWaiting(false);
    }
  };

  const finish = async (values: FormRecord) => {
    if (pending === null) return false;
    setLocalError('');
    try {
      const reply = await plainCall<{ user: UserProfile }>(
        pending.mode === 'recover' ? 'finishGooglePasswordRecovery' : 'finishGoogleSignIn',
        google_finish_input(pending.mode, values),
      );
      const mode = pending.mode;
      setPending(null);
      await authenticated(reply.user, mode === 'setup' ? first_login_details(values) : undefined);
      return true;
    } catch (failure) {
      setLocalError(shown_text(failure, translate));
      return false;
    }
  };

  const cancel = async () => {
    try {
      await plainCall('cancelGoogleSignIn');
      setPending(null);
      setLocalError('');
    } catch (failure) {
      setLocalError(shown_text(failure, translate));
    }
  };

  const forgotWhileLinking = async () => {
    if (waiting) return;
    setWaiting(true);
    setLocalError('');
    try {
      setPending(await plainCall<GoogleStepReply>('prepareGooglePasswordRecovery'));
    } catch (failure) {
      setLocalError(shown_text(failure, translate));
    } finally {
      setWaiting(false);
    }
  };

  const notice = page.notice === '' ? '' : shown_text(page.notice, translate);

  return (
    <main className={`auth-layout signin${signingUp || settingUp ? ' signup' : ''}`}>
      <Intro />
      <section className="signin-panel">
        <header className="signin-topbar" onMouseDown={title_bar_mouse_down}>
          <label className="language-select">
            <GlobeIcon />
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
        {settingUp && pending !== null ? (
          <GoogleSetupForm pending={pending} error={localError} waiting={waiting} onFinish={finish} onCancel={() => void cancel()} />
        ) : (
          <div className="signin-card panel">
            <p className="eyebrow">{translate(signingUp ? 'GET STARTED' : 'Account access')}</p>
            <h2>{translate(signingUp ? 'Create institute account' : 'Welcome back.')}</h2>
            <div className="tabs" role="tablist" aria-label={translate('Account access')}>
              {(['signIn', 'signUp'] as const).map((value) => (
                <button
                  key={value}
                  type="button"
                  role="tab"
                  id={`signin-tab-${value}`}
                  aria-controls="signin-tabpanel"
                  aria-selected={tab === value}
                  disabled={waiting}
                  onClick={() => setTab(value)}
                >
                  {translate(value === 'signIn' ? 'Sign in' : 'Sign up')}
                </button>
              ))}
            </div>
            <div role="tabpanel" id="signin-tabpanel" aria-labelledby={`signin-tab-${tab}`}>
              {notice !== '' && (
                <p className={page.noticeIsError ? 'notice error' : 'notice'} role={page.noticeIsError ? 'alert' : 'status'}>
                  {notice}
                </p>
              )}
              {localError !== '' && pending === null && (
                <p className="notice error" role="alert">
                  {localError}
                </p>
              )}
              {accountExists && (
                <p className="notice" role="status">
                  {translate('This device already has an account. Use Sign in to access it.')}
                </p>
              )}
              <button
                type="button"
                className="google-button"
                disabled={accountExists || waiting}
                onClick={() => void begin(false)}
              >
                <GoogleMark />
                {translate(waiting ? 'Waiting for Google…' : signingUp ? 'Sign up with Google' : 'Continue with Google')}
              </button>
              {waiting && (
                <p className="google-waiting" role="status">
                  {translate('Complete sign-in in your browser, then return here. This request expires after two minutes.')}
                </p>
              )}
              <p className="signin-divider">
                <span>{translate(signingUp ? 'or sign up with email' : 'or continue with email')}</span>
              </p>
              <FormShell key={tab} className="signin-form" onSave={signingUp ? signUp : signIn}>
                {signingUp && (
                  <label className="field">
                    <span className="field-caption">{translate('Full name')}</span>
                    <input name="name" required maxLength={120} autoComplete="name" />
                  </label>
                )}
                <label className="field">
                  <span className="field-caption">{translate('Email')}</span>
                  <input name="email" type="email" required autoComplete="username" />
                </label>
                <label className="field">
                  <span className="field-caption">{translate('Password')}</span>
                  <input
                    name="password"
                    type={showPassword ? 'text' : 'password'}
                    required
                    minLength={8}
                    autoComplete={signingUp ? 'new-password' : 'current-password'}
                  />
                </label>
                {signingUp && (
                  <label className="field">
                    <span className="field-caption">{translate('Confirm password')}</span>
                    <input name="confirmPassword" type={showPassword ? 'text' : 'password'} required minLength={8} autoComplete="new-password" />
                  </label>
                )}
                <label className="show-password">
                  <input type="checkbox" checked={showPassword} onChange={(event) => setShowPassword(event.target.checked)} />
                  {translate('Show password')}
                </label>
                {signingUp && (
                  <InstituteDetailsFieldset />
                )}
                <button type="submit" className="primary" disabled={accountExists}>
                  {translate(signingUp ? 'Create account' : 'Sign in')}
                </button>
              </FormShell>
              {!signingUp && !page.setupRequired && (
                <button type="button" className="text-button forgot-password" disabled={waiting} onClick={() => void begin(true)}>
                  {translate('Forgot password?')}
                </button>
              )}
              {!signingUp && (
                <p className="signin-note">{translate('Sign in once on this computer. Reopen offline without signing in again, until you sign out.')}</p>
              )}
            </div>
            <footer className="signin-footer">
              {translate('Saved on this computer')} · {translate('Works offline')}
            </footer>
          </div>
        )}
      </section>
      {pending !== null && pending.mode !== 'setup' && (
        <GoogleDialog
          pending={pending}
          error={localError}
          waiting={waiting}
          onFinish={finish}
          onCancel={() => void cancel()}
          onForgot={() => void forgotWhileLinking()}
        />
      )}
    </main>
  );
}

