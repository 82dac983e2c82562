// Builds the scripts the shell injects into the application's pages, each into one classic script
// (no imports, nothing left on the page's global scope but what the script itself defines):
//   <out>/bridge/bridge.js             window.__PELLIX__, injected by every host
//   <out>/loopback/transport.js        the test host's transport, `pellixLoopback.offerTransport`
// They are not part of dist/: the hosts inject them and the page never loads them as files.
import { rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { build } from 'vite';

const out = process.argv[2];
if (!out) {
  console.error('usage: build-shell.mjs <out>');
  process.exit(2);
}
const web = join(dirname(fileURLToPath(import.meta.url)), '..');

const scripts = [
  { entry: 'shell/bridge.ts', folder: 'bridge', file: 'bridge.js', name: 'pellixBridge' },
  { entry: 'shell/loopback_transport.ts', folder: 'loopback', file: 'transport.js', name: 'pellixLoopback' },
];

for (const { entry, folder, file, name } of scripts) {
  const outDir = join(out, folder);
  rmSync(outDir, { recursive: true, force: true });
  await build({
    root: web,
    configFile: false,
    logLevel: 'warn',
    publicDir: false,
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      sourcemap: false,
      target: 'es2022',
      lib: { entry: join(web, entry), formats: ['iife'], name, fileName: () => file },
      rolldownOptions: { output: { strict: true } },
    },
  });
}
