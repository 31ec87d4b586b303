// Which of the page's screens fills the window, and what the start-up screen says meanwhile.

export type Role = 'owner' | 'staff' | string;

/** The parts of `WorkspaceStatus` the page acts on. */
export interface WorkspaceStatus {
  locked: boolean;
  setupRequired: boolean;
  pinConfigured: boolean;
  retryAfter?: unknown;
  phone?: string;
  setup?: unknown;
}

export type Screen = 'startup' | 'signIn' | 'locked' | 'setup' | 'main';

export interface ScreenInputs {
  loading: boolean;
  user: unknown;
  workspaceStatus: Pick<WorkspaceStatus, 'locked' | 'setupRequired'> | null;
}

/**
 * The one rule: the start-up screen while the remembered session is restored, the sign-in
 * screen without a user, the access screen (lock before first-login setup) while the
 * workspace is locked or the setup is due, the main layout otherwise.
 */
export function choose_screen({ loading, user, workspaceStatus }: ScreenInputs): Screen {
  if (loading) return 'startup';
  if (user === null || user === undefined) return 'signIn';
  if (workspaceStatus?.locked === true) return 'locked';
  if (workspaceStatus?.setupRequired === true) return 'setup';
  return 'main';
}

export type StartupStage = 0 | 1 | 2 | 3 | 'workspaceReady' | 'signInReady' | 'failed';

/** The start-up screen's status line and progress (out of 4; null: indeterminate; 'none': no bar). */
export function startup_progress(stage: StartupStage): { text: string; progress: number | null | 'none' } {
  switch (stage) {
    case 0:
      return { text: 'Checking your local session…', progress: null };
    case 1:
      return { text: 'Loading institute settings and profile…', progress: 1 };
    case 2:
      return { text: 'Loading workspace records…', progress: 2 };
    case 3:
      return { text: 'Checking installation details…', progress: 3 };
    case 'workspaceReady':
      return { text: 'Workspace ready', progress: 4 };
    case 'signInReady':
      return { text: 'Ready for account access', progress: 4 };
    case 'failed':
      return { text: 'Could not finish startup', progress: 'none' };
  }
}

/** Section ids in navigation order with their labels; the owner alone sees academics and settings. */
export const SECTIONS = [
  { id: 'overview', label: 'Overview', icon: 'overview', ownerOnly: false },
  { id: 'students', label: 'Students', icon: 'students', ownerOnly: false },
  { id: 'teachers', label: 'Teachers', icon: 'teachers', ownerOnly: false },
  { id: 'subjects', label: 'Subjects', icon: 'subjects', ownerOnly: false },
  { id: 'classes', label: 'Classes', icon: 'classes', ownerOnly: false },
  { id: 'attendance', label: 'Attendance', icon: 'attendance', ownerOnly: false },
  { id: 'fees', label: 'Fees', icon: 'fees', ownerOnly: false },
  { id: 'academics', label: 'Academics', icon: 'academics', ownerOnly: true },
  { id: 'profile', label: 'My profile', icon: 'profile', ownerOnly: false },
  { id: 'settings', label: 'Settings', icon: 'settings', ownerOnly: true },
] as const;

export type SectionId = (typeof SECTIONS)[number]['id'];

export function is_owner(user: { role?: unknown } | null | undefined): boolean {
  return user?.role === 'owner';
}

/** The sections a role may open, in navigation order. */
export function sections_for(role: Role | undefined) {
  return SECTIONS.filter((section) => role === 'owner' || !section.ownerOnly);
}

/** A section the role may not open falls back to the overview. */
export function reachable_section(section: string, role: Role | undefined): SectionId {
  const found = sections_for(role).find((candidate) => candidate.id === section);
  return found === undefined ? 'overview' : found.id;
}
