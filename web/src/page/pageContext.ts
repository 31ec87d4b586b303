import { createContext, useContext } from 'react';
import type { Appearance } from './appearance';
import type { SectionId, StartupStage } from './screen';
import type { FirstLoginDetails, InstituteSettings, Row, UserProfile, WorkspaceStatus } from './types';

// The page-wide state every screen reads. It has a module of its own so that screens depend on
// this small one and not on the root that loads them.

export interface SettingsTarget {
  section: string;
  request: number;
}

export interface PageValue {
  user: UserProfile | null;
  setupRequired: boolean;
  loading: boolean;
  stage: StartupStage;
  workspaceStatus: WorkspaceStatus | null;
  setWorkspaceStatus: (status: WorkspaceStatus | null) => void;
  settings: InstituteSettings | null;
  setSettings: (settings: InstituteSettings) => void;
  setUser: (user: UserProfile) => void;
  students: Row[];
  classes: Row[];
  enrollments: Row[];
  attendanceRows: Row[];
  checkInsToday: number;
  rememberedDate: string;
  section: SectionId;
  /**
   * Opens a section (clears the page notice and scrolls to the top); answers false when the
   * current section holds unsaved work the user chose to keep.
   */
  openSection: (section: string) => boolean;
  settingsTarget: SettingsTarget;
  /** Asks the settings section to open one of its subsections. */
  openSettings: (subsection: string) => void;
  notice: string;
  noticeIsError: boolean;
  deviceLanguage: string;
  setDeviceLanguage: (language: string) => void;
  /** The interface language in use. */
  language: string;
  /** The chosen number-locale value (resolved by the formats). */
  numberLocale: string;
  appearance: Appearance;
  setAppearance: (appearance: Appearance) => void;
  cardStudent: Row | null;
  setCardStudent: (student: Row | null) => void;
  pinDialogOpen: boolean;
  setPinDialogOpen: (open: boolean) => void;
  isOwner: boolean;
  show_notice: (text: string, isError?: boolean) => void;
  /** Empties the notice line without raising a toast. */
  clear_notice: () => void;
  run_with_notice: (action: () => Promise<unknown>, successText?: string) => Promise<boolean>;
  open_workspace: (user: UserProfile, report?: (stage: StartupStage) => void, knownStatus?: WorkspaceStatus) => Promise<void>;
  refresh_workspace_data: (date?: string, settings?: InstituteSettings | null) => Promise<void>;
  finish_first_login: (user: UserProfile, details: FirstLoginDetails) => Promise<boolean>;
  resume_after_unlock: (status: WorkspaceStatus) => Promise<void>;
  sign_out_of_workspace: () => Promise<boolean>;
  /**
   * Holds a screen's unsaved work while the lock has taken the screen away; QUESTION is asked
   * (answering whether to discard it) before the window closes or the user signs out meanwhile.
   */
  keep_work: (key: string, work: unknown, question: () => boolean) => void;
  /** The work held under KEY, left in place. */
  kept_work: (key: string) => unknown;
  /** Ends the holding of KEY's work: its screen has it back. */
  take_work: (key: string) => void;
  /** Whether the workspace is locked at this moment (read as a screen goes away). */
  is_locked: () => boolean;
}

export const PageContext = createContext<PageValue | null>(null);

export function usePage(): PageValue {
  const value = useContext(PageContext);
  if (value === null) throw new Error('The page root is missing.');
  return value;
}
