import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

import { describeCompatibility, describeLoaderConflict } from '../src/errors/compatibility';
import { describeError, errorDetailsText, errorFamilyOf } from '../src/errors/describe';
import { normalizeError, reclassifyError } from '../src/errors/normalize';
import { redactText, redactValue } from '../src/errors/redact';
import { refusalOf, refusalWordings } from '../src/texts/refusals';
import { scanRefusals } from './backend-refusals';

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

  it.each<[string, string, string]>([
    ['instance', 'Instance name required', 'Укажите название экземпляра'],
    ['settings', 'Resolution is too small', 'Слишком маленькое разрешение'],
    ['arguments', 'Identity arguments are managed by the selected account', 'Аргументы с данными игрока задаёт выбранный аккаунт'],
    ['java_path', 'Choose an absolute path to a Java executable', 'Укажите абсолютный путь к исполняемому файлу Java'],
    ['wallpaper', 'Image is invalid or exceeds the decoding limit', 'Изображение повреждено или слишком велико для декодирования'],
    ['wallpaper', 'Choose a PNG, JPEG or WebP image up to 32 MB', 'Выберите изображение PNG, JPEG или WebP размером до 32 МБ'],
    ['settings', 'Invalid preference file', 'Это не файл настроек Pellix'],
    ['settings', 'Invalid preference values', 'В файле настроек недопустимые значения'],
    ['settings', 'Preference file too large', 'Файл настроек слишком большой'],
    ['storage_path', 'Choose a dedicated absolute folder, not a drive root', 'Выберите отдельную папку с полным путём, а не корень диска'],
    [
      'storage_path',
      'Choose an instance folder outside Pellix cache, Java, logs and internal storage',
      'Выберите папку экземпляров вне кэша, Java, логов и служебных папок Pellix',
    ],
    ['screenshot', 'Screenshot not found', 'Скриншот не найден'],
    ['auth_not_configured', 'Microsoft sign-in is not configured in this build: set PELLIX_MICROSOFT_CLIENT_ID to the application id', 'Вход через Microsoft не настроен в этой сборке: укажите идентификатор приложения в PELLIX_MICROSOFT_CLIENT_ID'],
  ])('a %s refusal "%s" says why in both languages', (code, message, russian) => {
    const error = { code, message };
    expect([describeError(error, 'en').message, describeError(error, 'ru').message]).toEqual([message, russian]);
    // The family still gives the title.
    expect(describeError(error, 'en').title).toBe(describeError({ code }, 'en').title);
  });

  it('reads the wording after the stage a modpack installation names first', () => {
    const error = { code: 'modpack', message: '[verify_hashes] Downloaded file checksum mismatch' };
    expect([describeError(error, 'en').message, describeError(error, 'ru').message]).toEqual([
      'Downloaded file checksum mismatch',
      'Контрольная сумма загруженного файла не совпала',
    ]);
  });

  it.each([
    // A refusal the player can act on says what to do, not to try again or copy the details.
    ['wallpaper', 'Image is invalid or exceeds the decoding limit', 'Choose another picture: PNG, JPEG or WebP, up to 32 MB.', 'Выберите другое изображение: PNG, JPEG или WebP размером до 32 МБ.'],
    ['settings', 'Invalid preference file', 'Choose a file saved with “Export preferences”.', 'Выберите файл, сохранённый кнопкой «Экспорт настроек».'],
    ['settings', 'Preference file too large', 'Choose a preference file of at most 1 MB.', 'Выберите файл настроек размером не больше 1 МБ.'],
    [
      'storage_path',
      'Choose a dedicated absolute folder, not a drive root',
      'Choose or create a separate empty folder for the instances, outside the Pellix data folder.',
      'Выберите или создайте отдельную пустую папку для экземпляров вне папки данных Pellix.',
    ],
    [
      'screenshot',
      'Screenshot not found',
      'It was moved or deleted outside Pellix. Open the Screenshots page again to see the current pictures.',
      'Его переместили или удалили вне Pellix. Откройте страницу «Скриншоты» снова, чтобы увидеть актуальные изображения.',
    ],
  ])('a %s refusal "%s" says how to fix it', (code, message, english, russian) => {
    expect([describeError({ code, message }, 'en').hint, describeError({ code, message }, 'ru').hint]).toEqual([english, russian]);
  });

  it('keeps the family hint beside a failure the player cannot fix by a choice', () => {
    const error = { code: 'network', message: 'Could not start an HTTP request' };
    expect(describeError(error, 'en')).toMatchObject({ message: 'Could not start an HTTP request', hint: 'Check your internet connection and try again.' });
    expect(describeError(error, 'ru').message).toBe('Не удалось начать HTTP-запрос');
  });

  it.each<[string, string, string]>([
    // A message made at run time is shown as it is rather than "no exact cause" (in both languages,
    // since it has no translation); a modpack's stage prefix is left out.
    ['settings', 'Resolution is too small, really', 'Resolution is too small, really'],
    ['arguments', 'Invalid argument at index 3', 'Invalid argument at index 3'],
    ['modpack', '[download_files] HTTP status 418 for a.jar', 'HTTP status 418 for a.jar'],
    ['unknown', 'Command x not found', 'Command x not found'],
  ])('a %s failure "%s" shows its own message', (code, message, shown) => {
    expect([describeError({ code, message }, 'en').message, describeError({ code, message }, 'ru').message]).toEqual([shown, shown]);
  });

  it('keeps the family message when a failure has no message of its own', () => {
    expect(describeError({ code: 'settings' }, 'en').message).toBe('Pellix could not finish the action. No exact cause was provided.');
    expect(describeError({ code: 'settings', message: 'settings' }, 'ru').message).toBe('Pellix не смог завершить действие. Точная причина не была передана.');
    expect(describeError({ code: 'filesystem', message: 'Permission denied (os error 13)' }, 'en').message).toBe('Instance files could not be accessed.');
  });

  it('gives every wording a Russian reason and a hint that does not send the player round again', () => {
    for (const wording of refusalWordings) {
      const russian = refusalOf(wording, 'ru')!;
      expect(russian.reason, wording).toMatch(/[а-яё]/i);
      for (const language of ['en', 'ru'] as const) {
        const hint = refusalOf(wording, language)!.hint;
        if (hint === undefined) continue;
        expect(hint, wording).not.toMatch(/try again|retry|support details|повторите|сведения для поддержки/i);
      }
      expect(refusalOf(wording, 'en')!.hint === undefined, wording).toBe(russian.hint === undefined);
    }
  });

  // The table and the backend's sources hold each other both ways: every message text written in
  // src/ has its row, so a new refusal cannot fall back to a family's text unnoticed; and every row
  // is still written there, so a reworded one shows up here.
  describe('the fixed wordings of the backend', () => {
    const root = join(dirname(fileURLToPath(import.meta.url)), '../../src');
    const scanned = scanRefusals(root);

    it('has a row for every wording in src/', () => {
      const rows = new Set(refusalWordings);
      const missing = [...scanned.wordings.values()].filter(({ text }) => !rows.has(text)).map(({ text, sites }) => `${JSON.stringify(text)} (${sites.join(', ')})`);
      expect(missing).toEqual([]);
    });

    it('has no row that src/ no longer writes', () => {
      expect(refusalWordings.filter((wording) => !scanned.wordings.has(wording))).toEqual([]);
      expect(refusalWordings.length).toBe(new Set(refusalWordings).size);
    });

    it('finds the refusals named in the interface', () => {
      for (const wording of ['Invalid preference file', 'Choose a dedicated absolute folder, not a drive root', 'Screenshot not found', 'Image is invalid or exceeds the decoding limit'])
        expect(scanned.wordings.has(wording), wording).toBe(true);
    });
  });
});

describe('the refusal scanner', () => {
  const scan = (files: Record<string, string>) => {
    const root = mkdtempSync(join(tmpdir(), 'pellix-refusals-'));
    try {
      for (const [name, text] of Object.entries(files)) {
        mkdirSync(dirname(join(root, name)), { recursive: true });
        writeFileSync(join(root, name), text);
      }
      const { wordings, dynamic } = scanRefusals(root);
      return { texts: [...wordings.keys()].sort(), dynamic };
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  };

  it('follows a message to the literal, constant, record member or function that writes it', () => {
    const { texts, dynamic } = scan({
      'a/texts.h': `
        struct Refusals { std::string_view no_world; std::string_view no_loader; };
        inline constexpr std::string_view kShared = "Shared" " text";
        core::BackendError shared_error(std::string_view message);`,
      'a/a.cpp': `
        #include "a/texts.h" // "Not in an include"
        namespace {
        constexpr char kLocal[] = "Local constant";
        std::string kVariable = "A variable is not a constant";
        core::BackendError fail(std::string_view message) { return core::BackendError(core::codes::kX, message); }
        std::string words(int n) {
          switch (n) { case 1: return "From a function"; default: return "Another " "one"; }
        }
        constexpr Refusals kRefusals{"No world here", "No loader here"};
        }
        core::BackendError shared_error(std::string_view message) { return fail(message); }
        void f(const Refusals& refusals, bool x, int n) {
          // "Not in a comment"
          /* BackendError(kX, "Not in a block comment") */
          auto a = core::BackendError(kCode, "Plain literal");
          core::BackendError b(kCode, R"(Raw literal)");
          auto c = fail(x ? "Left branch" : "Right branch");
          auto d = fail(kLocal);
          auto e = std::unexpected(BackendError(kCode, refusals.no_world));
          auto g = BackendError(kCode, words(n));
          auto h = BackendError(kCode, fmt::format("Made {} at run time", n));
          auto i = BackendError(kCode, kVariable);
          auto j = platform::IoError::custom(IoKind::other, std::string(kShared));
          auto k = 1'000;
          core::BackendError l;
          l.message = "Assigned to the record";
          Other m;
          m.message = "Not a refusal record";
        }`,
      'b/b.cpp': `
        #include "a/texts.h"
        core::BackendError fail(int code, std::string_view text) { return core::BackendError("code", std::string(text) + "!"); }
        void g() {
          shared_error("Through a header");
          fail(1, "Not the forwarder of a.cpp");
          install_error("stage", "No forwarder here");
        }`,
    });
    expect(texts).toEqual([
      'Another one',
      'Assigned to the record',
      'From a function',
      'Left branch',
      'Local constant',
      'No world here',
      'Plain literal',
      'Raw literal',
      'Right branch',
      'Shared text',
      'Through a header',
    ].sort());
    // The formatted message, the variable and the joined text of b.cpp are made at run time.
    expect(dynamic.map((site) => site.split(':')[0]).sort()).toEqual(['a/a.cpp', 'a/a.cpp', 'b/b.cpp']);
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
