import { useMemo, useState, type ReactNode } from 'react';
import { useWorkspaceLists } from '../data/workspaceLists';
import { useAccent, useAppearance } from '../page/appearance';
import { useKeptWork } from '../page/keptWork';
import { useNoticeLine } from '../page/noticeLine';
import { PageContext, type PageValue } from '../page/pageContext';
import { usePageLanguage } from '../page/pageLanguage';
import { choose_screen, is_owner } from '../page/screen';
import { useSectionChoice } from '../page/sectionChoice';
import type { Row } from '../page/types';
import { useHeldNotices } from './heldNotices';
import { useSessionOperations } from './session/operations';
import { useStartup } from './session/startup';
import { useSessionState } from './session/state';

/**
 * The page root's state: who is signed in, the institute settings, the workspace status, the
 * overview's record lists and the notice line, with the operations that every screen shares.
 * Each part is a hook of its own; this puts them together into the value every screen reads.
 */
export function PageRootProvider({ children }: { children: ReactNode }) {
  const session = useSessionState();
  const { user, setupRequired, loading, stage, workspaceStatus, setWorkspaceStatus, settings, setSettings, setUser } = session;
  const { pinDialogOpen, setPinDialogOpen, is_locked } = session;
  const { notice, noticeIsError, show_notice, clear_notice, run_with_notice } = useNoticeLine();
  const lists = useWorkspaceLists(session.settings_now);
  const { students, classes, enrollments, attendanceRows, checkInsToday, rememberedDate, refresh_workspace_data } = lists;
  const { section, setSection, openSection, settingsTarget, openSettings } = useSectionChoice(session.user_now, clear_notice);
  const [cardStudent, setCardStudent] = useState<Row | null>(null);
  // The effects run in this order: the appearance and the language are on the page before a
  // held notice is raised in them.
  const [appearance, setAppearance] = useAppearance();
  const { deviceLanguage, setDeviceLanguage, language, numberLocale, language_now } = usePageLanguage(user, settings);
  useAccent(settings?.accent);
  const { keep_work, kept_work, take_work, drop_kept_work } = useKeptWork();
  const hold_notice = useHeldNotices(choose_screen({ loading, user, workspaceStatus }), show_notice);
  const { open_workspace, finish_first_login, resume_after_unlock, sign_out_of_workspace } = useSessionOperations(session, {
    refresh_workspace_data,
    remember_date: lists.remember_date,
    setCheckInsToday: lists.setCheckInsToday,
    setSection,
    show_notice,
    clear_notice,
    run_with_notice,
    hold_notice,
    drop_kept_work,
    language_now,
    setDeviceLanguage,
  });
  useStartup(session, open_workspace, show_notice);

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
      user, setupRequired, loading, stage, workspaceStatus, setWorkspaceStatus, settings, setSettings, setUser, students, classes,
      enrollments, attendanceRows, checkInsToday, rememberedDate, section, openSection, settingsTarget, openSettings, notice,
      noticeIsError, deviceLanguage, setDeviceLanguage, language, numberLocale, appearance, setAppearance, cardStudent, pinDialogOpen,
      setPinDialogOpen, show_notice, clear_notice, run_with_notice, open_workspace, refresh_workspace_data, finish_first_login,
      resume_after_unlock, sign_out_of_workspace, keep_work, kept_work, take_work, is_locked,
    ],
  );
  return <PageContext.Provider value={value}>{children}</PageContext.Provider>;
}
