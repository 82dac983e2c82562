// The layer check run over a small tree that breaks each rule once: two folders importing each other
// (ui and errors), a feature importing another, and a feature reaching the shell adapter. The real
// check (the CTest entry web.layers) runs the same command over src/.
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const fixture = join(web, 'tests', 'layer-fixture');

// The command web.layers runs, here over the fixture: it exits with the number of broken rules and
// prints one "error <rule>: <from> → <to> [→ …]" entry per broken rule.
const run = spawnSync(
  process.execPath,
  [join(web, 'node_modules', 'dependency-cruiser', 'bin', 'dependency-cruise.mjs'), '--config', join(web, '.dependency-cruiser.cjs'), 'src'],
  { cwd: fixture, encoding: 'utf8' },
);
const entries = [...run.stdout.matchAll(/^\s*error ([\w-]+): ((?:\S+ →\s*)+\S+)/gm)].map((match) => ({
  rule: match[1],
  path: match[2].split(/\s*→\s*/),
}));

describe('the layer check', () => {
  it('fails on a tree that breaks the rules, once per broken rule', () => {
    expect(run.status).toBe(4);
    expect(entries).toHaveLength(4);
  });

  it('names each broken rule with the import that breaks it', () => {
    const found = entries.map((entry) => `${entry.rule}: ${entry.path.join(' -> ')}`).sort();
    expect(found).toEqual([
      'feature-to-feature: src/views/home/Home.ts -> src/views/library/Library.ts',
      'layer-ui: src/ui/label.ts -> src/errors/describe.ts',
      'no-circular: src/errors/describe.ts -> src/ui/label.ts -> src/errors/describe.ts',
      'shell-adapter-outside-bridge: src/views/library/Library.ts -> src/shell-adapter/adapter.ts',
    ]);
  });
});
