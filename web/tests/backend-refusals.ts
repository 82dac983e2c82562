// Finds the backend's fixed refusal wordings in the C++ sources: every message that reaches a
// `BackendError` as a text known when the program is built. It reads the sources as tokens
// (comments, preprocessor lines, string literals, raw strings and digit separators understood) and
// follows the message of every `BackendError(code, message)`, of every `IoError::custom(kind,
// text)` (an I/O error's text becomes the message of the error made from it) and of every
// `record.message = text` of a BackendError or an install error's record, back to where its text
// is written:
// - a string literal (adjacent literals joined), or either branch of a conditional;
// - a named constant (`constexpr std::string_view kText = "…"`, `constexpr char kText[] = "…"`);
// - a member of a record of texts (`refusals.no_world`), with the values the sources give that
//   member in braced or designated initialisers;
// - a call of a function whose own return statements give texts (`xsts_error_message(code)`);
// - a parameter of a function or lambda that passes it on as a message in one of these ways: each
//   call of that function, with the argument in that place, then counts as a message in its own
//   right. Such a function defined in a header, or outside an anonymous namespace and not static,
//   is found from every file that does not define a function of that name itself; one in an
//   anonymous namespace only in its own file.
// Also the `requirement` a provider of the backend snapshot names when it is not configured, which
// the page shows beside the choice it disables (`{"requirement", text}`).
// A message made at run time (formatted, joined, or taken from another error, the system or a
// reader) is no fixed wording; it is counted apart, by file and line, as a dynamic message.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

type TokenKind = 'id' | 'str' | 'num' | 'punct';
interface Token {
  kind: TokenKind;
  text: string; // for a string literal, its value
  line: number;
}

export interface Wording {
  text: string;
  sites: string[]; // file:line of each use
}

export interface ScanResult {
  wordings: Map<string, Wording>;
  dynamic: string[]; // file:line of each message made at run time
}

const kPunct3 = ['<<=', '>>=', '...', '->*', '<=>'];
const kPunct2 = ['::', '->', '++', '--', '<<', '>>', '<=', '>=', '==', '!=', '&&', '||', '+=', '-=', '*=', '/=', '%=', '&=', '|=', '^=', '.*'];

function unescape(body: string): string {
  return body.replace(/\\(x[0-9a-fA-F]+|[0-7]{1,3}|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|.)/g, (_, escape: string) => {
    const simple: Record<string, string> = { n: '\n', t: '\t', r: '\r', '0': '\0', '\\': '\\', '"': '"', "'": "'", '?': '?', a: '\x07', b: '\b', f: '\f', v: '\v' };
    if (escape in simple) return simple[escape];
    if (escape[0] === 'x') return String.fromCodePoint(parseInt(escape.slice(1), 16));
    if (escape[0] === 'u' || escape[0] === 'U') return String.fromCodePoint(parseInt(escape.slice(1), 16));
    if (/^[0-7]+$/.test(escape)) return String.fromCodePoint(parseInt(escape, 8));
    return escape;
  });
}

export function tokenize(source: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  let line = 1;
  const n = source.length;
  let lineStart = true;
  while (i < n) {
    const c = source[i];
    if (c === '\n') {
      line++;
      i++;
      lineStart = true;
      continue;
    }
    if (c === ' ' || c === '\t' || c === '\r' || c === '\f' || c === '\v') {
      i++;
      continue;
    }
    // A preprocessor line (with its continuations) holds no message.
    if (c === '#' && lineStart) {
      while (i < n && source[i] !== '\n') {
        if (source[i] === '\\' && source[i + 1] === '\n') {
          line++;
          i++;
        }
        i++;
      }
      continue;
    }
    lineStart = false;
    if (c === '/' && source[i + 1] === '/') {
      while (i < n && source[i] !== '\n') i++;
      continue;
    }
    if (c === '/' && source[i + 1] === '*') {
      const end = source.indexOf('*/', i + 2);
      const stop = end < 0 ? n : end + 2;
      for (let k = i; k < stop; k++) if (source[k] === '\n') line++;
      i = stop;
      continue;
    }
    const prefix = /^(u8|u|U|L)?R"([^(\s\\]{0,16})\(/.exec(source.slice(i, i + 24));
    if (prefix && (i === 0 || !/[\w]/.test(source[i - 1]))) {
      const close = `)${prefix[2]}"`;
      const start = i + prefix[0].length;
      const end = source.indexOf(close, start);
      const text = source.slice(start, end < 0 ? n : end);
      tokens.push({ kind: 'str', text, line });
      for (const ch of text) if (ch === '\n') line++;
      i = end < 0 ? n : end + close.length;
      continue;
    }
    const quoted = /^(u8|u|U|L)?"/.exec(source.slice(i, i + 3));
    if (quoted && (i === 0 || !/[\w]/.test(source[i - 1]))) {
      let k = i + quoted[0].length;
      while (k < n && source[k] !== '"') k += source[k] === '\\' ? 2 : 1;
      tokens.push({ kind: 'str', text: unescape(source.slice(i + quoted[0].length, k)), line });
      i = k + 1;
      continue;
    }
    if (/[A-Za-z_]/.test(c)) {
      let k = i + 1;
      while (k < n && /\w/.test(source[k])) k++;
      const word = source.slice(i, k);
      // A character literal with a prefix.
      if (source[k] === "'" && /^(u8|u|U|L)$/.test(word)) {
        i = k;
        continue;
      }
      tokens.push({ kind: 'id', text: word, line });
      i = k;
      continue;
    }
    if (/[0-9]/.test(c) || (c === '.' && /[0-9]/.test(source[i + 1] ?? ''))) {
      let k = i + 1;
      // Digits, letters, digit separators and exponent signs.
      while (k < n && (/[\w.]/.test(source[k]) || (source[k] === "'" && /\w/.test(source[k + 1] ?? '')) || (/[+-]/.test(source[k]) && /[eEpP]/.test(source[k - 1])))) k++;
      tokens.push({ kind: 'num', text: source.slice(i, k), line });
      i = k;
      continue;
    }
    if (c === "'") {
      let k = i + 1;
      while (k < n && source[k] !== "'") k += source[k] === '\\' ? 2 : 1;
      tokens.push({ kind: 'num', text: source.slice(i, k + 1), line });
      i = k + 1;
      continue;
    }
    const three = source.slice(i, i + 3);
    const two = source.slice(i, i + 2);
    const punct = kPunct3.includes(three) ? three : kPunct2.includes(two) ? two : c;
    tokens.push({ kind: 'punct', text: punct, line });
    i += punct.length;
  }
  return tokens;
}

const kOpen: Record<string, string> = { '(': ')', '[': ']', '{': '}' };

// The index of the token that closes the bracket at `open`.
function closing(tokens: Token[], open: number): number {
  const stack: string[] = [];
  for (let i = open; i < tokens.length; i++) {
    const t = tokens[i];
    if (t.kind !== 'punct') continue;
    if (t.text in kOpen) stack.push(kOpen[t.text]);
    else if (t.text === ')' || t.text === ']' || t.text === '}') {
      stack.pop();
      if (stack.length === 0) return i;
    }
  }
  return tokens.length - 1;
}

// The arguments between the bracket at `open` and its partner, split at the top-level commas.
// Angle brackets are not counted, so a comma inside template arguments splits too; the messages
// looked for are never such arguments.
function argumentsAt(tokens: Token[], open: number): { args: Token[][]; end: number } {
  const end = closing(tokens, open);
  const args: Token[][] = [];
  let current: Token[] = [];
  let depth = 0;
  for (let i = open + 1; i < end; i++) {
    const t = tokens[i];
    if (t.kind === 'punct' && t.text in kOpen) depth++;
    if (t.kind === 'punct' && (t.text === ')' || t.text === ']' || t.text === '}')) depth--;
    if (depth === 0 && t.kind === 'punct' && t.text === ',') {
      args.push(current);
      current = [];
      continue;
    }
    current.push(t);
  }
  if (current.length > 0 || args.length > 0) args.push(current);
  return { args, end };
}

// Skips the template arguments `<…>` that start at `i`, returning the index after them, or -1.
function skipTemplateArguments(tokens: Token[], i: number): number {
  if (tokens[i]?.text !== '<') return -1;
  let depth = 0;
  for (let k = i; k < tokens.length && k < i + 64; k++) {
    const t = tokens[k].text;
    if (t === '<') depth++;
    else if (t === '>') depth--;
    else if (t === '>>') depth -= 2;
    else if (t === ';' || t === '{' || t === '}') return -1;
    if (depth <= 0) return k + 1;
  }
  return -1;
}

interface SourceFile {
  name: string;
  tokens: Token[];
  header: boolean;
}

interface Forwarder {
  name: string;
  index: number; // the parameter that becomes the message
  arity?: number; // how many parameters it has (any number for the built-in ones)
  file: string;
  header: boolean;
}

interface FunctionScope {
  name: string;
  local: boolean; // in an anonymous namespace or static: seen only in its file
  params: string[];
  paramTypes: string[][];
  paramsOpen: number;
  open: number;
  close: number;
}

// The parameter names of a parameter list (the last identifier before each top-level comma or
// default value).
function parameterNames(args: Token[][]): string[] {
  return args.map((arg) => {
    const stop = arg.findIndex((t) => t.text === '=');
    const declaration = stop < 0 ? arg : arg.slice(0, stop);
    const ids = declaration.filter((t) => t.kind === 'id');
    return ids.length > 1 ? ids[ids.length - 1].text : '';
  });
}

const kSpecifiers = new Set(['const', 'noexcept', 'override', 'final', 'mutable', 'constexpr', '&', '&&']);

// Every function and lambda body of the file, with its name (for a lambda, the variable it is
// assigned to) and parameter names.
function functionScopes(tokens: Token[]): FunctionScope[] {
  const scopes: FunctionScope[] = [];
  const anonymous: [number, number][] = [];
  for (let i = 0; i + 1 < tokens.length; i++) {
    if (tokens[i].text === 'namespace' && tokens[i + 1].text === '{') anonymous.push([i + 1, closing(tokens, i + 1)]);
  }
  for (let i = 0; i < tokens.length; i++) {
    if (tokens[i].text !== '{' || tokens[i].kind !== 'punct') continue;
    // Walk back over specifiers and a trailing return type to the `)` of a parameter list.
    let k = i - 1;
    while (k >= 0 && tokens[k].kind === 'id' && kSpecifiers.has(tokens[k].text)) k--;
    if (tokens[k]?.text !== ')') {
      // A trailing return type: `) -> type {`.
      let j = k;
      while (j >= 0 && j > k - 12 && tokens[j].text !== '->' && tokens[j].text !== ';' && tokens[j].text !== '{' && tokens[j].text !== '}') j--;
      if (tokens[j]?.text !== '->') continue;
      k = j - 1;
      while (k >= 0 && tokens[k].kind === 'id' && kSpecifiers.has(tokens[k].text)) k--;
      if (tokens[k]?.text !== ')') continue;
    }
    // Find the matching `(`.
    let depth = 0;
    let open = -1;
    for (let j = k; j >= 0; j--) {
      if (tokens[j].text === ')') depth++;
      else if (tokens[j].text === '(') {
        depth--;
        if (depth === 0) {
          open = j;
          break;
        }
      }
    }
    if (open < 1) continue;
    const parameterList = argumentsAt(tokens, open).args;
    const params = parameterNames(parameterList);
    const paramTypes = parameterList.map((arg) => arg.filter((t) => t.kind === 'id').map((t) => t.text));
    const before = tokens[open - 1];
    let name = '';
    if (before.kind === 'id') {
      if (['if', 'for', 'while', 'switch', 'catch', 'return'].includes(before.text)) continue;
      name = before.text;
    } else if (before.text === ']') {
      // A lambda: `auto name = [captures](params) {`.
      let j = open - 1;
      let bracketDepth = 0;
      for (; j >= 0; j--) {
        if (tokens[j].text === ']') bracketDepth++;
        else if (tokens[j].text === '[') {
          bracketDepth--;
          if (bracketDepth === 0) break;
        }
      }
      if (tokens[j - 1]?.text === '=' && tokens[j - 2]?.kind === 'id') name = tokens[j - 2].text;
    } else if (before.text === '>') {
      // A template function called with explicit arguments is declared without them; nothing here.
      continue;
    }
    let local = false;
    for (let j = open - 2; j >= 0 && j > open - 12 && ![';', '{', '}'].includes(tokens[j].text); j--) if (tokens[j].text === 'static') local = true;
    if (anonymous.some(([from, to]) => from < open && open < to)) local = true;
    scopes.push({ name, local, params, paramTypes, paramsOpen: open, open: i, close: closing(tokens, i) });
  }
  return scopes;
}

function innermostScope(scopes: FunctionScope[], index: number): FunctionScope | undefined {
  let best: FunctionScope | undefined;
  for (const scope of scopes) {
    if (scope.open < index && index < scope.close && (!best || scope.open > best.open)) best = scope;
  }
  return best;
}

// The call sites of a function named `name` in the file: the index of its `(` or `{`.
function callsOf(tokens: Token[], names: Set<string>): { name: string; open: number }[] {
  const calls: { name: string; open: number }[] = [];
  for (let i = 0; i < tokens.length - 1; i++) {
    const t = tokens[i];
    if (t.kind !== 'id' || !names.has(t.text)) continue;
    // Not a member access of something else (`x.error(`), not a declaration's own name.
    const previous = tokens[i - 1];
    if (previous && (previous.text === '.' || previous.text === '->')) continue;
    let open = i + 1;
    const afterTemplate = skipTemplateArguments(tokens, open);
    if (afterTemplate > 0) open = afterTemplate;
    // A variable of the record made in place: `BackendError error(code, message)`.
    if (t.text === 'BackendError' && tokens[open]?.kind === 'id' && (tokens[open + 1]?.text === '(' || tokens[open + 1]?.text === '{')) open++;
    if (tokens[open]?.text !== '(' && tokens[open]?.text !== '{') continue;
    calls.push({ name: t.text, open });
  }
  return calls;
}

// What one message expression is: fixed texts, names to look up, parameter names, or run time.
type Piece =
  | { kind: 'text'; text: string }
  | { kind: 'name'; name: string }
  | { kind: 'member'; member: string }
  | { kind: 'call'; name: string }
  | { kind: 'dynamic' };

// Calls that keep the text they are given: conversions and the backend's own clean-up of a message.
const kWrappers = new Set(['std', 'string', 'string_view', 'move', 'core', 'u8string', 'sanitize_error_message']);

// The records a message is stored in by assignment (`error.message = text`).
const kErrorRecords = new Set(['BackendError', 'InstallErrorDetails']);

function pieces(expression: Token[]): Piece[] {
  // Strip wrapping parentheses and conversions that keep the text: std::string(x), std::move(x),
  // std::string_view{x}.
  let tokens = expression;
  for (;;) {
    if (tokens.length >= 2 && tokens[0].text === '(' && closing(tokens, 0) === tokens.length - 1) {
      tokens = tokens.slice(1, -1);
      continue;
    }
    let k = 0;
    while (k < tokens.length && (kWrappers.has(tokens[k].text) || tokens[k].text === '::')) k++;
    if (k > 0 && (tokens[k]?.text === '(' || tokens[k]?.text === '{') && closing(tokens, k) === tokens.length - 1) {
      tokens = tokens.slice(k + 1, -1);
      continue;
    }
    break;
  }
  if (tokens.length === 0) return [{ kind: 'dynamic' }];
  // A parameter declared (`std::string_view message`), not a value passed.
  if (tokens.some((t, i) => t.kind === 'id' && tokens[i + 1]?.kind === 'id')) return [];
  // A conditional: each branch on its own (the condition is no message).
  let depth = 0;
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i].text;
    if (t in kOpen) depth++;
    else if (t === ')' || t === ']' || t === '}') depth--;
    else if (depth === 0 && t === '?') {
      let inner = 0;
      for (let j = i + 1; j < tokens.length; j++) {
        const u = tokens[j].text;
        if (u in kOpen || u === '?') inner++;
        else if (u === ')' || u === ']' || u === '}') inner--;
        else if (u === ':' && inner === 0) return [...pieces(tokens.slice(i + 1, j)), ...pieces(tokens.slice(j + 1))];
        else if (u === ':' ) inner--;
      }
    }
  }
  if (tokens.every((t) => t.kind === 'str')) return [{ kind: 'text', text: tokens.map((t) => t.text).join('') }];
  // A name, perhaps qualified (`core::kText`).
  if (tokens.every((t, i) => (i % 2 === 0 ? t.kind === 'id' : t.text === '::')) && tokens.length % 2 === 1) {
    return [{ kind: 'name', name: tokens[tokens.length - 1].text }];
  }
  if (tokens.length === 3 && tokens[0].kind === 'id' && (tokens[1].text === '.' || tokens[1].text === '->') && tokens[2].kind === 'id') {
    return [{ kind: 'member', member: tokens[2].text }];
  }
  // A call of a function (perhaps qualified) whose returns give the text.
  let name = 0;
  while (name + 2 < tokens.length && tokens[name].kind === 'id' && tokens[name + 1].text === '::') name += 2;
  if (tokens[name]?.kind === 'id' && tokens[name + 1]?.text === '(' && closing(tokens, name + 1) === tokens.length - 1) {
    return [{ kind: 'call', name: tokens[name].text }];
  }
  return [{ kind: 'dynamic' }];
}

interface Definitions {
  constants: Map<string, string[]>; // name -> texts, across all files
  members: Map<string, string[]>; // member name -> texts given it in initialisers
}

// Named constants with a string value, and the texts that records of texts give their members.
function definitions(files: SourceFile[]): Definitions {
  const constants = new Map<string, string[]>();
  const members = new Map<string, string[]>();
  const add = (map: Map<string, string[]>, key: string, text: string) => map.set(key, [...(map.get(key) ?? []), text]);
  // Record types whose members are all texts: name -> member names in order.
  const records = new Map<string, string[]>();
  for (const file of files) {
    const t = file.tokens;
    for (let i = 0; i < t.length; i++) {
      if ((t[i].text === 'struct' || t[i].text === 'class') && t[i + 1]?.kind === 'id' && t[i + 2]?.text === '{') {
        const end = closing(t, i + 2);
        const fields: string[] = [];
        let ok = true;
        let statement: Token[] = [];
        for (let k = i + 3; k < end; k++) {
          if (t[k].text === ';') {
            const ids = statement.filter((s) => s.kind === 'id').map((s) => s.text);
            if (ids.length >= 2 && ids.some((id) => id === 'string_view' || id === 'string') && !statement.some((s) => s.text === '(')) fields.push(ids[ids.length - 1]);
            else ok = false;
            statement = [];
          } else statement.push(t[k]);
        }
        if (ok && fields.length > 0) records.set(t[i + 1].text, fields);
      }
      // NAME = "text" (with adjacent literals), NAME[] = "text", NAME{"text"}, NAME("text").
      if (t[i].kind === 'id') {
        let k = i + 1;
        if (t[k]?.text === '[' && t[k + 1]?.text === ']') k += 2;
        if (t[k]?.text === '=' || t[k]?.text === '{' || t[k]?.text === '(') {
          const brace = t[k].text !== '=';
          let j = k + 1;
          const texts: string[] = [];
          while (t[j]?.kind === 'str') texts.push(t[j++].text);
          const closes = brace ? t[j]?.text === '}' || t[j]?.text === ')' : t[j]?.text === ';' || t[j]?.text === ',';
          // Only a constant: `const` or `constexpr` in the same declaration.
          let constant = false;
          for (let b = i - 1; b >= 0 && b > i - 8 && ![';', '{', '}', ',', '('].includes(t[b].text); b--) {
            if (t[b].text === 'const' || t[b].text === 'constexpr') constant = true;
          }
          if (texts.length > 0 && closes && constant) add(constants, t[i].text, texts.join(''));
        }
      }
      // Designated initialisers: .member = "text".
      if (t[i].text === '.' && (t[i - 1]?.text === '{' || t[i - 1]?.text === ',') && t[i + 1]?.kind === 'id' && t[i + 2]?.text === '=' && t[i + 3]?.kind === 'str') {
        let j = i + 3;
        const texts: string[] = [];
        while (t[j]?.kind === 'str') texts.push(t[j++].text);
        add(members, t[i + 1].text, texts.join(''));
      }
    }
  }
  // Braced initialisers of the records of texts: Record name{"a", "b"} or Record{"a", "b"}.
  for (const file of files) {
    const t = file.tokens;
    for (let i = 0; i < t.length; i++) {
      const fields = t[i].kind === 'id' ? records.get(t[i].text) : undefined;
      if (!fields) continue;
      let open = i + 1;
      if (t[open]?.kind === 'id') open++;
      if (t[open]?.text === '=') open++;
      if (t[open]?.text !== '{') continue;
      const { args } = argumentsAt(t, open);
      args.forEach((arg, index) => {
        if (index < fields.length && arg.length > 0 && arg.every((a) => a.kind === 'str')) add(members, fields[index], arg.map((a) => a.text).join(''));
      });
    }
  }
  return { constants, members };
}

function sourceFiles(root: string): SourceFile[] {
  return readdirSync(root, { recursive: true, encoding: 'utf8' })
    .filter((name) => name.endsWith('.cpp') || name.endsWith('.h'))
    .sort()
    .map((name) => ({ name, tokens: tokenize(readFileSync(join(root, name), 'utf8')), header: name.endsWith('.h') }));
}

// The assignments `record.message = value;` to a BackendError or an install error's record: a
// local variable declared with that type in the function, or a parameter of that type.
function messageAssignments(file: SourceFile, scopes: FunctionScope[]): { scope: FunctionScope | undefined; value: Token[]; site: string }[] {
  const t = file.tokens;
  const out: { scope: FunctionScope | undefined; value: Token[]; site: string }[] = [];
  for (let i = 1; i + 3 < t.length; i++) {
    if (t[i].text !== 'message' || (t[i - 1].text !== '.' && t[i - 1].text !== '->') || t[i + 1].text !== '=') continue;
    const variable = t[i - 2];
    if (variable?.kind !== 'id') continue;
    const scope = innermostScope(scopes, i);
    if (!scope) continue;
    const parameter = scope.params.indexOf(variable.text);
    let typed = parameter >= 0 && scope.paramTypes[parameter].some((type) => kErrorRecords.has(type));
    for (let k = scope.open; !typed && k < i; k++) {
      if (t[k].kind === 'id' && kErrorRecords.has(t[k].text) && t[k + 1]?.text === variable.text) typed = true;
    }
    if (!typed) continue;
    let end = i + 2;
    let depth = 0;
    for (; end < t.length; end++) {
      if (t[end].text in kOpen) depth++;
      else if (t[end].text === ')' || t[end].text === ']' || t[end].text === '}') depth--;
      else if (depth === 0 && t[end].text === ';') break;
    }
    out.push({ scope, value: t.slice(i + 2, end), site: `${file.name}:${t[i].line}` });
  }
  return out;
}

export function scanRefusals(root: string): ScanResult {
  const files = sourceFiles(root);
  const defs = definitions(files);
  const scopesOf = new Map(files.map((file) => [file.name, functionScopes(file.tokens)]));
  // The parameter lists of the functions defined: a function's own name there is no call.
  const parameterLists = new Map([...scopesOf].map(([name, scopes]) => [name, new Set(scopes.map((scope) => scope.paramsOpen))]));

  // The forwarders, found to a fixed point: BackendError itself takes its message second.
  // An I/O error's own text becomes the message of the BackendError made from it.
  const forwarders: Forwarder[] = [
    { name: 'BackendError', index: 1, file: '', header: true },
    { name: 'custom', index: 1, file: '', header: true },
  ];
  // A name that the file defines itself means its own function there (as C++ finds the nearest);
  // any other is looked up among the forwarders seen everywhere.
  const definedIn = new Map(files.map((file) => [file.name, new Set((scopesOf.get(file.name) ?? []).map((scope) => scope.name))]));
  const visible = (file: SourceFile) =>
    forwarders.filter((f) => (f.file === file.name ? true : f.header && (f.file === '' || !definedIn.get(file.name)!.has(f.name))));
  const known = new Set<string>(forwarders.map((f) => `${f.name}@${f.index}@`));
  const addForwarder = (file: SourceFile, scope: FunctionScope, parameter: string): boolean => {
    const index = scope.params.indexOf(parameter);
    if (index < 0 || !scope.name) return false;
    const global = file.header || !scope.local;
    const key = `${scope.name}@${index}@${global ? '' : file.name}`;
    if (known.has(key)) return false;
    known.add(key);
    forwarders.push({ name: scope.name, index, arity: scope.params.length, file: file.name, header: global });
    return true;
  };
  for (let changed = true; changed; ) {
    changed = false;
    for (const file of files) {
      const table = visible(file);
      const names = new Set(table.map((f) => f.name));
      const scopes = scopesOf.get(file.name) ?? [];
      for (const call of callsOf(file.tokens, names)) {
        if (parameterLists.get(file.name)?.has(call.open)) continue;
        const { args } = argumentsAt(file.tokens, call.open);
        for (const forwarder of table.filter((f) => f.name === call.name && (f.arity === undefined || args.length <= f.arity))) {
          const arg = args[forwarder.index];
          if (!arg) continue;
          const scope = innermostScope(scopes, call.open);
          if (!scope) continue;
          for (const piece of pieces(arg)) if (piece.kind === 'name' && addForwarder(file, scope, piece.name)) changed = true;
        }
      }
      for (const assignment of messageAssignments(file, scopes)) {
        if (!assignment.scope) continue;
        for (const piece of pieces(assignment.value)) if (piece.kind === 'name' && addForwarder(file, assignment.scope, piece.name)) changed = true;
      }
    }
  }

  const wordings = new Map<string, Wording>();
  const dynamic: string[] = [];
  const record = (text: string, site: string) => {
    const entry = wordings.get(text) ?? { text, sites: [] };
    entry.sites.push(site);
    wordings.set(text, entry);
  };
  // The texts a function gives back in its own return statements (not those of a lambda inside
  // it); one of them made at run time makes the call dynamic as well. Looked up in the same file,
  // then in the headers.
  const returnsOf = (file: SourceFile, name: string): Piece[] | undefined => {
    const candidates = [file, ...files.filter((f) => f.header && f !== file)];
    for (const owner of candidates) {
      const scopes = scopesOf.get(owner.name) ?? [];
      const defined = scopes.filter((scope) => scope.name === name);
      if (defined.length === 0) continue;
      const out: Piece[] = [];
      for (const scope of defined) {
        const t = owner.tokens;
        for (let i = scope.open + 1; i < scope.close; i++) {
          if (t[i].text !== 'return' || innermostScope(scopes, i) !== scope) continue;
          let end = i + 1;
          let depth = 0;
          for (; end < scope.close; end++) {
            if (t[end].text in kOpen) depth++;
            else if (t[end].text === ')' || t[end].text === ']' || t[end].text === '}') depth--;
            else if (depth === 0 && t[end].text === ';') break;
          }
          const value = pieces(t.slice(i + 1, end));
          out.push(...value.map((piece): Piece => (piece.kind === 'text' ? piece : { kind: 'dynamic' })));
        }
      }
      return out;
    }
    return undefined;
  };
  for (const file of files) {
    const table = visible(file);
    const names = new Set(table.map((f) => f.name));
    const uses: { scope: FunctionScope | undefined; value: Token[]; site: string }[] = [];
    for (const call of callsOf(file.tokens, names)) {
      if (parameterLists.get(file.name)?.has(call.open)) continue;
      const { args } = argumentsAt(file.tokens, call.open);
      const scope = innermostScope(scopesOf.get(file.name) ?? [], call.open);
      for (const forwarder of table.filter((f) => f.name === call.name && (f.arity === undefined || args.length <= f.arity))) {
        const arg = args[forwarder.index];
        if (arg) uses.push({ scope, value: arg, site: `${file.name}:${file.tokens[call.open].line}` });
      }
    }
    for (const assignment of messageAssignments(file, scopesOf.get(file.name) ?? [])) uses.push(assignment);
    // What a provider of the snapshot needs, which the page shows beside a choice it disables:
    // `{"requirement", text}`.
    const t = file.tokens;
    for (let i = 0; i + 3 < t.length; i++) {
      if (t[i].text !== '{' || t[i + 1].kind !== 'str' || t[i + 1].text !== 'requirement' || t[i + 2].text !== ',') continue;
      const end = closing(t, i);
      uses.push({ scope: innermostScope(scopesOf.get(file.name) ?? [], i), value: t.slice(i + 3, end), site: `${file.name}:${t[i].line}` });
    }
    for (const { scope, value, site } of uses) {
        // A parameter passed on is the use of whoever calls with it, not of this site.
        for (const piece of pieces(value)) {
          if (piece.kind === 'text') record(piece.text, site);
          else if (piece.kind === 'name' && scope?.params.includes(piece.name)) continue;
          else if (piece.kind === 'name' && defs.constants.has(piece.name)) defs.constants.get(piece.name)!.forEach((text) => record(text, site));
          else if (piece.kind === 'member' && defs.members.has(piece.member)) defs.members.get(piece.member)!.forEach((text) => record(text, site));
          else if (piece.kind === 'call' && returnsOf(file, piece.name)) {
            for (const given of returnsOf(file, piece.name)!) {
              if (given.kind === 'text') record(given.text, site);
              else dynamic.push(site);
            }
          } else dynamic.push(site);
        }
    }
  }
  return { wordings, dynamic };
}
