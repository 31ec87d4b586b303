import fs from 'node:fs';
import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { si } from './src/i18n/si.ts';
import { ta } from './src/i18n/ta.ts';
import { startup_head_script, startup_language_style, startup_markup } from './src/app/startupPage.ts';

// The page file carries the start-up screen, so the window's first paint is that screen rather
// than its background while the page's script loads and React draws. A small script that runs
// before anything is drawn puts the device's language, appearance and text size on the
// document, and the page's style shows the screen's words in that language. The script stands
// inline, first in the head, so the parser never waits for a fetch; the content security policy
// allows it by its hash (cmake/embed_web.mjs).
function startupScreenInPageFile(): Plugin {
  const languages = { en: undefined, si, ta };
  const icon = `data:image/png;base64,${fs.readFileSync(new URL('./src/assets/128x128.png', import.meta.url)).toString('base64')}`;
  return {
    name: 'startup-screen-in-page-file',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const root = '<div id="root"></div>';
        if (!html.includes(root)) throw new Error('index.html has no empty root element for the start-up screen');
        // WebKit holds a page's first paint until its parsing is done (unless it has far more
        // text than this screen), and running a deferred (module) script is part of parsing:
        // the page's script would hold back the screen the file already has. Loaded async after
        // the root element instead, it runs once it is in, and the screen is painted meanwhile.
        const entry = /\s*<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(html);
        if (entry === null) throw new Error("index.html has no module script for the page's entry");
        const charset = '<meta charset="UTF-8" />';
        if (!html.includes(charset)) throw new Error('index.html has no charset declaration to put the first script after');
        const page = html
          .replace(entry[0], '')
          .replace(charset, () => `${charset}\n    <script>${startup_head_script()}</script>`)
          .replace(
            root,
            () => `<div id="root">${startup_markup(icon, languages)}</div><script type="module" async crossorigin src="${entry[1]}"></script>`,
          );
        return {
          html: page,
          tags: [
            { tag: 'style', children: startup_language_style(Object.keys(languages)), injectTo: 'head' },
          ],
        };
      },
    },
  };
}

// The build output is embedded into the executable; QUILLSTEAD_WEB_OUT lets the native build
// put it inside its own build tree so a source checkout stays clean.
export default defineConfig({
  plugins: [react(), startupScreenInPageFile()],
  base: '/',
  build: {
    outDir: process.env.QUILLSTEAD_WEB_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    setupFiles: ['src/i18n/testTables.ts'],
    // The tests run beside native builds and browsers; a walk over 100,000 rows that takes a
    // second alone can take several there. The limit is there to end a runaway (quadratic) walk,
    // which would take minutes, not to time the page.
    testTimeout: 60_000,
  },
});
