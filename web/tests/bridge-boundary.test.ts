// Only the bridge talks to the shell adapter and names commands and events; every other module calls
// the bridge's typed functions. This reads the sources and names each file that steps around them.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

import { commandNames } from '../src/bridge/commands/table';

const src = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(entry.name) ? [path] : [];
  });
}

const read = (path: string) => readFileSync(path, 'utf8');

// The names the bridge gives a typed function: every command of the program's table and every event
// its subscriptions follow.
function bridgeNames(): Set<string> {
  const names = new Set<string>(commandNames);
  const events = read(join(src, 'bridge', 'events.ts'));
  for (const match of events.matchAll(/\bon<[^()]*?>\('([^']+)'\)/g)) names.add(match[1]);
  return names;
}

const kAdapterImport = /(?:\bfrom\s*|\bimport\s*\(?\s*)['"][^'"]*shell-adapter\/adapter['"]/;
const kNamedCall = /\b(invoke|run|runCommand|runThroughBridge|cancellableRequest|listen|onShellEvent)\s*(?:<[^()]*>)?\s*\(\s*['"`]/g;
const kLiteralArgument = /\b\w+\s*(?:<[^()]*>)?\s*\(\s*['"]([^'"]+)['"]/g;

// What is wrong with one module's text, outside the bridge.
export function violations(text: string, names: ReadonlySet<string>): string[] {
  const found: string[] = [];
  if (kAdapterImport.test(text)) found.push('imports the shell adapter');
  for (const match of text.matchAll(kNamedCall)) found.push(`calls ${match[1]} with a name`);
  for (const match of text.matchAll(kLiteralArgument))
    if (names.has(match[1])) found.push(`names ${match[1]}`);
  return found;
}

describe('the bridge boundary', () => {
  const names = bridgeNames();

  it('knows the commands and events the bridge types', () => {
    for (const name of ['launch_instance', 'begin_microsoft_login', 'content_search', 'show_main_window', 'content-changed', 'process-exited', 'pellix://resize'])
      expect(names).toContain(name);
  });

  it.each([
    ["import { isDesktop } from '../shell-adapter/adapter';", ['imports the shell adapter']],
    ["const m = await import('../../shell-adapter/adapter');", ['imports the shell adapter']],
    ["run('stop_instance', { id, force: false })", ['calls run with a name', 'names stop_instance']],
    ["await run<Plan[]>('bulk_content_preview', { id })", ['calls run with a name', 'names bulk_content_preview']],
    ["props\n  .cancellableRequest<{ hits?: Hit[] }>(\n    'content_search',", ['calls cancellableRequest with a name', 'names content_search']],
    ["await run<{ id: string; url: string }>('begin_microsoft_login', {})", ['calls run with a name', 'names begin_microsoft_login']],
    ["invoke('some_new_command')", ['calls invoke with a name']],
    ["listen<Drag>('pellix://drag-drop', (event) => {})", ['calls listen with a name', 'names pellix://drag-drop']],
    ["follow('content-changed', refresh)", ['names content-changed']],
    ["import { isDesktop } from '../bridge/shell';", []],
    ["stopInstance(run, { id, force: false })", []],
    ["run(command, args)", []],
    ["describeError({ code: 'stop_instance_failed' })", []],
  ])('%s', (text, expected) => {
    expect(violations(text, names)).toEqual(expected);
  });

  it('no module outside the bridge reaches the shell or names a command or event', () => {
    const outside = sources(src).filter((path) => {
      const top = relative(src, path).split(sep)[0];
      return top !== 'bridge' && top !== 'shell-adapter';
    });
    expect(outside.length).toBeGreaterThan(50);
    const report = Object.fromEntries(
      outside.map((path) => [relative(src, path), violations(read(path), names)]).filter(([, found]) => found.length > 0),
    );
    expect(report).toEqual({});
  });
});
