import { Suspense, lazy } from 'react';
import { call } from '../bridge/call';
import { failure_text } from '../bridge/errors';
import { useTranslate } from '../i18n';
import iconUrl from '../assets/128x128.png';
import wordmarkUrl from '../assets/name-logo-clean.png';
import { Popup } from '../ui/dialogs';
import { Icon } from '../ui/Icon';
import { RecordsWorkspace } from '../sections/records/RecordsWorkspace';
import { SharedListsProvider } from '../data/sharedLists';
import { SecurityPinPanel } from './access/SecurityPinPanel';
import { Avatar } from './Avatar';
import { WorkspaceGuide } from './guide/WorkspaceGuide';
import { WorkspaceShortcuts } from './shortcuts/WorkspaceShortcuts';
import { UpdateProvider, useUpdateController } from './updates/updates';
import { Header } from './Header';
import { usePage } from '../page/pageContext';
import { sections_for } from '../page/screen';
import type { WorkspaceStatus } from '../page/types';
import { OverviewView, ProfileView, RECORD_VIEWS, SettingsView, is_record_section } from './sectionViews';

// The card view brings the code encoders; it loads the first time a card is opened.
const StudentCardView = lazy(() =>
  import('../sections/attendance/StudentCardView').then((m) => ({ default: m.StudentCardView })),
);

function Sidebar() {
  const translate = useTranslate();
  const page = usePage();
  const { user, section } = page;
  return (
    <div className="sidebar-frame">
    <aside className="sidebar">
      <div className="sidebar-brand">
        <img className="app-mark" src={iconUrl} width={36} height={36} alt="" />
        <div>
          <img className="wordmark" src={wordmarkUrl} width={80} height={40} alt="Ulvara" />
          <span className="sidebar-tagline">{translate('INSTITUTE OS · OFFLINE')}</span>
        </div>
      </div>
      <p className="section-caption">{translate('WORKSPACE')}</p>
      <nav className="sidebar-nav" aria-label={translate('Main navigation')}>
        {sections_for(user?.role).map((item) => (
          <button
            key={item.id}
            type="button"
            data-page={item.id}
            className={item.id === section ? 'nav-button active' : 'nav-button'}
            aria-current={item.id === section ? 'page' : undefined}
            onClick={() => (item.id === 'settings' ? page.openSettings('identity') : page.openSection(item.id))}
          >
            <Icon name={item.icon} />
            <span>{translate(item.label)}</span>
          </button>
        ))}
      </nav>
      <div className="sidebar-account">
        <button type="button" className="account-row" onClick={() => page.openSection('profile')}>
          <Avatar name={user?.name ?? ''} picture={user?.picture ?? ''} />
          <span className="account-text">
            <strong>{user?.name}</strong>
            <span>{translate(page.isOwner ? 'Owner / admin' : 'Staff')}</span>
          </span>
        </button>
        <button
          type="button"
          className="icon-button"
          aria-label={translate('Sign out')}
          title={translate('Sign out')}
          onClick={() => void page.sign_out_of_workspace()}
        >
          <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" aria-hidden="true">
            <path d="M14 4.5H6.5a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2H14M10 12h10M16.5 8.5 20 12l-3.5 3.5" />
          </svg>
        </button>
      </div>
      <p className="sidebar-saved">{translate('Saved on this computer')}</p>
    </aside>
    </div>
  );
}

function SectionArea() {
  const page = usePage();
  const { section, settings } = page;
  if (section === 'overview') return <OverviewView />;
  if (section === 'profile') return <ProfileView />;
  if (section === 'settings') return page.isOwner ? <SettingsView /> : null;
  if (is_record_section(section) && settings !== null) {
    return (
      <RecordsWorkspace
        key={section}
        section={section}
        settings={settings}
        isOwner={page.isOwner}
        openCard={page.setCardStudent}
        onChange={() => page.refresh_workspace_data()}
        View={RECORD_VIEWS[section]}
      />
    );
  }
  return null;
}

/** The signed-in workspace: sidebar, header and the current section. */
export function MainLayout() {
  const page = usePage();
  const { setPinDialogOpen, setWorkspaceStatus, show_notice } = page;
  // A PIN first set from the lock button locks the workspace straight away.
  const lock_after_first_pin = () => {
    setPinDialogOpen(false);
    window.requestAnimationFrame(() => {
      call<WorkspaceStatus>('lockWorkspace')
        .then((status) => setWorkspaceStatus(status))
        .catch((failure: unknown) => show_notice(failure_text(failure), true));
    });
  };
  const updates = useUpdateController();
  const installationId = page.settings?.installationId ?? '';
  return (
    <SharedListsProvider students={page.students} classes={page.classes} enrollments={page.enrollments}>
    <div className="app-shell">
      <Sidebar />
      <div className="workspace-column">
        <Header update={updates.header} />
        {page.pinDialogOpen && (
          <Popup title="Set up security PIN" className="security-pin-dialog" onClose={() => page.setPinDialogOpen(false)}>
            <SecurityPinPanel compact onSaved={lock_after_first_pin} />
          </Popup>
        )}
        <main className="workspace-main" data-workspace={page.section}>
          <UpdateProvider value={updates.controller}>
            <Suspense fallback={null}>
              <SectionArea />
            </Suspense>
          </UpdateProvider>
        </main>
      </div>
      {page.cardStudent !== null && page.settings !== null && (
        <Suspense fallback={null}>
          <StudentCardView student={page.cardStudent} settings={page.settings} onClose={() => page.setCardStudent(null)} />
        </Suspense>
      )}
      <WorkspaceShortcuts />
      {installationId !== '' && <WorkspaceGuide installationId={installationId} />}
    </div>
    </SharedListsProvider>
  );
}
