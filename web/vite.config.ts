import { readFileSync } from 'node:fs';

import preact from '@preact/preset-vite';
import { defineConfig } from 'vitest/config';

// The program's version is written once, in the project() of the root CMakeLists.txt. The CMake
// build passes it as PELLIX_VERSION; a build or test run started by hand in web/ reads it from there.
function programVersion(): string {
  if (process.env.PELLIX_VERSION) return process.env.PELLIX_VERSION;
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const match = /project\(\s*pellix\s+VERSION\s+([0-9.]+)/.exec(cmake);
  if (!match) throw new Error('CMakeLists.txt names no project version');
  return match[1];
}

// The build writes exactly what the window's security policy expects: the entry page with its one
// inline start-up script, one main bundle (assets/index-<hash>.js), one lazily loaded Markdown chunk
// (assets/Markdown-<hash>.js), one style sheet and the static files of public/. scripts/check-dist.mjs
// refuses any other script file.
export default defineConfig({
  plugins: [preact()],
  define: { __PELLIX_VERSION__: JSON.stringify(programVersion()) },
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
