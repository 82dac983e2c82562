// Whatever a failure arrives as (the backend's error record, its JSON text, the shell's plain-text
// refusals, an exception, anything else) becomes one record with a text `code` and, when known, a
// text `message`, before anything else reads it.
import { redactText, redactValue } from './redact';

export interface NormalizedError {
  code: string;
  message?: string;
  stage?: string;
  retryable?: boolean;
  context?: unknown;
  subject?: string;
  command?: string;
  task_id?: string;
  instance_id?: string;
  retry_available?: boolean;
  [member: string]: unknown;
}

export function normalizeError(value: unknown): NormalizedError {
  if (typeof value === 'string') {
    let parsed: unknown;
    try {
      parsed = JSON.parse(value);
    } catch {
      return { code: 'unknown', message: redactText(value) };
    }
    return normalizeError(parsed);
  }
  if (value !== null && typeof value === 'object') {
    const source: Record<string, unknown> = { ...(value as Record<string, unknown>) };
    if (value instanceof Error) source.message = value.message;
    const copy = redactValue(source) as Record<string, unknown>;
    const out: NormalizedError = { ...copy, code: typeof copy.code === 'string' ? copy.code : 'unknown' };
    if (typeof copy.message !== 'string') delete out.message;
    return out;
  }
  return { code: 'unknown', message: String(value) };
}

const kGenericCodes = new Set(['modpack', 'download', 'install', 'unknown']);

// The code to classify a generic install, download or unknown error by, read from its message.
export function reclassifyError(error: NormalizedError): string {
  if (!kGenericCodes.has(error.code)) return error.code;
  const message = error.message ?? '';
  if (/insufficient free disk space|no space left on device|not enough (?:free )?(?:disk )?space/i.test(message))
    return 'disk_space';
  if (/checksum mismatch|hash mismatch|file verification failed/i.test(message)) return 'checksum';
  if (/permission denied|access is denied/i.test(message)) return 'permission';
  if (/connection reset|connection refused|connection closed|error sending request|request timed out|dns error|failed to lookup address/i.test(message))
    return 'network';
  // The status that follows the word on the same line, not another number elsewhere in the text.
  const status = /(?:http|status|client error|server error)[^\n]*?(?<![0-9])(403|404|429|500|501|502|503|504)(?![0-9])/i.exec(message);
  if (status) return 'http_' + status[1];
  return error.code;
}
