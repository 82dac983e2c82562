import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { afterEach, describe, expect, it } from 'vitest';

const script = join(dirname(fileURLToPath(import.meta.url)), '..', 'scripts', 'check-dist.mjs');
const page =
  '<!doctype html><html><head><script>document.documentElement.dataset.startup="loading"</script>' +
  '<style nonce="__PELLIX_STYLE_NONCE__">body{margin:0}</style>' +
  '<script type="module" crossorigin src="/assets/index-AbC1.js"></script>' +
  '<link rel="stylesheet" href="/assets/index-DeF2.css"></head><body><div id="root"></div></body></html>';

const folders: string[] = [];

// A dist folder with the expected files, changed by `extra`.
function dist(extra: Record<string, string | null> = {}): string {
  const root = mkdtempSync(join(tmpdir(), 'pellix-dist-'));
  folders.push(root);
  const files: Record<string, string | null> = {
    'index.html': page,
    'assets/index-AbC1.js': 'import("./Markdown-GhI3.js")',
    'assets/Markdown-GhI3.js': 'export default 1',
    'assets/index-DeF2.css': 'body{}',
    'branding/pellix-bird-white.png': 'png',
    ...extra,
  };
  for (const [name, text] of Object.entries(files)) {
    if (text === null) continue;
    mkdirSync(dirname(join(root, name)), { recursive: true });
    writeFileSync(join(root, name), text);
  }
  return root;
}

function check(folder: string) {
  const run = spawnSync(process.execPath, [script, folder], { encoding: 'utf8' });
  return { status: run.status, output: run.stdout + run.stderr };
}

afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

describe('check-dist', () => {
  it('accepts exactly the files the policy expects', () => {
    expect(check(dist())).toMatchObject({ status: 0 });
  });

  it.each([
    ['another script file', { 'assets/vendor-X1.js': 'x' }, 'unexpected script file assets/vendor-X1.js'],
    ['a worker module', { 'worker.mjs': 'x' }, 'unexpected script file worker.mjs'],
    ['a source map', { 'assets/index-AbC1.js.map': '{}' }, 'unexpected script file'],
    ['no Markdown chunk', { 'assets/Markdown-GhI3.js': null }, 'expected one Markdown chunk, found 0'],
    ['a second style sheet', { 'assets/other-Z9.css': '' }, 'expected one style sheet'],
    ['a second page', { 'about.html': '<p>' }, 'expected only index.html'],
    ['a second inline script', { 'index.html': page.replace('</head>', '<script>1</script></head>') }, 'one inline script'],
    ['no nonce placeholder', { 'index.html': page.replace('__PELLIX_STYLE_NONCE__', 'x') }, 'style-nonce placeholder'],
    [
      'a policy element',
      { 'index.html': page.replace('<head>', '<head><meta http-equiv="Content-Security-Policy" content="x">') },
      'policy element',
    ],
  ])('refuses %s', (_, extra, message) => {
    const result = check(dist(extra));
    expect(result.status).toBe(1);
    expect(result.output).toContain(message);
  });
});
