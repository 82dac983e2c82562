import preact from '@preact/preset-vite';
import { defineConfig } from 'vitest/config';

// The build writes exactly what the window's security policy expects: the entry page with its one
// inline start-up script, one main bundle (assets/index-<hash>.js), one lazily loaded Markdown chunk
// (assets/Markdown-<hash>.js), one style sheet and the static files of public/. scripts/check-dist.mjs
// refuses any other script file.
export default defineConfig({
  plugins: [preact()],
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: process.env.PELLIX_WEB_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    include: ['tests/**/*.test.ts'],
    environment: 'node',
  },
});
