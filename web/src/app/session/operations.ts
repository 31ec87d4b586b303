import { useCallback, useRef } from 'react';
import { call, plainCall } from '../../bridge/call';
import { may_leave } from '../../bridge/closeGuard';
import { failure_text } from '../../bridge/errors';
import { take_first_call } from '../../bridge/firstCalls';
import { institute_today } from '../../format';
import { translate_in } from '../../i18n';
import type { SectionId, StartupStage } from '../../page/screen';
import type { AppInfo, FirstLoginDetails, InstituteSettings, Row, UserProfile, WorkspaceStatus } from '../../page/types';
import { first_login_details } from '../firstLogin';
import { load_workspace_frames } from '../workspaceFrames';
import type { SessionState } from './state';

/** Shown whenever a workspace opens in a run that imported the older edition's data. */
export const COPIED_DATA_TEXT =
  'Data from the earlier edition of Ulvara Institute was copied safely. Use this app for new records; the original database is unchanged.';

/** Shown whenever a workspace opens in a run that did not apply a log left beside the database. */
export const LOG_SET_ASIDE_TEXT =
  'Changes an earlier run left beside the database did not fit the file there (was a backup put in its place?), so they were not applied. They are kept in {file}.';

/** What the session's operations act on besides the session itself. */
export interface SessionParts {
  refresh_workspace_data: (date?: string, settings?: InstituteSettings | null) => Promise<void>;
  remember_date: (day: string) => void;
  setCheckInsToday: (count: number) => void;
  setSection: (section: SectionId) => void;
  show_notice: (text: string, isError?: boolean) => void;
  clear_notice: () => void;
  run_with_notice: (action: () => Promise<unknown>, successText?: string) => Promise<boolean>;
  /** Raises a notice once a screen that shows it is drawn. */
  hold_notice: (text: string) => void;
  drop_kept_work: () => void;
  language_now: () => string;
  setDeviceLanguage: (language: string) => void;
}

/** Opening a workspace, finishing the first sign-in, coming back from the lock and signing out. */
export function useSessionOperations(session: SessionState, parts: SessionParts) {
  const { latest, setUserState, setSetupRequired, setWorkspaceStatus, setSettings, setLoadedUserId, setLoadedDate, setPinDialogOpen } =
    session;
  const {
    refresh_workspace_data, remember_date, setCheckInsToday, setSection, show_notice, clear_notice, run_with_notice, hold_notice,
    drop_kept_work, language_now, setDeviceLanguage,
  } = parts;

  // Each opening of a workspace (and each sign-out) starts a new generation; answers that
  // belong to an older one are dropped.
  const generation = useRef(0);

  const open_workspace = useCallback(
    async (given: UserProfile, report?: (stage: StartupStage) => void, knownStatus?: WorkspaceStatus) => {
      const mine = ++generation.current;
      const current = () => mine === generation.current;
      drop_kept_work();
      report?.(1);
      setSetupRequired(false);
      // Both workspace screens are in before either can be shown.
      const [status] = await Promise.all([
        knownStatus ?? take_first_call<WorkspaceStatus>('workspaceSecurityStatus') ?? call<WorkspaceStatus>('workspaceSecurityStatus'),
        load_workspace_frames(),
      ]);
      if (!current()) return;
      setWorkspaceStatus(status);
      if (status.locked || status.setupRequired) {
        setUserState(given);
        latest.current.user = given;
        report?.(3);
        return;
      }
      const [loadedSettings, profile] = await Promise.all([
        call<InstituteSettings>('getSettings'),
        call<UserProfile>('getProfile'),
      ]);
      if (!current()) return;
      setSettings(loadedSettings);
      setUserState(profile);
      latest.current.user = profile;
      setSection('overview');
      const day = institute_today(loadedSettings);
      remember_date(day);
      report?.(2);
      await refresh_workspace_data(day, loadedSettings);
      if (!current()) return;
      setLoadedUserId(profile.id);
      latest.current.loadedUserId = profile.id;
      const loadedOn = institute_today(loadedSettings);
      setLoadedDate(loadedOn);
      latest.current.loadedDate = loadedOn;
      report?.(3);
      const info = await plainCall<AppInfo>('appInfo');
      if (!current()) return;
      if (info?.migrated === true) show_notice(COPIED_DATA_TEXT);
      // Held like the reload notice: the workspace and its bell may not be drawn yet.
      const logSetAside = info?.logSetAside;
      if (typeof logSetAside === 'string' && logSetAside !== '') {
        hold_notice(translate_in(language_now(), LOG_SET_ASIDE_TEXT, { file: logSetAside }));
      }
    },
    [
      latest, setUserState, setSetupRequired, setWorkspaceStatus, setSettings, setLoadedUserId, setLoadedDate, refresh_workspace_data,
      remember_date, setSection, show_notice, hold_notice, drop_kept_work, language_now,
    ],
  );

  const finish_first_login = useCallback(
    async (given: UserProfile, details: FirstLoginDetails) => {
      let status = await call<WorkspaceStatus>('workspaceSecurityStatus');
      if (status.setupRequired && !status.locked) {
        try {
          status = await call<WorkspaceStatus>('completeInitialSetup', first_login_details(details));
        } catch (failure) {
          await open_workspace(given, undefined, status);
          show_notice(failure_text(failure), true);
          return false;
        }
      }
      await open_workspace(given, undefined, status);
      return true;
    },
    [open_workspace, show_notice],
  );

  const resume_after_unlock = useCallback(
    async (status: WorkspaceStatus) => {
      const { user: who, settings: loaded, loadedUserId: loadedFor, loadedDate: loadedOn } = latest.current;
      if (who === null) return;
      if (loaded === null || loadedFor !== who.id) {
        await open_workspace(who, undefined, status);
        return;
      }
      setWorkspaceStatus(status);
      const today = institute_today(loaded);
      if (today === loadedOn) return;
      setLoadedDate(today);
      latest.current.loadedDate = today;
      try {
        const rows = await call<Row[]>('attendanceFor', today);
        setCheckInsToday(rows.length);
      } catch (failure) {
        show_notice(failure_text(failure), true);
      }
    },
    [latest, setWorkspaceStatus, setLoadedDate, setCheckInsToday, open_workspace, show_notice],
  );

  const sign_out_of_workspace = useCallback(
    async () => {
      // Signing out throws away what a screen has not saved, so its question comes first.
      if (!may_leave()) return false;
      return run_with_notice(async () => {
        await call('signOut');
        generation.current += 1;
        drop_kept_work();
        setLoadedUserId('');
        latest.current.loadedUserId = '';
        setWorkspaceStatus(null);
        setPinDialogOpen(false);
        setDeviceLanguage(language_now());
        setUserState(null);
        latest.current.user = null;
        clear_notice();
        setSetupRequired(false);
      });
    },
    [
      latest, run_with_notice, drop_kept_work, setLoadedUserId, setWorkspaceStatus, setPinDialogOpen, setDeviceLanguage, language_now,
      setUserState, clear_notice, setSetupRequired,
    ],
  );

  return { open_workspace, finish_first_login, resume_after_unlock, sign_out_of_workspace };
}
