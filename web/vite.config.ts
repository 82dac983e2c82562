import { readFileSync } from 'node:fs';

import preact from '@preact/preset-vite';
import { createLogger } from 'vite';
import { defineConfig } from 'vitest/config';

import { pellixAssets } from './scripts/assets.mjs';

// The style sheet names fonts and cursors that the assets plugin writes only when the bundle is
// generated, so Vite cannot find them while it reads the CSS; that notice alone is dropped.
const logger = createLogger();
const generated = /^\s*\/(cursors\/compact\/[\w-]+\.cur|[A-Za-z]+-[A-Za-z]+\.ttf) referenced in .* didn't resolve at build time/;
for (const level of ['warn', 'warnOnce'] as const) {
  const write = logger[level].bind(logger);
  logger[level] = (message, options) => {
    if (!generated.test(message)) write(message, options);
  };
}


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
// (assets/Markdown-<hash>.js), one style sheet, the static files of public/ and the fonts, cursors
// and marks of scripts/assets.mjs. scripts/check-dist.mjs refuses any other script file.
export default defineConfig({
  customLogger: logger,
  plugins: [preact(), pellixAssets()],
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
