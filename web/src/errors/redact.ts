// Removes secrets and home folders from error texts and values before they are shown or copied.
// The backend redacts its own errors; these rules run again because errors also come from the
// shell, from the interface itself and from services queried directly.

const kSecretFieldWords = [
  'access_token', 'refresh_token', 'id_token', 'identity_token', 'rps_ticket', 'user_tokens', 'client_token',
  'client_secret', 'session_secret', 'session_token', 'session_id', 'session', 'authorization_code',
  'authorization', 'proxy-authorization', 'auth_code', 'cookies', 'cookie', 'set-cookie', 'api_key', 'x-api-key',
  'password', 'passwd', 'code_verifier',
];

// A word of the list matches with "_" between its parts written as "_", "-" or nothing.
const fieldWordPattern = kSecretFieldWords
  .sort((a, b) => b.length - a.length)
  .map((word) => word.split(/[_-]/).join('[_-]?'))
  .join('|');

// A double-quoted string with escapes, a single-quoted string, a bracketed list, or a bare run.
const valuePattern = String.raw`"(?:\\.|[^"\\])*"?|'[^']*'?|\[[^\]]*\]?|[^\s,;&}\]]+`;
const notWord = '(?<![A-Za-z0-9_])';
const wordEnd = '(?![A-Za-z0-9_])';

const rules: [RegExp, string][] = [
  [/(?<![A-Za-z0-9_-])(authorization|proxy-authorization|cookie|set-cookie)( *):( *)[^\r\n]*/gi, '$1$2:$3<redacted>'],
  [/(?<![A-Za-z0-9_])(bearer|basic)(\s+)[A-Za-z0-9._~+/=-]+/gi, '$1$2<redacted>'],
  [new RegExp(`${notWord}(${fieldWordPattern})${wordEnd}(["']?)(\\s*[:=]\\s*|\\s+)(?:${valuePattern})`, 'gi'), '$1$2$3<redacted>'],
  [new RegExp(`${notWord}(token|secret|credentials|credential)${wordEnd}(["']?)(\\s*[:=]\\s*)(?:${valuePattern})`, 'gi'), '$1$2$3<redacted>'],
  [
    /([?&])(code|state|ticket|token|api-key|api_key|key|sig|signature|x-amz-signature|x-amz-credential|x-amz-security-token|access_token|refresh_token|password)=[^&#\s]*/gi,
    '$1$2=<redacted>',
  ],
  [/(?<![A-Za-z0-9_-])eyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+(?![A-Za-z0-9_-])/g, '<redacted JWT>'],
  [/[A-Za-z]:[\\/][Uu][Ss][Ee][Rr][Ss][\\/][^\\/\r\n"<>]+/g, '<home>'],
  [/\/(?:home|Users)\/[^/\r\n"<>]+/g, '<home>'],
];

export function redactText(text: string): string {
  let out = text;
  for (const [pattern, replacement] of rules) out = out.replace(pattern, replacement);
  return out;
}

export const kMaxTextLength = 65_536;
const kMaxDepth = 8;
const kMaxItems = 200;
const kOmitted = '<details omitted>';

const secretMemberNames = new Set(
  ['token', 'secret', 'credential', 'credentials', ...kSecretFieldWords].flatMap((word) => {
    const parts = word.split(/[_-]/);
    return parts.length === 1 ? [word] : [parts.join('_'), parts.join('-'), parts.join('')];
  }),
);

// A copy that is safe to show: texts redacted and cut, secret-named members hidden, at most nine
// levels and 200 members or elements per level; a cycle or an object met twice is left out.
export function redactValue(value: unknown, depth = 0, seen: Set<object> = new Set()): unknown {
  if (typeof value === 'string') return redactText(value).slice(0, kMaxTextLength);
  if (value === null || typeof value !== 'object') return value;
  if (depth > kMaxDepth || seen.has(value)) return kOmitted;
  seen.add(value);
  if (Array.isArray(value)) return value.slice(0, kMaxItems).map((item) => redactValue(item, depth + 1, seen));
  const out: Record<string, unknown> = {};
  for (const [name, member] of Object.entries(value).slice(0, kMaxItems))
    out[name] = secretMemberNames.has(name.toLowerCase()) ? '<redacted>' : redactValue(member, depth + 1, seen);
  return out;
}
