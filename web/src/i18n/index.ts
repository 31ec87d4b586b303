// The page's texts in English, Sinhala and Tamil, the choice of language and number locale,
// and this device's display preferences.
export { TEXT_AREAS, TEXT_KEYS, UPDATES_NOT_CONFIGURED_TEXT, type TextArea, type TextKey } from './en';
export {
  ensure_language,
  fill_placeholders,
  language_ready,
  make_translate,
  translate_in,
  translation_table,
  type TextVars,
  type Translate,
  type TranslationTable,
} from './translate';
export {
  LANGUAGE_OPTIONS,
  NUMBER_LOCALE_ERROR,
  NUMBER_LOCALE_SUGGESTIONS,
  UI_LANGUAGE_STORAGE_KEY,
  apply_language,
  browser_language,
  check_number_locale,
  chosen_number_locale,
  interface_language,
  read_device_language,
  resolve_language,
  resolve_number_locale,
  write_device_language,
  type LanguageCode,
  type LanguageSettings,
  type LanguageUser,
} from './language';
export {
  DEFAULT_DISPLAY_PREFERENCES,
  DISPLAY_STORAGE_KEY,
  TEXT_SCALES,
  load_display_preferences,
  parse_display_preferences,
  type DisplayPreferences,
  type LayoutDirection,
  type TextScale,
} from './display';
export type { StorageLike } from './storage';
export { LanguageProvider, useLanguage, useTranslate } from './LanguageProvider';
export { DisplayPreferencesProvider, useDisplayPreferences } from './DisplayPreferencesProvider';
