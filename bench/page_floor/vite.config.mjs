// Builds the React floor page with the application page's own Vite, React plugin and React, so
// the floor runs the same library code the page does. Relative asset paths let it be served from
// any folder or opened from a file.
import { createRequire } from 'node:module';
import path from 'node:path';

const web = path.resolve(import.meta.dirname, '../../web');
const requireWeb = createRequire(path.join(web, 'package.json'));
const { default: react } = await import(requireWeb.resolve('@vitejs/plugin-react'));

export default {
  root: import.meta.dirname,
  // Its own cache (and build lock) folder, beside the page's, not inside the source tree.
  cacheDir: path.join(web, 'node_modules/.vite-page-floor'),
  base: './',
  logLevel: 'warn',
  plugins: [react()],
  resolve: {
    alias: {
      'react-dom': path.join(web, 'node_modules/react-dom'),
      react: path.join(web, 'node_modules/react'),
    },
  },
  build: { emptyOutDir: true },
};
