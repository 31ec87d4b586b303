import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { call } from '../bridge/call';
import { failure_text, shown_text } from '../bridge/errors';
import { title_bar_mouse_down } from '../bridge/titleBar';
import { WindowControls } from '../bridge/WindowControls';
import { useTranslate } from '../i18n';
import { useTopmostDialog } from '../ui/modal';
import { NOTIFICATION_EVENT, type NoticeDetail } from '../ui/notify';
import { useToastsClearOfActions } from '../ui/toastPlacement';
import { AppearancePicker } from './AppearancePicker';
import { Avatar } from './Avatar';
import { usePage } from '../page/pageContext';
import { take_unlocked } from './unlockFocus';
import { useTitleBarFit } from './titleBarFit';
import { SECTIONS } from '../page/screen';
import type { WorkspaceStatus } from '../page/types';

/** Window event that opens the keyboard shortcut help. */
export const SHORTCUT_HELP_EVENT = 'institute-shortcut-help';

const MAX_TOASTS = 3;
// What the header gives up, in this order, while its words do not fit on one row (layout.css):
// the notification summary; the words beside the appearance and notification icons; the lock's
// word; the shortcut help's name (its keyboard icon stays); tighter spacing; the frame narrows as
// in a narrow window; "WORKSPACE" before the section name; last, the actions take a row of their
// own under the section name. Each control keeps its words on one line throughout.
const HEADER_FIT_STEPS = ['summary', 'words', 'lock', 'shortcuts', 'compact', 'frame', 'root', 'wrap'] as const;
const MAX_ITEMS = 30;
const TOAST_MS = 5000;
const ERROR_TOAST_MS = 9000;

interface NotificationItem {
  id: string;
  message: string;
  error: boolean;
}

/** What the header shows of an available update (owners only). */
export interface AvailableUpdate {
  version: string;
  /** An update operation runs (download or install). */
  running: boolean;
  /** The download is ready to install. */
  ready: boolean;
  review: () => void;
  update: () => void;
}

/**
 * A new notice joins the toasts: toasts with the same message go, only the last two others
 * stay, and the new one comes last.
 */
export function next_toasts(toasts: readonly NoticeDetail[], notice: NoticeDetail): NoticeDetail[] {
  return [...toasts.filter((toast) => toast.message !== notice.message).slice(-(MAX_TOASTS - 1)), notice];
}

type Menu = 'notifications' | 'profile' | null;

function LockIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" aria-hidden="true">
      <rect x="5" y="10.5" width="14" height="10" rx="2" />
      <path d="M8 10.5V8a4 4 0 0 1 8 0v2.5" />
    </svg>
  );
}

function KeyboardIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" aria-hidden="true">
      <rect x="3" y="6.5" width="18" height="11" rx="2" />
      <path d="M7 10h.01M10.3 10h.01M13.7 10h.01M17 10h.01M8 14h8" />
    </svg>
  );
}

function BellIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" aria-hidden="true">
      <path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15z" />
      <path d="M10 20.5a2 2 0 0 0 4 0" />
    </svg>
  );
}

function ToastSymbol({ error }: { error: boolean }) {
  return (
    <svg className="toast-symbol" width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" aria-hidden="true">
      {error ? (
        <>
          <circle cx="12" cy="12" r="9" />
          <path d="M12 7.5v5.5M12 16.5v.01" />
        </>
      ) : (
        <path d="m5 12.5 4.5 4.5L19 7.5" />
      )}
    </svg>
  );
}

/** The header of the main layout: breadcrumb, header actions, toasts and the window controls. */
export function Header({ update = null }: { update?: AvailableUpdate | null }) {
  const translate = useTranslate();
  const page = usePage();
  const { user, isOwner, section, show_notice, run_with_notice } = page;
  const [toasts, setToasts] = useState<NoticeDetail[]>([]);
  const [errors, setErrors] = useState<NotificationItem[]>([]);
  const [seen, setSeen] = useState<ReadonlySet<string>>(new Set());
  const [openMenu, setOpenMenu] = useState<Menu>(null);
  const [locking, setLocking] = useState(false);
  const lockRunning = useRef(false);
  const timers = useRef(new Map<string, number>());
  const actions = useRef<HTMLDivElement>(null);
  const notificationButton = useRef<HTMLButtonElement>(null);
  const accountButton = useRef<HTMLButtonElement>(null);
  const lockButton = useRef<HTMLButtonElement>(null);
  const topmost = useTopmostDialog();
  const stack = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLElement>(null);
  useTitleBarFit(bar, HEADER_FIT_STEPS);

  const dismiss = useCallback((id: string) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) window.clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  useEffect(() => {
    const pending = timers.current;
    const receive = (event: Event) => {
      const detail = (event as CustomEvent<NoticeDetail>).detail;
      if (detail === null || typeof detail !== 'object' || typeof detail.message !== 'string') return;
      const notice: NoticeDetail = { id: String(detail.id), message: detail.message, error: detail.error === true };
      setToasts((list) => {
        const next = next_toasts(list, notice);
        // Toasts that left the list take their timers with them.
        for (const toast of list) {
          if (!next.includes(toast)) {
            window.clearTimeout(pending.get(toast.id));
            pending.delete(toast.id);
          }
        }
        return next;
      });
      pending.set(notice.id, window.setTimeout(() => dismiss(notice.id), notice.error ? ERROR_TOAST_MS : TOAST_MS));
      if (notice.error) setErrors((list) => [notice, ...list].slice(0, MAX_ITEMS));
    };
    window.addEventListener(NOTIFICATION_EVENT, receive);
    return () => {
      window.removeEventListener(NOTIFICATION_EVENT, receive);
      for (const timer of pending.values()) window.clearTimeout(timer);
      pending.clear();
    };
  }, [dismiss]);

  // Only a new version is news; a change of language is not.
  const translateNow = useRef(translate);
  translateNow.current = translate;
  const updateVersion = update?.version;
  useEffect(() => {
    if (updateVersion !== undefined) show_notice(translateNow.current('Update available: {version}', { version: updateVersion }));
  }, [updateVersion, show_notice]);

  const items: NotificationItem[] = [
    ...(update !== null
      ? [{ id: `update-${update.version}`, message: translate('Update available: {version}', { version: update.version }), error: false }]
      : []),
    ...errors,
  ];
  const unseen = items.filter((item) => !seen.has(item.id)).length;
  const currentItems = useRef(items);
  currentItems.current = items;

  const toggle = (menu: Exclude<Menu, null>) => {
    if (menu === 'notifications') setSeen(new Set(items.map((item) => item.id)));
    setOpenMenu((current) => (current === menu ? null : menu));
  };

  useEffect(() => {
    if (openMenu === null) return undefined;
    const opener = openMenu === 'notifications' ? notificationButton.current : accountButton.current;
    const markSeen = () => {
      if (openMenu === 'notifications') setSeen(new Set(currentItems.current.map((item) => item.id)));
    };
    const press = (event: PointerEvent) => {
      if (event.target instanceof Node && actions.current?.contains(event.target)) return;
      markSeen();
      setOpenMenu(null);
    };
    const key = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      markSeen();
      setOpenMenu(null);
      opener?.focus();
    };
    document.addEventListener('pointerdown', press);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('pointerdown', press);
      document.removeEventListener('keydown', key);
    };
  }, [openMenu]);

  const lock = async () => {
    if (lockRunning.current) return;
    lockRunning.current = true;
    setLocking(true);
    try {
      const status = await call<WorkspaceStatus>('workspaceSecurityStatus');
      if (!status.pinConfigured) {
        if (isOwner) page.setPinDialogOpen(true);
        else show_notice('Ask the owner to set up the security PIN before locking the workspace.', true);
        return;
      }
      page.setWorkspaceStatus(await call<WorkspaceStatus>('lockWorkspace'));
    } catch (failure) {
      show_notice(failure_text(failure), true);
    } finally {
      lockRunning.current = false;
      setLocking(false);
    }
  };

  const backUp = () => {
    setOpenMenu(null);
    void run_with_notice(async () => {
      const path = await call<string | null>('backup');
      if (typeof path === 'string') show_notice(translate('Backup saved to {path}', { path }));
    });
  };

  useToastsClearOfActions(stack, topmost, toasts.length);

  // Back from the lock screen: the focus returns to the button the workspace was locked with.
  useLayoutEffect(() => {
    if (!take_unlocked()) return;
    const active = document.activeElement;
    if (active === null || active === document.body) lockButton.current?.focus({ preventScroll: true });
  }, []);

  const current = SECTIONS.find((candidate) => candidate.id === section);

  const toastStack = (
    <div className="toast-stack" ref={stack}>
      {toasts.map((toast) => (
        <div key={toast.id} className={toast.error ? 'toast error' : 'toast'} role={toast.error ? 'alert' : 'status'}>
          <ToastSymbol error={toast.error} />
          <div className="toast-body">
            <strong>{translate(toast.error ? 'Please check' : 'Notification')}</strong>
            <span>{shown_text(toast.message, translate)}</span>
          </div>
          <button
            type="button"
            className="toast-dismiss"
            aria-label={translate('Dismiss notification')}
            title={translate('Dismiss notification')}
            onClick={() => dismiss(toast.id)}
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );

  return (
    <header className="topbar" ref={bar} onMouseDown={title_bar_mouse_down}>
      <nav className="breadcrumb" aria-label={translate('WORKSPACE')} data-fit-whole="">
        <span className="breadcrumb-root">{translate('WORKSPACE')}</span>
        <span className="breadcrumb-separator" aria-hidden="true">
          /
        </span>
        {/* As wide as the longest section name, so the header takes the same steps, and its
            controls stand in the same place, on every section. */}
        <span className="breadcrumb-name">
          <span className="breadcrumb-current">{translate(current?.label ?? 'Overview')}</span>
          {SECTIONS.filter((other) => other.id !== current?.id).map((other) => (
            <span key={other.id} className="breadcrumb-room" aria-hidden="true">
              {translate(other.label)}
            </span>
          ))}
        </span>
      </nav>
      <div className="header-actions" ref={actions} data-fit-whole="">
        <button
          ref={lockButton}
          type="button"
          className="secondary lock-button"
          aria-label={translate('Lock workspace')}
          title={translate('Lock workspace')}
          // Marked rather than disabled: a disabled button drops the focus, and the PIN
          // dialog this may open gives the focus back to it when it closes.
          aria-disabled={locking}
          onClick={() => void lock()}
        >
          <LockIcon />
          <span aria-hidden="true">{translate('Lock')}</span>
        </button>
        <AppearancePicker withLabels />
        <button
          type="button"
          className="secondary shortcuts-button"
          aria-label={translate('Keyboard Shortcuts')}
          title={translate('Keyboard Shortcuts')}
          onClick={() => window.dispatchEvent(new Event(SHORTCUT_HELP_EVENT))}
        >
          <KeyboardIcon />
          <span aria-hidden="true">{translate('Keyboard Shortcuts')}</span>
        </button>
        <div className="menu-anchor">
          <button
            ref={notificationButton}
            type="button"
            className="notification-button"
            aria-label={translate('Notifications')}
            title={translate('Notifications')}
            aria-expanded={openMenu === 'notifications'}
            onClick={() => toggle('notifications')}
          >
            <BellIcon />
            <span className="notification-word">{translate('Notifications')}</span>
            <span className="notification-count">{unseen}</span>
            <span className="notification-summary">{items.length > 0 ? shown_text(items[0].message, translate) : translate('No notifications')}</span>
          </button>
          {openMenu === 'notifications' && (
            <div className="notification-panel menu-panel">
              <h3>{translate('Notifications')}</h3>
              {items.length === 0 ? (
                <p className="empty-line">{translate('No notifications')}</p>
              ) : (
                <ul>
                  {items.map((item) => (
                    <li key={item.id} className={item.error ? 'error' : undefined}>
                      <span>{shown_text(item.message, translate)}</span>
                      {update !== null && item.id === `update-${update.version}` && (
                        <span className="notification-actions">
                          <button
                            type="button"
                            className="text-button"
                            onClick={() => {
                              setOpenMenu(null);
                              update.review();
                            }}
                          >
                            {translate('Review update')}
                          </button>
                          <button
                            type="button"
                            className="primary"
                            disabled={update.running}
                            onClick={() => {
                              setOpenMenu(null);
                              update.update();
                            }}
                          >
                            {translate(update.running ? 'Downloading update…' : update.ready ? 'Restart and install' : 'Update now')}
                          </button>
                        </span>
                      )}
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}
        </div>
        <div className="menu-anchor">
          <button
            ref={accountButton}
            type="button"
            className="avatar-button"
            aria-label={translate('Account menu')}
            aria-expanded={openMenu === 'profile'}
            onClick={() => toggle('profile')}
          >
            <Avatar name={user?.name ?? ''} picture={user?.picture ?? ''} />
          </button>
          {openMenu === 'profile' && (
            <div className="account-menu menu-panel">
              <strong className="account-name">{user?.name}</strong>
              <button
                type="button"
                onClick={() => {
                  setOpenMenu(null);
                  page.openSection('profile');
                }}
              >
                {translate('My profile')}
              </button>
              <button type="button" onClick={backUp}>
                {translate('Back up')}
              </button>
              <button
                type="button"
                onClick={() => {
                  setOpenMenu(null);
                  void page.sign_out_of_workspace();
                }}
              >
                {translate('Sign out')}
              </button>
            </div>
          )}
        </div>
        <button type="button" className="secondary" onClick={() => void page.sign_out_of_workspace()}>
          {translate('Sign out')}
        </button>
      </div>
      <WindowControls />
      {createPortal(toastStack, topmost ?? document.body)}
    </header>
  );
}
