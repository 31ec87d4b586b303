import { useCallback, useRef, useState } from 'react';
import { may_leave } from '../bridge/closeGuard';
import type { SettingsTarget } from './pageContext';
import { reachable_section, type SectionId } from './screen';
import type { UserProfile } from './types';

/**
 * The section on show and the settings subsection asked for. USER_NOW answers who is signed in
 * at the moment of asking (a section the role cannot reach opens the overview instead); opening a
 * section empties the notice line through CLEAR_NOTICE.
 */
export function useSectionChoice(user_now: () => UserProfile | null, clear_notice: () => void) {
  const [section, setSection] = useState<SectionId>('overview');
  const [settingsTarget, setSettingsTarget] = useState<SettingsTarget>({ section: 'identity', request: 0 });
  const latest = useRef(section);
  latest.current = section;

  const openSection = useCallback(
    (next: string) => {
      const target = reachable_section(next, user_now()?.role);
      // Another section replaces the current one and whatever it holds unsaved.
      if (target !== latest.current && !may_leave()) return false;
      setSection(target);
      latest.current = target;
      clear_notice();
      window.scrollTo(0, 0);
      return true;
    },
    [user_now, clear_notice],
  );

  const openSettings = useCallback(
    (subsection: string) => {
      if (!openSection('settings')) return;
      setSettingsTarget((target) => ({ section: subsection, request: target.request + 1 }));
    },
    [openSection],
  );

  return { section, setSection, openSection, settingsTarget, openSettings };
}
