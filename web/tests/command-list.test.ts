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
  // Sent through the cancellable provider request, which reads `provider` itself.
  cancellable?: boolean;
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

// The text of a balanced bracket group that starts right after `open` in `source` at `from`.
function groupAt(source: string, from: number, open: string, close: string): string {
  let depth = 1;
  let end = from;
  while (end < source.length && depth > 0) {
    if (source[end] === open) depth++;
    if (source[end] === close) depth--;
    end++;
  }
  return source.slice(from, end - 1);
}

// The keys a typed argument declares: the members of its object types, with the file's own type
// aliases ("Id & { paths: string[] }" gives id and paths). An open record adds none.
function typeKeys(type: string, aliases: Map<string, string[]>): string[] {
  const keys: string[] = [];
  for (let at = 0; at < type.length; at++) {
    if (type[at] === '{') {
      const body = groupAt(type, at + 1, '{', '}');
      keys.push(...literalKeys(body.replace(/;/g, ',').replace(/\?:/g, ':')));
      at += body.length + 1;
    } else if (/[A-Z]/.test(type[at]) && (at === 0 || !/\w/.test(type[at - 1]))) {
      const name = /^\w+/.exec(type.slice(at))?.[0] ?? '';
      keys.push(...(aliases.get(name) ?? []));
      at += name.length - 1;
    }
  }
  return keys;
}

// Every command the bridge sends by its literal name, with the argument keys it sends: the typed
// functions of bridge/commands (their argument's declared type) and any direct literal call.
function bridgeCalls(): Call[] {
  const root = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'bridge');
  const files = readdirSync(root, { recursive: true, encoding: 'utf8' }).filter((name) => /\.tsx?$/.test(name));
  const calls: Call[] = [];
  for (const file of files) {
    const source = readFileSync(join(root, file), 'utf8');
    const aliases = new Map<string, string[]>();
    for (const match of source.matchAll(/\btype (\w+) = \{/g)) {
      const body = groupAt(source, (match.index ?? 0) + match[0].length, '{', '}');
      aliases.set(match[1], typeKeys(`{${body}}`, new Map()));
    }
    for (const match of source.matchAll(/\binvoke(?:<[^>]*>)?\(\s*'(\w+)'\s*(,\s*\{)?/g)) {
      const keys = match[2] === undefined ? [] : literalKeys(groupAt(source, (match.index ?? 0) + match[0].length, '{', '}'));
      calls.push({ file, command: match[1], keys });
    }
    for (const match of source.matchAll(/export const \w+ = (?:<[^>]*>)?\(/g)) {
      const parameters = groupAt(source, (match.index ?? 0) + match[0].length, '(', ')');
      const rest = source.slice((match.index ?? 0) + match[0].length + parameters.length + 1);
      const sent = /^\s*=>\s*(?:send|ask)(?:<[^>]*>)?\(\s*\w+,\s*'(\w+)'(\s*,\s*\{)?/.exec(rest);
      if (!sent) continue;
      const typed = /\bargs\??:\s*/.exec(parameters);
      let keys: string[] = [];
      if (typed) {
        const type = parameters.slice((typed.index ?? 0) + typed[0].length);
        let depth = 0;
        let end = 0;
        for (; end < type.length; end++) {
          if ('{[(<'.includes(type[end])) depth++;
          if ('}])>'.includes(type[end])) depth--;
          if (type[end] === ',' && depth === 0) break;
        }
        keys = typeKeys(type.slice(0, end), aliases);
      } else if (sent[2] !== undefined) {
        keys = literalKeys(groupAt(rest, (sent.index ?? 0) + sent[0].length, '{', '}'));
      }
      calls.push({ file, command: sent[1], keys, cancellable: rest.trimStart().slice(2).trimStart().startsWith('ask') });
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
    expect(calls.find((c) => c.command === 'import_content_files')?.keys).toEqual(['id', 'paths', 'world']);
    expect(calls.length).toBeGreaterThan(60);
    for (const { file, command, keys, cancellable } of calls) {
      const declared = table.get(command);
      expect(declared, `${file}: ${command}`).toBeDefined();
      const read = (key: string) => declared?.includes(key) || (cancellable && key === 'provider');
      expect(keys.filter((key) => !read(key)), `${file}: ${command}`).toEqual([]);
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
