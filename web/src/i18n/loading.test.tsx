import { describe, expect, it, vi } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { si } from './si';
import { ta } from './ta';

// Every other test starts with both tables loaded; these start as the page does, with none.
async function page_without_tables() {
  vi.resetModules();
  const translate = await import('./translate');
  const provider = await import('./LanguageProvider');
  return { ...translate, ...provider };
}

describe('language tables loaded with their language', () => {
  it('draws nothing in a language whose table is not in yet, never its English, then the language', async () => {
    const { LanguageProvider, useTranslate, ensure_language, language_ready } = await page_without_tables();
    function Title() {
      return <h2>{useTranslate()('Payment receipt')}</h2>;
    }
    const draw = (language: string) =>
      renderToStaticMarkup(
        <LanguageProvider language={language}>
          <Title />
        </LanguageProvider>,
      );

    // A receipt kept in Tamil, opened from an English page.
    expect(draw('en')).toBe('<h2>Payment receipt</h2>');
    expect(language_ready('ta')).toBe(false);
    expect(draw('ta')).toBe('');
    await ensure_language('ta');
    expect(draw('ta')).toBe(`<h2>${ta['Payment receipt']}</h2>`);
    // Only the language asked for was fetched; a code without a table never waits.
    expect(language_ready('si')).toBe(false);
    expect(draw('fr')).toBe('<h2>Payment receipt</h2>');
  });

  it('fetches a table once however many ask for it at the same time, and looks it up synchronously after', async () => {
    const { ensure_language, translate_in } = await page_without_tables();
    expect(translate_in('si', 'Students')).toBe('Students');
    const asked = [ensure_language('si'), ensure_language('si'), ensure_language('si')];
    expect(new Set(asked).size).toBe(1);
    await Promise.all(asked);
    expect(translate_in('si', 'Students')).toBe(si['Students']);
    expect(translate_in('si', 'Backup saved to {path}', { path: 'D:\\b.sqlite' })).toBe(
      si['Backup saved to {path}'].replace('{path}', 'D:\\b.sqlite'),
    );
  });
});
