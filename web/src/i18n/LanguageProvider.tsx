import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { make_translate, type Translate } from './translate';

interface LanguageValue {
  language: string;
  translate: Translate;
}

// Outside any provider texts come back exactly as written.
const Context = createContext<LanguageValue>({ language: 'en', translate: (text) => text });

/**
 * Draws everything below it in one language. The page root provides the resolved interface
 * language; a receipt provides the language its design was saved with.
 */
export function LanguageProvider({ language, children }: { language: string; children: ReactNode }) {
  const value = useMemo(() => ({ language, translate: make_translate(language) }), [language]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

/** The `translate` of the nearest language context. */
export function useTranslate(): Translate {
  return useContext(Context).translate;
}

/** The language code of the nearest language context. */
export function useLanguage(): string {
  return useContext(Context).language;
}
