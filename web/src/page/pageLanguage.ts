import { useCallback, useEffect, useRef, useState } from 'react';
import { apply_language, chosen_number_locale, read_device_language, resolve_language } from '../i18n';
import type { InstituteSettings, UserProfile } from './types';

/**
 * The interface language and number locale, chosen from the user's profile, the institute's
 * settings and this device's own choice (which stands while no one is signed in). The page's
 * texts follow the language as it changes.
 */
export function usePageLanguage(user: UserProfile | null, settings: InstituteSettings | null) {
  const [deviceLanguage, setDeviceLanguage] = useState(() => read_device_language());
  const language = resolve_language(user, settings, deviceLanguage);
  const numberLocale = chosen_number_locale(user, settings);

  useEffect(() => {
    apply_language(language);
  }, [language]);

  // Read by operations after they await, so they use the language of that moment.
  const latest = useRef(language);
  latest.current = language;
  const language_now = useCallback(() => latest.current, []);

  return { deviceLanguage, setDeviceLanguage, language, numberLocale, language_now };
}
