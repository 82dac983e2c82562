// Sorts an error into its family and gives the player a title, why it happened and how to fix it.
import { errorFamilies, type ErrorFamily } from '../texts/errors';
import { ownMessage, refusalOf } from '../texts/refusals';
import type { Language } from '../texts/texts';
import { describeCompatibility, describeLoaderConflict } from './compatibility';
import { normalizeError, reclassifyError, type NormalizedError } from './normalize';
import { redactText } from './redact';

export interface ErrorDescription {
  title: string;
  message: string;
  hint: string;
  detail: NormalizedError;
  family: ErrorFamily;
}

const kExactCodes: Readonly<Record<string, ErrorFamily>> = {
  tasks_running: 'tasksRunning',
  game_running: 'gameRunning',
  finalizing: 'finalizing',
  operation_active: 'operationActive',
  storage_in_use: 'storageInUse',
  disk_space: 'diskSpace',
  modpack_no_release: 'packRelease',
  content_duplicate: 'contentDuplicate',
  http_429: 'rateLimit',
  http_404: 'sourceMissing',
  http_403: 'sourceDenied',
  http_500: 'provider',
  http_502: 'provider',
  http_503: 'provider',
  http_504: 'provider',
};

type Rule = [test: (code: string) => boolean, family: ErrorFamily];
const is = (...codes: string[]) => (code: string) => codes.includes(code);
const contains = (...parts: string[]) => (code: string) => parts.some((part) => code.includes(part));

const kRules: Rule[] = [
  [is('unsafe_path'), 'unsafePath'],
  [is('unsafe_url'), 'unsafeSource'],
  [is('download_limit', 'metadata_limit', 'archive_limit'), 'resourceLimit'],
  [is('java_consent'), 'javaConsent'],
  [is('loader_incompatible', 'loader_unsupported'), 'loaderCompatibility'],
  [is('loader_catalog'), 'loaderCatalog'],
  [is('memory_adjusted'), 'memoryAdjusted'],
  [is('account_in_use_by_game'), 'accountGame'],
  [is('account_in_use_by_launch'), 'accountLaunch'],
  [contains('memory'), 'memory'],
  [contains('in_use', 'busy', 'active', 'tasks_running', 'game_running', 'finalizing', 'account_removing'), 'resource'],
  [contains('checksum', 'hash', 'verification'), 'verification'],
  [is('cancelled'), 'cancelled'],
  [contains('java'), 'java'],
  [contains('network', 'timeout', 'http_'), 'network'],
  [is('auth_two_factor'), 'authTwoFactor'],
  [is('auth_invalid'), 'authInvalid'],
  [
    contains('auth', 'credential_scope', 'account_required', 'relogin', 'xbox', 'xsts', 'microsoft', 'minecraft_ownership', 'minecraft_profile', 'identity', 'secure_storage'),
    'auth',
  ],
  [contains('permission', 'filesystem', 'storage', 'disk_space', 'open_folder', 'open_file'), 'filesystem'],
  [contains('provider', 'curseforge'), 'provider'],
  [contains('content', 'dependency', 'shader', 'world', 'pack_no_update'), 'content'],
  [contains('launch', 'process_exit'), 'launch'],
  [contains('install', 'download', 'modpack', 'mrpack', 'archive', 'loader', 'task_interrupted'), 'install'],
];

// The families whose own message says that no exact cause was given.
const kUnexplained: ReadonlySet<ErrorFamily> = new Set(['unknown', 'install']);

export function errorFamilyOf(code: string): ErrorFamily {
  if (Object.hasOwn(kExactCodes, code)) return kExactCodes[code];
  return kRules.find(([test]) => test(code))?.[1] ?? 'unknown';
}

export function describeError(error: unknown, language: Language): ErrorDescription {
  const detail = normalizeError(error);
  const family = errorFamilyOf(reclassifyError(detail));
  let [title, message, hint] = errorFamilies[language][family];
  // A refusal in one of the backend's fixed wordings names its own reason in the language, whatever
  // its family, and one the player can act on says what to do instead of the family's hint.
  const refusal = refusalOf(detail.message, language);
  if (refusal !== undefined) {
    message = refusal.reason;
    if (refusal.hint !== undefined) hint = refusal.hint;
  } else if (kUnexplained.has(family) && detail.message && detail.message !== detail.code) {
    // A message made at run time cannot be translated; it still says more than "no exact cause".
    message = ownMessage(detail.message);
  }
  if (language === 'en' && family === 'content' && detail.message && detail.message !== detail.code) message = detail.message;
  const special =
    detail.code === 'content_runtime_conflict' && detail.message
      ? describeLoaderConflict(detail.message, language)
      : family === 'content' || family === 'contentDuplicate'
        ? describeCompatibility(detail.context, language)
        : undefined;
  if (special) ({ title, message, hint } = special);
  return { title, message, hint, detail, family };
}

// The support text: the normalised error as indented JSON, redacted once more.
export function errorDetailsText(error: unknown): string {
  return redactText(JSON.stringify(normalizeError(error), null, 2));
}
