import { title_bar_mouse_down } from '../bridge/titleBar';
import { WindowControls } from '../bridge/WindowControls';
import { shown_text } from '../bridge/errors';
import { useTranslate } from '../i18n';
import iconUrl from '../assets/128x128.png';
import { FirstLoginPanel } from './access/FirstLoginPanel';
import { LockPanel } from './access/LockPanel';
import { AppearancePicker } from './AppearancePicker';
import { usePage } from '../page/pageContext';
import './access/access.css';

function LockSymbol() {
  return (
    <svg className="access-lock-symbol" width="40" height="40" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" aria-hidden="true">
      <rect x="5" y="10.5" width="14" height="10" rx="2" />
      <path d="M8 10.5V8a4 4 0 0 1 8 0v2.5" />
      <path d="M12 14.5v2" />
    </svg>
  );
}

/** The screen of a signed-in user whose workspace is locked or who still owes the first-login details. */
export function AccessScreen({ locked }: { locked: boolean }) {
  const translate = useTranslate();
  const page = usePage();
  const setupError = page.notice !== '' && page.noticeIsError ? shown_text(page.notice, translate) : '';
  return (
    <main className={`workspace-access-screen ${locked ? 'access-locked' : 'access-setup'}`}>
      <header className="access-toolbar" onMouseDown={title_bar_mouse_down}>
        <span className="access-brand">
          <img src={iconUrl} width={32} height={32} alt="" />
          Quillstead
        </span>
        <AppearancePicker />
        <button type="button" className="secondary" onClick={() => void page.sign_out_of_workspace()}>
          {translate('Sign out')}
        </button>
        <WindowControls />
      </header>
      <div className="access-body">
        <section className="access-intro">
          <LockSymbol />
          <h1>{translate(locked ? 'Your workspace is locked.' : 'A quick setup, just once.')}</h1>
          <p>
            {translate(
              locked
                ? 'Your institute records are hidden. Enter the same PIN you use for manual attendance to continue.'
                : 'Add your contact and institute details. You can update them later in Settings and My profile.',
            )}
          </p>
          <p className="access-note">{translate('Saved on this computer')}</p>
        </section>
        <section className="panel access-panel" aria-label={translate(locked ? 'Unlock workspace' : 'First-login setup')}>
          {locked ? (
            <LockPanel />
          ) : (
            page.user !== null && (
              <FirstLoginPanel
                key={page.user.id}
                user={page.user}
                phone={page.workspaceStatus?.phone ?? ''}
                setupError={setupError}
              />
            )
          )}
        </section>
      </div>
    </main>
  );
}
