import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

import { describeCompatibility, describeLoaderConflict } from '../src/errors/compatibility';
import { describeError, errorDetailsText, errorFamilyOf } from '../src/errors/describe';
import { normalizeError, reclassifyError } from '../src/errors/normalize';
import { redactText, redactValue } from '../src/errors/redact';
import { refusalWordings } from '../src/texts/refusals';

describe('error families', () => {
  it.each([
    ['tasks_running', 'tasksRunning'],
    ['game_running', 'gameRunning'],
    ['http_429', 'rateLimit'],
    ['http_501', 'network'],
    ['http_401', 'network'],
    ['http_502', 'provider'],
    ['memory', 'memory'],
    ['memory_adjusted', 'memoryAdjusted'],
    ['provider_unauthorized', 'auth'],
    ['account_required', 'auth'],
    ['provider_not_configured', 'provider'],
    ['instance_in_use', 'resource'],
    ['loader_unsupported', 'loaderCompatibility'],
    ['java_missing', 'java'],
    ['java_consent', 'javaConsent'],
    ['checksum', 'verification'],
    ['storage_path', 'filesystem'],
    ['content_missing', 'content'],
    ['process_exit', 'launch'],
    ['mrpack_archive', 'install'],
    ['stop_pending', 'unknown'],
    ['window_material', 'unknown'],
    ['unavailable', 'unknown'],
  ])('%s falls in %s', (code, family) => {
    expect(errorFamilyOf(code)).toBe(family);
  });

  it.each([
    ['install', 'HTTP status 404 Not Found', 'http_404'],
    ['modpack', 'No space left on device', 'disk_space'],
    ['download', 'not enough free disk space', 'disk_space'],
    ['unknown', 'Checksum mismatch for a.jar', 'checksum'],
    ['install', 'Permission denied (os error 13)', 'permission'],
    ['download', 'error sending request for url', 'network'],
    // The status that follows the word counts, not a number met earlier.
    ['install', '404 files\nHTTP status 500', 'http_500'],
    ['install', 'HTTP failed with 4040', 'install'],
    ['install', 'something else', 'install'],
    ['network', 'HTTP status 404', 'network'],
  ])('%s with "%s" classifies as %s', (code, message, expected) => {
    expect(reclassifyError({ code, message })).toBe(expected);
  });

  it('reads every form a failure arrives in', () => {
    expect(describeError(JSON.stringify({ code: 'network', message: 'reset' }), 'en').family).toBe('network');
    const plain = describeError('Main window unavailable', 'en');
    expect([plain.family, plain.detail.code, plain.detail.message]).toEqual(['unknown', 'unknown', 'Main window unavailable']);
    expect(normalizeError(new Error('boom'))).toMatchObject({ code: 'unknown', message: 'boom' });
    expect(normalizeError(42)).toEqual({ code: 'unknown', message: '42' });
    expect(normalizeError({ code: 7, message: null, retryable: true })).toEqual({ code: 'unknown', retryable: true });
    expect(describeError({ code: 'install', message: 'HTTP status 404 Not Found' }, 'en')).toMatchObject({
      family: 'sourceMissing',
      detail: { code: 'install' },
    });
  });

  it('shows the backend message only for English content errors', () => {
    const error = { code: 'content_conflict', message: 'Sodium conflicts with Embeddium' };
    expect(describeError(error, 'en').message).toBe('Sodium conflicts with Embeddium');
    expect(describeError(error, 'ru').message).toBe('Выбранный контент несовместим или конфликтует с текущими файлами.');
    const compatible = { code: 'content_incompatible', message: 'x', context: { reason: 'server_only', name: 'Lithium' } };
    expect(describeError(compatible, 'ru').message).toBe('«Lithium» предназначен только для сервера и не подходит для клиентского экземпляра.');
    const runtime = { code: 'content_runtime_conflict', message: "Mod 'A' (a) 1.0 is incompatible with mod 'B'" };
    expect(describeError(runtime, 'en')).toMatchObject({ title: 'Mods could not load', message: 'A conflicts with B.' });
  });

  it.each<[string, string, string, string]>([
    ['instance', 'Instance name required', 'Instance name required', 'Укажите название экземпляра'],
    ['settings', 'Resolution is too small', 'Resolution is too small', 'Слишком маленькое разрешение'],
    ['arguments', 'Identity arguments are managed by the selected account', 'Identity arguments are managed by the selected account', 'Аргументы с данными игрока задаёт выбранный аккаунт'],
    ['java_path', 'Choose an absolute path to a Java executable', 'Choose an absolute path to a Java executable', 'Укажите абсолютный путь к исполняемому файлу Java'],
    // Any other message leaves the family's own words.
    ['settings', 'Resolution is too small, really', 'Pellix could not finish the action. No exact cause was provided.', 'Pellix не смог завершить действие. Точная причина не была передана.'],
    ['arguments', 'Invalid argument at index 3', 'Pellix could not finish the action. No exact cause was provided.', 'Pellix не смог завершить действие. Точная причина не была передана.'],
  ])('a %s refusal "%s" says why in both languages', (code, message, english, russian) => {
    const error = { code, message };
    expect([describeError(error, 'en').message, describeError(error, 'ru').message]).toEqual([english, russian]);
    // The family still gives the title and the way out.
    expect(describeError(error, 'en').title).toBe(describeError({ code }, 'en').title);
  });

  // Each wording is one the backend writes, so a reworded refusal in the backend shows up here
  // instead of silently falling back to the family text.
  it('knows only wordings the backend writes', () => {
    const root = join(dirname(fileURLToPath(import.meta.url)), '../../src');
    const sources = readdirSync(root, { recursive: true, encoding: 'utf8' })
      .filter((name) => name.endsWith('.cpp') || name.endsWith('.h'))
      .map((name) => readFileSync(join(root, name), 'utf8'))
      .join('\n');
    const missing = refusalWordings.filter((wording) => !sources.includes(`"${wording}"`));
    expect(missing).toEqual([]);
  });
});

describe('redaction', () => {
  it.each([
    ['Authorization: Bearer abc.def', 'Authorization: <redacted>'],
    ['use bearer eyJhbGc.x-y.z now', 'use bearer <redacted> now'],
    ['{"password": "hunter \\"2\\"", "user": "a"}', '{"password": <redacted>, "user": "a"}'],
    ['refresh-token=abc123; path=/', 'refresh-token=<redacted>; path=/'],
    ['client_secret abc', 'client_secret <redacted>'],
    ['token: abc', 'token: <redacted>'],
    ['a token abc', 'a token abc'],
    ['GET /x?code=123&state=9#frag', 'GET /x?code=<redacted>&state=<redacted>#frag'],
    ['jwt eyJhbGciOi.eyJzdWIi.c2ln here', 'jwt <redacted JWT> here'],
    ['C:\\Users\\Alice\\AppData\\x', '<home>\\AppData\\x'],
    ['c:/users/bob/x', '<home>/x'],
    ['/home/alice/.local/share', '<home>/.local/share'],
    ['/Users/alice/Library', '<home>/Library'],
    ['/usr/home2/x', '/usr/home2/x'],
  ])('%s', (input, output) => {
    expect(redactText(input)).toBe(output);
  });

  it('bounds what it copies and hides secret members at any depth', () => {
    let deep: Record<string, unknown> = { leaf: true };
    for (let i = 0; i < 10; i++) deep = { next: deep };
    let walked = redactValue(deep) as Record<string, unknown>;
    // Levels 1 to 9 are kept; the tenth is left out.
    for (let i = 0; i < 8; i++) walked = walked.next as Record<string, unknown>;
    expect(walked.next).toBe('<details omitted>');
    expect(redactValue({ a: { Password: 'x', Session_Token: 'y', name: 'ok' } })).toEqual({
      a: { Password: '<redacted>', Session_Token: '<redacted>', name: 'ok' },
    });
    const cyclic: Record<string, unknown> = { code: 'x' };
    cyclic.self = cyclic;
    expect(redactValue(cyclic)).toEqual({ code: 'x', self: '<details omitted>' });
    const long = normalizeError({ code: 'install', message: 'a'.repeat(100_000) });
    expect(long.message).toHaveLength(65_536);
    expect((redactValue(Array.from({ length: 300 }, (_, i) => i)) as number[]).length).toBe(200);
    expect(errorDetailsText({ code: 'x', message: 'at /home/alice/x' })).toBe('{\n  "code": "x",\n  "message": "at <home>/x"\n}');
  });
});

describe('compatibility messages', () => {
  it.each([
    [{ reason: 'no_release', required: 'stable', actual: 'Minecraft 1.21.1' }, 'en',
      'Selected mod has no stable release for Minecraft 1.21.1.',
      'Choose another mod or a supported instance version. Enable beta/alpha releases if the author provides a compatible one.'],
    [{ reason: 'no_release', name: 'Iris', actual: 'Fabric' }, 'ru', 'Для «Iris» нет релиза под Fabric.', 'Выберите другой мод или поддерживаемую версию экземпляра.'],
    [{ reason: 'minecraft', name: 'X', required: 'minecraft >=1.20', actual: '1.19' }, 'en', 'X requires minecraft >=1.20; this instance uses 1.19.', undefined],
    [{ reason: 'minecraft', name: 'X', required: 'minecraft >=1.20', actual: '1.19' }, 'ru', '«X» требует Minecraft >=1.20. В экземпляре: 1.19.', undefined],
    [{ reason: 'loader', name: 'X', required: 'fabricloader >=0.15', actual: 'neoforged 21' }, 'en', 'X requires Fabric Loader >=0.15; this instance uses neoforged 21.', undefined],
    [{ reason: 'dependency_version', name: 'A', dependency: 'fabric', required: '>=2', actual: '1' }, 'en', 'A requires Fabric >=2; installed: Fabric 1.', undefined],
    [{ reason: 'conflict', name: 'A', other: 'B' }, 'en', 'A conflicts with B.', undefined],
    [{ reason: 'duplicate', name: 'A', other: 'B', actual: '1.0', dependency: 'b' }, 'ru', '«A» дублирует «B» 1.0 (b).', undefined],
  ] as const)('%j in %s', (context, language, message, hint) => {
    const described = describeCompatibility(context, language)!;
    expect(described.message).toBe(message);
    if (hint) expect(described.hint).toBe(hint);
  });

  it('gives nothing for an unknown reason or a context that is no object', () => {
    expect(describeCompatibility({ reason: 'weather' }, 'en')).toBeUndefined();
    expect(describeCompatibility('conflict', 'en')).toBeUndefined();
    expect(describeCompatibility(null, 'en')).toBeUndefined();
  });

  it('reads the loader report: the first 24 lines, each statement once', () => {
    const dependency = "Mod 'Sodium' (sodium) 0.5 requires version 0.15 or later of mod 'Fabric Loader' (fabricloader), but only the wrong version is present: 0.14!";
    const wrong = "Mod 'Sodium' (sodium) 0.5 requires version 0.15 or later of mod 'Fabric Loader' (fabricloader), but only 0.14 is present!";
    const missing = "Mod \"Iris\" requires any version of mod \"Sodium\", which is missing!";
    expect(describeLoaderConflict([wrong, wrong, missing].join('\r\n'), 'en').message).toBe(
      'Sodium requires Fabric Loader 0.15 or later; installed: Fabric Loader 0.14.\nIris requires Sodium any version. The dependency is missing or disabled.',
    );
    expect(describeLoaderConflict(wrong, 'ru').message).toBe('«Sodium» требует Fabric Loader 0.15 или новее, но установлено: «Fabric Loader» 0.14.');
    expect(describeLoaderConflict(dependency, 'en').message).toBe(dependency);
    const late = [...Array.from({ length: 29 }, (_, i) => `line ${i}`), missing, ...Array(10).fill('x')].join('\n');
    expect(describeLoaderConflict(late, 'en').message).toBe(late);
    expect(describeLoaderConflict(late, 'ru').message).toBe('Загрузчик сообщил о несовместимости модов, но не передал причину в распознаваемом формате.');
    const both = "Mod 'A' requires 1.0 of mod 'B', which is missing, and Mod 'A' conflicts with mod 'C'";
    expect(describeLoaderConflict(both, 'en').message.split('\n')).toHaveLength(2);
  });
});
