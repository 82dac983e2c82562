// The page's side of the program's command table. The program writes its table out as JSON
// (`pellix-command-table`); this keeps two committed files in step with it:
//   src/bridge/commands/command-table.json   the table exactly as the program writes it
//   src/bridge/commands/table.ts             the names, argument and reply types and task sets the
//                                            bridge's typed client is written against
//
//   node scripts/command-table.mjs write <pellix-command-table>   writes both files
//   node scripts/command-table.mjs check <pellix-command-table>   fails unless both are current
//
// `generateTable(json)` is the text of table.ts for a table; the logic tests hold the committed file
// to it.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
export const kJsonFile = join(web, 'src', 'bridge', 'commands', 'command-table.json');
export const kTableFile = join(web, 'src', 'bridge', 'commands', 'table.ts');

const quote = (text) => `'${text}'`;

// The TypeScript type of one argument as the page sends it.
function argType(arg) {
  switch (arg.type) {
    case 'text':
    case 'provider':
      return 'string';
    case 'boolean':
      return 'boolean';
    case 'integer':
    case 'small_integer':
      return 'number';
    case 'text_list':
      return 'readonly string[]';
    case 'content_requests':
      return 'readonly object[]';
    case 'window_material':
      return arg.values.map(quote).join(' | ');
    case 'settings':
    case 'instance':
    case 'view':
    case 'preferences':
      return 'object';
    default:
      throw new Error(`unknown argument type ${arg.type}`);
  }
}

const kReplyTypes = {
  null: 'null',
  boolean: 'boolean',
  number: 'number',
  text: 'string',
  optional_text: 'string | null',
  text_list: 'string[]',
};

function argsType(args) {
  if (args.length === 0) return 'Record<string, never>';
  const members = args.map((arg) => (arg.optional ? `${arg.key}?: ${argType(arg)} | null` : `${arg.key}: ${argType(arg)}`));
  return `{ ${members.join('; ')} }`;
}

const nameSet = (commands) =>
  commands.length === 0 ? 'new Set<string>()' : `new Set([\n${commands.map((c) => `  ${quote(c.name)},`).join('\n')}\n])`;

// A union of names, one a line (never for none).
const unionLines = (names) => (names.length === 0 ? ' never;' : names.map((n) => `\n  | ${quote(n)}`).join('') + ';');

const nameMap = (entries) => `{\n${entries.map(([name, value]) => `  ${name}: ${quote(value)},`).join('\n')}\n}`;

export function generateTable(table) {
  const commands = table.commands;
  const lines = [
    '// The program\'s command table as the page sees it: the names, the arguments each command decodes,',
    '// the replies the program\'s types describe, and what the bridge does around each call. Written by',
    '// scripts/command-table.mjs from command-table.json, which the program writes; never edited by hand',
    '// (`cmake --build --preset dev --target command-table` writes both again).',
    '',
    'export const commandNames = [',
    ...commands.map((c) => `  ${quote(c.name)},`),
    '] as const;',
    '',
    'export type CommandName = (typeof commandNames)[number];',
    '',
    '// The arguments of each command; an optional one may be left out or null.',
    'export interface CommandArgs {',
    ...commands.map((c) => `  ${c.name}: ${argsType(c.args)};`),
    '}',
    '',
    '// The success values the program\'s types describe; the other commands answer JSON of their own.',
    'export interface CommandReplies {',
    ...commands.filter((c) => c.reply in kReplyTypes).map((c) => `  ${c.name}: ${kReplyTypes[c.reply]};`),
    '}',
    '',
    `export type TrackedKind = ${[...new Set(commands.filter((c) => c.task !== null).map((c) => c.task))].sort().map(quote).join(' | ') || 'never'};`,
    '',
    '// The commands the page shows a task for from the moment it sends them, with the task\'s kind.',
    `export const trackedCommands: Readonly<Record<string, TrackedKind>> = ${nameMap(
      commands.filter((c) => c.task !== null).map((c) => [c.name, c.task]),
    )};`,
    '',
    '// The commands whose success leaves the backend snapshot as it was: no reload follows them.',
    `export const noRefreshCommands: ReadonlySet<string> = ${nameSet(commands.filter((c) => c.noRefresh))};`,
    '',
    '// The commands that may be sent again after a retryable failure.',
    `export const retryableCommands: ReadonlySet<string> = ${nameSet(commands.filter((c) => c.retryable))};`,
    '',
    '// The provider installs of content: they reply the new content state and emit "content-changed".',
    `export const contentInstallCommands: ReadonlySet<string> = ${nameSet(commands.filter((c) => c.contentInstall))};`,
    '',
    '// The catalogue and project queries, sent through the cancellable request, which adds their',
    '// `requestId` and checks the provider they name.',
    `export type ProviderRequestCommand =${unionLines(commands.filter((c) => c.providerRequest).map((c) => c.name))}`,
    '',
    '// The modpack installs, with the provider of the pack.',
    `export const packInstallCommands: Readonly<Record<string, 'modrinth' | 'curseforge'>> = ${nameMap(
      commands.filter((c) => c.pack !== null).map((c) => [c.name, c.pack]),
    )};`,
    '',
  ];
  return lines.join('\n');
}

function programJson(tool) {
  return execFileSync(tool, { encoding: 'utf8' });
}

function main() {
  const [mode, tool] = process.argv.slice(2);
  if ((mode !== 'write' && mode !== 'check') || !tool) {
    console.error('usage: command-table.mjs write|check <pellix-command-table>');
    process.exit(2);
  }
  const json = programJson(tool);
  const table = generateTable(JSON.parse(json));
  if (mode === 'write') {
    writeFileSync(kJsonFile, json);
    writeFileSync(kTableFile, table);
    return;
  }
  const stale = [];
  if (readFileSync(kJsonFile, 'utf8') !== json) stale.push('src/bridge/commands/command-table.json');
  if (readFileSync(kTableFile, 'utf8') !== table) stale.push('src/bridge/commands/table.ts');
  if (stale.length > 0) {
    console.error(
      `not the program's command table: ${stale.join(', ')}\n` +
        'run `cmake --build --preset dev --target command-table` and commit what it writes',
    );
    process.exit(1);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
