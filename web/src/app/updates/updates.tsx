// The owner's update status as the page knows it, the background checks that keep it fresh
// and the one-step update the header offers. The native side moves the phases; the page only
// asks for the status and starts the next step.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import { call } from '../../bridge/call';
import { UPDATES_NOT_CONFIGURED_TEXT, useTranslate } from '../../i18n';
import type { AvailableUpdate } from '../Header';
import { usePage } from '../../page/pageContext';

export interface UpdateStatus {
  version: string;
  phase: 'idle' | 'checking' | 'available' | 'current' | 'downloading' | 'ready' | 'installing' | 'error' | string;
  availableVersion: string;
  percent: number;
  message: string;
  configured: boolean;
}

export const INSTALL_QUESTION =
  'Save your work before restarting. Back up your database and install the downloaded update now?';

const CHECK_DELAY_MS = 2000;
const CHECK_EVERY_MS = 21_600_000;

/** Phases after which a check may ask the server again. */
export function needs_check(phase: string): boolean {
  return phase === 'idle' || phase === 'current' || phase === 'error';
}

export interface UpdateController {
  state: UpdateStatus | null;
  store: (status: UpdateStatus) => void;
  busy: boolean;
  update_now: () => void;
}

const Context = createContext<UpdateController | null>(null);
export const UpdateProvider = Context.Provider;

export function useUpdates(): UpdateController {
  const value = useContext(Context);
  if (value === null) throw new Error('The update controller is missing from the main layout.');
  return value;
}

/**
 * Background checks while an owner is signed in (2 seconds after the owner arrives, on window
 * focus, when the connection returns and every 6 hours) and the one-step update. Staff never
 * check. Background failures are ignored: they leave the last known state.
 */
export function useUpdateController(): { controller: UpdateController; header: AvailableUpdate | null } {
  const translate = useTranslate();
  const page = usePage();
  const { user, isOwner, run_with_notice, openSettings } = page;
  const userId = user?.id ?? '';
  const [state, setState] = useState<UpdateStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const owner = useRef({ userId, isOwner });
  owner.current = { userId, isOwner };

  // A reply that arrives after the user changed belongs to the earlier user.
  const store = useCallback((status: UpdateStatus) => {
    if (owner.current.isOwner) setState(status);
  }, []);

  useEffect(() => {
    setState(null);
    if (!isOwner || userId === '') return undefined;
    let live = true;
    const check = async () => {
      if (!navigator.onLine) return;
      try {
        let status = await call<UpdateStatus>('updateStatus');
        if (needs_check(status.phase)) status = await call<UpdateStatus>('checkForUpdate');
        if (live) setState(status);
      } catch {
        // A refused or failed background check changes nothing.
      }
    };
    const first = window.setTimeout(() => void check(), CHECK_DELAY_MS);
    const every = window.setInterval(() => void check(), CHECK_EVERY_MS);
    const again = () => void check();
    window.addEventListener('focus', again);
    window.addEventListener('online', again);
    return () => {
      live = false;
      window.clearTimeout(first);
      window.clearInterval(every);
      window.removeEventListener('focus', again);
      window.removeEventListener('online', again);
    };
  }, [isOwner, userId]);

  const translateNow = useRef(translate);
  translateNow.current = translate;

  const update_now = useCallback(() => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    openSettings('updates');
    void run_with_notice(async () => {
      let status = await call<UpdateStatus>('updateStatus');
      store(status);
      if (!status.configured) throw new Error(UPDATES_NOT_CONFIGURED_TEXT);
      if (needs_check(status.phase)) {
        status = await call<UpdateStatus>('checkForUpdate');
        store(status);
      }
      if (status.phase === 'available') {
        status = await call<UpdateStatus>('downloadUpdate');
        store(status);
      } else if (status.phase === 'ready' && window.confirm(translateNow.current(INSTALL_QUESTION))) {
        status = await call<UpdateStatus>('installUpdate');
        store(status);
      }
      if (status.phase === 'error') throw new Error(status.message !== '' ? status.message : 'Update failed. Please try again.');
    }).finally(() => {
      running.current = false;
      setBusy(false);
    });
  }, [openSettings, run_with_notice, store]);

  const controller = useMemo(() => ({ state, store, busy, update_now }), [state, store, busy, update_now]);
  const shown = isOwner && state !== null && (state.phase === 'available' || state.phase === 'ready');
  const header: AvailableUpdate | null = shown
    ? {
        version: state.availableVersion,
        running: busy,
        ready: state.phase === 'ready',
        review: () => openSettings('updates'),
        update: update_now,
      }
    : null;
  return { controller, header };
}
