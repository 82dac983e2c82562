import { describe, expect, it } from 'vitest';

import { activeAccount, avatarSource, isValidLocalName, stageLabel } from '../src/accounts/accounts_logic';
import { accountsTexts } from '../src/texts/accounts';
import { expandFor, searchSections, sectionsIn, type GroupId } from '../src/views/settings/sections';
import { gigabytes, usageLine, withTested } from '../src/views/settings/storage_logic';
import { applyMemory, linesFromField, numberFromField, rebaseWorkingCopy, savedRecord, settingsKeys, type BackendSettings } from '../src/views/settings/working_copy';
import { nextFocus } from '../src/views/settings/focus_trap';
import { gameSettingsTexts } from '../src/texts/game_settings';

describe('settings search', () => {
  const ids = (query: string, language: 'en' | 'ru' = 'en') => searchSections(sectionsIn(language), query).map((s) => s.id);
  it.each<[string, string, 'en' | 'ru', string[]]>([
    ['a Russian keyword finds Minecraft only', 'память', 'en', ['minecraft']],
    ['upper case between blanks', ' MICA ', 'en', ['materials']],
    ['the group label matches every section of it', 'game & files', 'en', ['minecraft', 'downloads', 'storage', 'advanced']],
    ['a Russian label', 'хранилище', 'ru', ['storage']],
    ['the description is searched', 'rounded corners', 'en', ['materials']],
    ['words only a panel shows find nothing', 'garbage', 'en', []],
    ['a blank query lists nothing', '   ', 'en', []],
    ['both languages share the keywords', 'sakura', 'ru', ['effects']],
  ])('%s', (_, query, language, expected) => {
    expect(ids(query, language)).toEqual(expected);
  });

  it('has seventeen sections with texts in both languages', () => {
    for (const language of ['en', 'ru'] as const) {
      const sections = sectionsIn(language);
      expect(sections).toHaveLength(17);
      for (const section of sections) expect([section.label, section.description, section.groupLabel].every(Boolean), section.id).toBe(true);
    }
  });

  it('opens the group of the current section and never closes one', () => {
    const open = new Set<GroupId>(['visual']);
    expect([...expandFor(open, 'language')]).toEqual(['visual', 'launcher']);
    expect(expandFor(open, 'materials')).toBe(open);
    expect([...expandFor(new Set(), 'storage')]).toEqual(['game']);
  });
});

describe('the settings working copy', () => {
  const stored: BackendSettings = {
    instances_path: null,
    backup_before_changes: true,
    backup_retention: 8,
    log_retention_days: 30,
    update_checks: true,
    automatic_java: true,
    java_path: null,
    memory_mode: 'manual',
    min_memory: 512,
    max_memory: 4096,
    jvm_args: [],
    game_args: [],
    width: 1280,
    height: 720,
    fullscreen: false,
    concurrency: 4,
    snapshots: false,
    active_account: null,
  };

  it('sends back exactly the eighteen members, in order, with every edit', () => {
    const edited: Record<string, unknown> = { ...stored, extra: 'dropped' };
    const values: Partial<BackendSettings> = {
      instances_path: '/games',
      backup_before_changes: false,
      backup_retention: 3,
      log_retention_days: 0,
      update_checks: false,
      automatic_java: false,
      java_path: '/opt/java/bin/java',
      memory_mode: 'auto',
      min_memory: 1024,
      max_memory: 8192,
      jvm_args: ['-XX:+UseG1GC'],
      game_args: ['--demo'],
      width: 1600,
      height: 900,
      fullscreen: true,
      concurrency: 8,
      snapshots: true,
      active_account: 'a1',
    };
    Object.assign(edited, values);
    const sent = savedRecord(edited as unknown as BackendSettings);
    expect(Object.keys(sent)).toEqual([...settingsKeys]);
    expect(sent).toEqual(values);
  });

  it('keeps an edit typed while an earlier save comes back, and follows the store elsewhere', () => {
    // The Downloads save lands while the player is typing a retention on Backups & logs.
    const typed = { ...stored, backup_retention: 12 };
    const refreshed = { ...stored, concurrency: 6, update_checks: false };
    expect(rebaseWorkingCopy(typed, stored, refreshed)).toEqual({ ...refreshed, backup_retention: 12 });
    // With nothing edited the form shows the stored record (a reset, a save's own echo).
    expect(rebaseWorkingCopy(stored, stored, refreshed)).toEqual(refreshed);
    expect(rebaseWorkingCopy(typed, stored, typed)).toEqual(typed);
    expect(rebaseWorkingCopy(null, null, refreshed)).toEqual(refreshed);
  });

  it('reads fields as the backend will judge them', () => {
    expect([numberFromField(''), numberFromField('1600'), numberFromField('x')]).toEqual([0, 1600, 0]);
    expect(linesFromField('-Xss2m\n\n\n-Dname=a b\r\n  \n')).toEqual(['-Xss2m', '-Dname=a b']);
  });

  it.each<[string, Partial<BackendSettings>, 'auto' | 'manual', number, Partial<BackendSettings>]>([
    ['auto keeps the maximum shown before', { max_memory: 4096 }, 'auto', 4096, { memory_mode: 'auto', max_memory: 4096, min_memory: 512 }],
    ['back to manual takes the recommendation', { memory_mode: 'auto', min_memory: 8192 }, 'manual', 8192, { memory_mode: 'manual', max_memory: 8192, min_memory: 8064 }],
    ['a small minimum stays', { memory_mode: 'auto' }, 'manual', 8192, { min_memory: 512 }],
  ])('memory: %s', (_, start, mode, maximum, expected) => {
    expect(applyMemory({ ...stored, ...start }, mode, maximum)).toMatchObject(expected);
  });
});

describe('the storage panel', () => {
  const words = gameSettingsTexts.en;
  it.each([
    ['the breakdown total, and a dash for unknown free space', { path: '/p', available: true, free: null, used: 1, breakdown: { instances: 0, cache: 0, java: 0, logs: 0, total: 1342177280 } }, 'Used: 1.25 GB · Free: —'],
    ['the used size without a breakdown', { path: '/p', available: true, free: 42949672960, used: 536870912 }, 'Used: 0.50 GB · Free: 40.0 GB'],
    ['an unreachable drive', { path: '/p', available: false, used: 0 }, 'Used: 0.00 GB · Free: — · Drive unavailable'],
  ])('%s', (_, report, line) => {
    expect(usageLine(report, words)).toBe(line);
  });

  it('puts a tested Java at the end in place of the listed one', () => {
    const a = { path: '/a', version: '17', architecture: 'x64', vendor: 'A' };
    const b = { path: '/b', version: '21', architecture: 'x64', vendor: 'B' };
    expect(withTested([a, b], { ...a, version: '17.0.2' }).map((j) => j.path + j.version)).toEqual(['/b21', '/a17.0.2']);
    expect(gigabytes(1073741824 * 3, 1)).toBe('3.0');
  });
});

describe('accounts', () => {
  it.each([
    ['ab', false],
    ['abc-d', false],
    ['a'.repeat(17), false],
    ['Stéve', false],
    ['Steve_01', true],
    ['abc', true],
    ['a'.repeat(16), true],
  ])('the local name %s passes: %s', (name, ok) => {
    expect(isValidLocalName(name)).toBe(ok);
  });

  const account = (id: string, last_used?: number) => ({ id, provider: 'local', username: id, last_used });
  it.each<[string, object | null, string | null]>([
    ['no snapshot', null, null],
    ['no accounts', { accounts: [], settings: {} }, null],
    ['the chosen account', { accounts: [account('a', 9), account('b', 1)], settings: { active_account: 'b' } }, 'b'],
    ['a chosen account that is gone', { accounts: [account('a', 9)], settings: { active_account: 'x' } }, null],
    ['the most recently used', { accounts: [account('a', 5), account('b', 9), account('c')], settings: { active_account: null } }, 'b'],
    ['a tie goes to the later one', { accounts: [account('a', 5), account('b', 5)], settings: {} }, 'b'],
    ['never used counts as 0', { accounts: [account('a'), account('b')], settings: {} }, 'b'],
  ])('the active account: %s', (_, snapshot, id) => {
    expect(activeAccount(snapshot as never)?.id ?? null).toBe(id);
  });

  it('shows local skins through the asset protocol and addresses as they are', () => {
    const asset = (path: string) => `asset://${path}`;
    expect([null, '', '/data/skins/a.png', 'HTTPS://x/s.png', 'data:image/png;base64,AA', 'asset://a'].map((a) => avatarSource(a, asset))).toEqual([
      null,
      null,
      'asset:///data/skins/a.png',
      'HTTPS://x/s.png',
      'data:image/png;base64,AA',
      'asset://a',
    ]);
  });

  it('labels the stages of the Microsoft sign-in', () => {
    const labels = accountsTexts.en;
    expect(['browser', 'xsts_auth', 'minecraft_profile', 'something_new'].map((s) => stageLabel(s, labels))).toEqual([
      'Waiting for browser sign-in…',
      'Xbox XSTS…',
      'Loading Minecraft profile…',
      'Waiting for browser sign-in…',
    ]);
  });
});

describe('the focus cycle', () => {
  const el = (name: string) => ({ name }) as unknown as HTMLElement;
  const [a, b, c] = [el('a'), el('b'), el('c')];
  it.each<[string, Element | null, boolean, HTMLElement | null]>([
    ['Tab on the last goes to the first', c, false, a],
    ['Shift+Tab on the first goes to the last', a, true, c],
    ['inside, the browser moves focus', b, false, null],
    ['from outside, Tab enters at the first', el('x'), false, a],
  ])('%s', (_, active, backwards, expected) => {
    expect(nextFocus([a, b, c], active, backwards)).toBe(expected);
  });
});
