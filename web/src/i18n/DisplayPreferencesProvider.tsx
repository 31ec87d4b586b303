import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  DEFAULT_DISPLAY_PREFERENCES,
  load_display_preferences,
  merge_display_preferences,
  type DisplayPreferences,
} from './display';

interface DisplayValue {
  preferences: DisplayPreferences;
  set_display_preferences(change: Partial<DisplayPreferences>): void;
}

const Context = createContext<DisplayValue>({
  preferences: DEFAULT_DISPLAY_PREFERENCES,
  set_display_preferences: () => {},
});

/**
 * Holds this device's display preferences for the page's lifetime. They are read and put on
 * the root element when the provider is first drawn, before any screen below it.
 */
export function DisplayPreferencesProvider({ children }: { children: ReactNode }) {
  const [preferences, setPreferences] = useState(load_display_preferences);
  const current = useRef(preferences);
  const set_display_preferences = useCallback((change: Partial<DisplayPreferences>) => {
    current.current = merge_display_preferences(current.current, change);
    setPreferences(current.current);
  }, []);
  const value = useMemo(() => ({ preferences, set_display_preferences }), [preferences, set_display_preferences]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useDisplayPreferences(): DisplayValue {
  return useContext(Context);
}
