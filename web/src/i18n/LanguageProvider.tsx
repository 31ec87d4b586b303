import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { ensure_language, language_ready, make_translate, type Translate } from './translate';

interface LanguageValue {
  language: string;
  translate: Translate;
}

// Outside any provider texts come back exactly as written.
const Context = createContext<LanguageValue>({ language: 'en', translate: (text) => text });

/**
 * The language whose texts can be drawn: LANGUAGE once its table is in, until then the one drawn
 * before (null when nothing was). A table that cannot be fetched leaves its keys, the English
 * texts, rather than a screen that never appears.
 */
function useDrawnLanguage(language: string): string | null {
  const [loaded, setLoaded] = useState<string | null>(() => (language_ready(language) ? language : null));
  const ready = language_ready(language);
  useEffect(() => {
    if (ready) {
      setLoaded(language);
      return undefined;
    }
    let current = true;
    const settle = () => {
      if (current) setLoaded(language);
    };
    ensure_language(language).then(settle, settle);
    return () => {
      current = false;
    };
  }, [language, ready]);
  return ready ? language : loaded;
}

/**
 * Draws everything below it in one language. The page root provides the resolved interface
 * language; a receipt provides the language its design was saved with. A change of language
 * shows once the new table has loaded, never as English meanwhile; a provider whose language is
 * still loading on its first draw shows nothing until it is in, so a receipt in another
 * language than the page's is never drawn (nor printed) in English.
 */
export function LanguageProvider({ language, children }: { language: string; children: ReactNode }) {
  const drawn = useDrawnLanguage(language);
  const value = useMemo(() => (drawn === null ? null : { language: drawn, translate: make_translate(drawn) }), [drawn]);
  if (value === null) return null;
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
