import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

import { noRefreshCommands, retryableCommands, trackedCommands } from '../src/bridge/tasks';

// The program's command table is the one list of the commands: their names and the argument keys each
// declares. The page's own name sets are held to it key for key.
const tableSource = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', 'app', 'command_table.cpp'),
  'utf8',
);

function readTable(source: string): Map<string, string[]> {
  const argLists = new Map<string, string[]>();
  for (const [, name, body] of source.matchAll(/constexpr ArgSpec (k\w+)\[\] = \{([\s\S]*?)\};/g))
    argLists.set(name, [...body.matchAll(/(?:req\(|opt\(|\{)"(\w*)"/g)].map((m) => m[1]).filter((k) => k !== ''));
  const table = new Map<string, string[]>();
  for (const [, name, args] of source.matchAll(/handled\("(\w+)", K::\w+, (k\w+|none\(\)), H::\w+\)/g)) {
    const keys = args === 'none()' ? [] : argLists.get(args);
    if (keys === undefined) throw new Error(`${name}: no argument list ${args}`);
    table.set(name, keys);
  }
  return table;
}

const table = readTable(tableSource);

interface Call {
  file: string;
  command: string;
  keys: string[];
}

// The keys of an object literal's own members ("{ id, name: value, ...rest }" gives id and name).
function literalKeys(body: string): string[] {
  const members: string[] = [];
  let depth = 0;
  let current = '';
  for (const ch of body) {
    if ('{[('.includes(ch)) depth++;
    if ('}])'.includes(ch)) depth--;
    if (ch === ',' && depth === 0) {
      members.push(current);
      current = '';
    } else current += ch;
  }
  members.push(current);
  return members.flatMap((member) => {
    const key = /^\s*['"]?(\w+)['"]?\s*(?::|$)/.exec(member);
    return key ? [key[1]] : [];
  });
}

// Every call of a command by its literal name in the bridge, with the keys of its literal arguments.
function bridgeCalls(): Call[] {
  const folder = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'bridge');
  const calls: Call[] = [];
  for (const file of readdirSync(folder).filter((name) => /\.tsx?$/.test(name))) {
    const source = readFileSync(join(folder, file), 'utf8');
    for (const match of source.matchAll(/\binvoke(?:<[^>]*>)?\(\s*'(\w+)'\s*(,\s*\{)?/g)) {
      let keys: string[] = [];
      if (match[2] !== undefined) {
        const start = (match.index ?? 0) + match[0].length;
        let depth = 1;
        let end = start;
        while (end < source.length && depth > 0) {
          if (source[end] === '{') depth++;
          if (source[end] === '}') depth--;
          end++;
        }
        keys = literalKeys(source.slice(start, end - 1));
      }
      calls.push({ file, command: match[1], keys });
    }
  }
  return calls;
}

describe('the page command sets', () => {
  it('reads the whole table', () => {
    expect(table.size).toBe([...tableSource.matchAll(/^\s+handled\(/gm)].length);
    expect(table.get('import_mrpack')).toEqual(['path', 'expectedHash', 'name', 'requestId', 'taskId']);
    expect(table.get('detect_java')).toEqual([]);
  });

  it('names only commands of the table', () => {
    const named = [...Object.keys(trackedCommands), ...noRefreshCommands, ...retryableCommands];
    expect(named.filter((name) => !table.has(name))).toEqual([]);
  });

  it('calls only commands of the table, with only the keys each declares', () => {
    const calls = bridgeCalls();
    expect(calls.find((c) => c.command === 'backend_snapshot')?.keys).toEqual(['localOnly']);
    for (const { file, command, keys } of calls) {
      const declared = table.get(command);
      expect(declared, `${file}: ${command}`).toBeDefined();
      expect(keys.filter((key) => !declared?.includes(key)), `${file}: ${command}`).toEqual([]);
    }
  });

  // The bridge sends the local task's id as taskId and names the task by the keys it reads.
  it('tracks only commands that take a task id and the keys the local task reads', () => {
    for (const name of Object.keys(trackedCommands)) {
      const keys = table.get(name) ?? [];
      expect(keys, name).toContain('taskId');
      const named =
        keys.includes('requestId') ||
        keys.includes('id') ||
        (name === 'install_curseforge_pack'
          ? keys.includes('projectId') && keys.includes('fileId')
          : keys.includes('projectId') && keys.includes('versionId'));
      expect(named, name).toBe(true);
    }
  });
});
