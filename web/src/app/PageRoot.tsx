import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { call, plainCall } from '../bridge/call';
import { guard_close, may_leave } from '../bridge/closeGuard';
import { failure_text } from '../bridge/errors';
import { first_answer, names_user, take_first_call } from '../bridge/firstCalls';
import { keep_unchanged_rows } from '../data/rows';
import { institute_today } from '../format';
import { apply_language, chosen_number_locale, read_device_language, resolve_language, translate_in } from '../i18n';
import { notify } from '../ui/notify';
import { useAppearance } from '../page/appearance';
import { PageContext, type PageValue, type SettingsTarget } from '../page/pageContext';
import { first_login_details } from './firstLogin';
import { load_workspace_frames, workspace_frames } from './workspaceFrames';
import { choose_screen, is_owner, reachable_section, type SectionId, type StartupStage } from '../page/screen';
import type { AppInfo, AuthStatus, FirstLoginDetails, InstituteSettings, Row, UserProfile, WorkspaceStatus } from '../page/types';

/** Shown when the window had to load the page again after its content process ended. */
export const RELOADED_TEXT =
  'The page stopped unexpectedly and was loaded again. Anything not yet saved must be entered again.';

/** Shown whenever a workspace opens in a run that imported the older edition's data. */
export const COPIED_DATA_TEXT =
  'Data from the earlier edition of Ulvara Institute was copied safely. Use this app for new records; the original database is unchanged.';

/** Shown whenever a workspace opens in a run that did not apply a log left beside the database. */
export const LOG_SET_ASIDE_TEXT =
  'Changes an earlier run left beside the database did not fit the file there (was a backup put in its place?), so they were not applied. They are kept in {file}.';

function computer_date(): string {
  return institute_today(null);
}

/**
 * The page root's state: who is signed in, the institute settings, the workspace status, the
 * overview's record lists and the notice line, with the operations that every screen shares.
 */
export function PageRootProvider({ children }: { children: ReactNode }) {
  // When the remembered session is already known to be signed out, the start-up sequence has
  // nothing left to show and the first draw is the sign-in screen; the sequence below still runs
  // and arrives at the same values.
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
  const [students, setStudents] = useState<Row[]>([]);
  const [classes, setClasses] = useState<Row[]>([]);
  const [enrollments, setEnrollments] = useState<Row[]>([]);
  const [attendanceRows, setAttendanceRows] = useState<Row[]>([]);
  const [checkInsToday, setCheckInsToday] = useState(0);
  // Set when the workspace opens: the first date formatter is costly and the sign-in screen
  // needs none.
  const [rememberedDate, setRememberedDate] = useState('');
  const [loadedUserId, setLoadedUserId] = useState('');
  const [loadedDate, setLoadedDate] = useState('');
  const [section, setSection] = useState<SectionId>('overview');
  const [settingsTarget, setSettingsTarget] = useState<SettingsTarget>({ section: 'identity', request: 0 });
  const [notice, setNotice] = useState('');
  const [noticeIsError, setNoticeIsError] = useState(false);
  const [deviceLanguage, setDeviceLanguage] = useState(() => read_device_language());
  const [cardStudent, setCardStudent] = useState<Row | null>(null);
  const [pinDialogOpen, setPinDialogOpen] = useState(false);
  const [appearance, setAppearance] = useAppearance();

  const language = resolve_language(user, settings, deviceLanguage);
  const numberLocale = chosen_number_locale(user, settings);

  useEffect(() => {
    apply_language(language);
  }, [language]);

  const accent = settings?.accent;
  useEffect(() => {
    document.documentElement.setAttribute('data-accent', typeof accent === 'string' && accent !== '' ? accent : 'violet');
  }, [accent]);

  // Operations read the latest values through this, so a step that awaits never acts on a
  // value from before the wait.
  const latest = useRef({ user, settings, loadedUserId, loadedDate, rememberedDate, language, section, workspaceStatus });
  latest.current = { user, settings, loadedUserId, loadedDate, rememberedDate, language, section, workspaceStatus };

  // Unsaved work of screens that the lock took off the page, until they take it back. While it
  // is held, closing the window or signing out asks its question first.
  const keptWork = useRef(new Map<string, { work: unknown; release: () => void }>());
  const take_work = useCallback((key: string) => {
    const held = keptWork.current.get(key);
    if (held === undefined) return;
    held.release();
    keptWork.current.delete(key);
  }, []);
  const drop_kept_work = useCallback(() => {
    for (const key of Array.from(keptWork.current.keys())) take_work(key);
  }, [take_work]);
  const keep_work = useCallback(
    (key: string, work: unknown, question: () => boolean) => {
      take_work(key);
      const release = guard_close(() => {
        if (!question()) return false;
        take_work(key);
        return true;
      });
      keptWork.current.set(key, { work, release });
    },
    [take_work],
  );
  const kept_work = useCallback((key: string) => keptWork.current.get(key)?.work, []);
  const is_locked = useCallback(() => latest.current.workspaceStatus?.locked === true, []);

  // Each opening of a workspace (and each sign-out) starts a new generation; answers that
  // belong to an older one are dropped.
  const generation = useRef(0);
  const refreshToken = useRef(0);
  // The lists on screen, which the lists read again take their unchanged rows from.
  const shown = useRef({ students, classes, enrollments, attendanceRows });
  shown.current = { students, classes, enrollments, attendanceRows };

  const setUser = useCallback((next: UserProfile) => setUserState(next), []);
  const setSettings = useCallback((next: InstituteSettings) => {
    latest.current.settings = next;
    setSettingsState(next);
  }, []);

  const show_notice = useCallback((text: string, isError = false) => {
    notify(text, isError);
    setNotice(text);
    setNoticeIsError(isError);
  }, []);

  // The window marks a page it loaded again after the content process ended; the mark is
  // dropped at once so a later reload does not repeat the notice. The notice waits for a screen
  // that shows it: on the first draw the workspace's notice stack and bell do not exist yet, and
  // a notice raised then would reach no one.
  const [heldNotices, setHeldNotices] = useState<string[]>(() =>
    new URLSearchParams(window.location.search).has('recovered') ? [RELOADED_TEXT] : [],
  );
  useEffect(() => {
    if (new URLSearchParams(window.location.search).has('recovered')) {
      window.history.replaceState(null, '', window.location.pathname);
    }
  }, []);
  const [framesIn, setFramesIn] = useState(() => workspace_frames() !== null);
  const shownScreen = choose_screen({ loading, user, workspaceStatus });
  useEffect(() => {
    if (heldNotices.length === 0 || shownScreen === 'startup') return undefined;
    // The workspace's frame (with the notice stack) is drawn as soon as its script is in; the
    // stack listens from then on, before this runs in the same commit.
    if (shownScreen !== 'signIn' && !framesIn) {
      let live = true;
      void load_workspace_frames().then(() => {
        if (live) setFramesIn(true);
      });
      return () => {
        live = false;
      };
    }
    setHeldNotices([]);
    for (const text of heldNotices) show_notice(text, true);
    return undefined;
  }, [heldNotices, shownScreen, framesIn, show_notice]);

  const clear_notice = useCallback(() => {
    setNotice('');
    setNoticeIsError(false);
  }, []);

  const run_with_notice = useCallback(
    async (action: () => Promise<unknown>, successText?: string) => {
      try {
        await action();
        if (successText !== undefined) show_notice(successText);
        return true;
      } catch (failure) {
        show_notice(failure_text(failure), true);
        return false;
      }
    },
    [show_notice],
  );

  const refresh_workspace_data = useCallback(async (date?: string, given?: InstituteSettings | null) => {
    const day = date ?? (latest.current.rememberedDate || computer_date());
    const zoneSettings = given === undefined ? latest.current.settings : given;
    const token = ++refreshToken.current;
    const [studentRows, classRows, enrollmentRows, attendance] = await Promise.all([
      call<Row[]>('listStudents'),
      call<Row[]>('listClasses'),
      call<Row[]>('listEnrollments'),
      call<Row[]>('attendanceFor', day),
    ]);
    if (token !== refreshToken.current) return;
    const before = shown.current;
    await Promise.all([
      keep_unchanged_rows(before.students, studentRows),
      keep_unchanged_rows(before.classes, classRows),
      keep_unchanged_rows(before.enrollments, enrollmentRows),
      keep_unchanged_rows(before.attendanceRows, attendance),
    ]);
    if (token !== refreshToken.current) return;
    setStudents(studentRows);
    setClasses(classRows);
    setEnrollments(enrollmentRows);
    setAttendanceRows(attendance);
    setRememberedDate(day);
    latest.current.rememberedDate = day;
    const today = institute_today(zoneSettings);
    if (day === today) {
      setCheckInsToday(attendance.length);
      return;
    }
    const todays = await call<Row[]>('attendanceFor', today);
    if (token === refreshToken.current) setCheckInsToday(todays.length);
  }, []);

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
      setRememberedDate(day);
      latest.current.rememberedDate = day;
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
        setHeldNotices((held) => [...held, translate_in(latest.current.language, LOG_SET_ASIDE_TEXT, { file: logSetAside })]);
      }
    },
    [refresh_workspace_data, setSettings, show_notice, drop_kept_work],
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
    [open_workspace, show_notice],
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
        setDeviceLanguage(latest.current.language);
        setUserState(null);
        latest.current.user = null;
        setNotice('');
        setNoticeIsError(false);
        setSetupRequired(false);
      });
    },
    [run_with_notice, drop_kept_work],
  );

  const openSection = useCallback((next: string) => {
    const target = reachable_section(next, latest.current.user?.role);
    // Another section replaces the current one and whatever it holds unsaved.
    if (target !== latest.current.section && !may_leave()) return false;
    setSection(target);
    latest.current.section = target;
    setNotice('');
    setNoticeIsError(false);
    window.scrollTo(0, 0);
    return true;
  }, []);

  const openSettings = useCallback(
    (subsection: string) => {
      if (!openSection('settings')) return;
      setSettingsTarget((target) => ({ section: subsection, request: target.request + 1 }));
    },
    [openSection],
  );

  // Start-up: restore the remembered session once per page load. A layout effect, so the
  // workspace's calls go out before the first screen is painted rather than after it.
  useLayoutEffect(() => {
    let live = true;
    const report = (next: StartupStage) => {
      if (live) setStage(next);
    };
    (async () => {
      try {
        const status = await (take_first_call<AuthStatus>('authStatus') ?? call<AuthStatus>('authStatus'));
        if (!live) return;
        setSetupRequired(status.setupRequired === true);
        if (status.user !== null && status.user !== undefined) {
          await open_workspace(status.user, report);
          report('workspaceReady');
        } else {
          report('signInReady');
        }
      } catch (failure) {
        if (!live) return;
        report('failed');
        show_notice(failure_text(failure), true);
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [open_workspace, show_notice]);

  const value = useMemo<PageValue>(
    () => ({
      user,
      setupRequired,
      loading,
      stage,
      workspaceStatus,
      setWorkspaceStatus,
      settings,
      setSettings,
      setUser,
      students,
      classes,
      enrollments,
      attendanceRows,
      checkInsToday,
      rememberedDate,
      section,
      openSection,
      settingsTarget,
      openSettings,
      notice,
      noticeIsError,
      deviceLanguage,
      setDeviceLanguage,
      language,
      numberLocale,
      appearance,
      setAppearance,
      cardStudent,
      setCardStudent,
      pinDialogOpen,
      setPinDialogOpen,
      isOwner: is_owner(user),
      show_notice,
      clear_notice,
      run_with_notice,
      open_workspace,
      refresh_workspace_data,
      finish_first_login,
      resume_after_unlock,
      sign_out_of_workspace,
      keep_work,
      kept_work,
      take_work,
      is_locked,
    }),
    [
      user, setupRequired, loading, stage, workspaceStatus, settings, setSettings, setUser, students, classes,
      enrollments, attendanceRows, checkInsToday, rememberedDate, section, openSection, settingsTarget,
      openSettings, notice, noticeIsError, deviceLanguage, language, numberLocale, appearance, setAppearance,
      cardStudent, pinDialogOpen, show_notice, clear_notice, run_with_notice, open_workspace, refresh_workspace_data,
      finish_first_login, resume_after_unlock, sign_out_of_workspace, keep_work, kept_work, take_work, is_locked,
    ],
  );
  return <PageContext.Provider value={value}>{children}</PageContext.Provider>;
}

