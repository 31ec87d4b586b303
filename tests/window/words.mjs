// The page's own words in each language, read from its translation tables, so a test finds an
// element by the name a person in that language sees.
import fs from 'node:fs';

/** The page's wording of the English TEXT in LANGUAGE, from the page's own table (its last entry counts). */
export function wording(language, text) {
  if (language === 'en') return text;
  const table = fs.readFileSync(new URL(`../../web/src/i18n/${language}.ts`, import.meta.url), 'utf8');
  const key = JSON.stringify(text).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const found = [...table.matchAll(new RegExp(`${key}:\\s*("(?:[^"\\\\]|\\\\.)*")`, 'g'))];
  if (found.length === 0) throw new Error(`no ${language} wording of "${text}"`);
  return JSON.parse(found.at(-1)[1]);
}
