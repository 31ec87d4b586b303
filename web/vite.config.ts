import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The build output is embedded into the executable; QUILLSTEAD_WEB_OUT lets the native build
// put it inside its own build tree so a source checkout stays clean.
export default defineConfig({
  plugins: [react()],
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
  },
});
