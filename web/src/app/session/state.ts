import { useCallback, useRef, useState } from 'react';
import { first_answer, names_user } from '../../bridge/firstCalls';
import type { StartupStage } from '../../page/screen';
import type { AuthStatus, InstituteSettings, UserProfile, WorkspaceStatus } from '../../page/types';

/**
 * Who is signed in and the workspace they opened: the start-up's progress, the lock, the
 * institute settings, and for whom and on which day the workspace was last loaded.
 */
export function useSessionState() {
  // When the remembered session is already known to be signed out, the start-up sequence has
  // nothing left to show and the first draw is the sign-in screen; the sequence still runs and
  // arrives at the same values.
  const [signedOutAtStart] = useState(() => {
    const early = first_answer<AuthStatus>('authStatus');
    return early !== undefined && !names_user(early) ? early : null;
  });
  const [user, setUserState] = useState<UserProfile | null>(null);
  const [setupRequired, setSetupRequired] = useState(signedOutAtStart?.setupRequired === true);
  const [loading, setLoading] = useState(signedOutAtStart === null);
  const [stage, setStage] = useState<StartupStage>(signedOutAtStart === null ? 0 : 'signInReady');
  const [workspaceStatus, setWorkspaceStatus] = useState<WorkspaceStatus | null>(null);
  const [settings, setSettingsState] = useState<InstituteSettings | null>(null);
  const [loadedUserId, setLoadedUserId] = useState('');
  const [loadedDate, setLoadedDate] = useState('');
  const [pinDialogOpen, setPinDialogOpen] = useState(false);

  // Operations read the latest values through this, so a step that awaits never acts on a
  // value from before the wait; they write to it what they set, for the steps after them.
  const latest = useRef({ user, settings, loadedUserId, loadedDate, workspaceStatus });
  latest.current = { user, settings, loadedUserId, loadedDate, workspaceStatus };

  const setUser = useCallback((next: UserProfile) => setUserState(next), []);
  const setSettings = useCallback((next: InstituteSettings) => {
    latest.current.settings = next;
    setSettingsState(next);
  }, []);
  const user_now = useCallback(() => latest.current.user, []);
  const settings_now = useCallback(() => latest.current.settings, []);
  const is_locked = useCallback(() => latest.current.workspaceStatus?.locked === true, []);

  return {
    latest,
    user,
    setUser,
    setUserState,
    setupRequired,
    setSetupRequired,
    loading,
    setLoading,
    stage,
    setStage,
    workspaceStatus,
    setWorkspaceStatus,
    settings,
    setSettings,
    setLoadedUserId,
    setLoadedDate,
    pinDialogOpen,
    setPinDialogOpen,
    user_now,
    settings_now,
    is_locked,
  };
}

export type SessionState = ReturnType<typeof useSessionState>;
