import { title_bar_mouse_down } from '../bridge/titleBar';
import { WindowControls } from '../bridge/WindowControls';
import { useTranslate } from '../i18n';
import iconUrl from '../assets/128x128.png';
import { AppearancePicker } from './AppearancePicker';
import { usePage } from './PageRoot';

/** The screen of a signed-in user whose workspace is locked or who still owes the first-login details. */
export function AccessScreen({ locked }: { locked: boolean }) {
  const translate = useTranslate();
  const page = usePage();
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
      <section className="access-intro">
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
        {page.notice !== '' && page.noticeIsError && (
          <p className="notice error" role="alert">
            {page.notice}
          </p>
        )}
      </section>
    </main>
  );
}
