import { describe, expect, it } from 'vitest';

import { createLocalTask, type ActivityTask } from '../src/bridge/tasks';
import {
  cardState,
  errorLine,
  matchingPacks,
  playTime,
  rememberedPacks,
  versionLine,
  visibleInstances,
  type LibraryInstance,
  type Listing,
} from '../src/views/library/library_logic';
import {
  catalogueFrom,
  checking,
  effectiveLoader,
  effectiveLoaderVersion,
  emptyCatalogue,
  megabytes,
  offeredLoaders,
  readyToSubmit,
  submitForm,
  type FormState,
} from '../src/views/library/new_instance_logic';
import { libraryTexts } from '../src/texts/library';

const instance = (over: Partial<LibraryInstance>): LibraryInstance => ({ id: 'a', name: 'A', status: 'ready', ...over });

describe('library listing', () => {
  const all = [
    instance({ id: 'hidden', name: 'Hidden world', internal: true, installed: 50, last_played: 50 }),
    instance({ id: 'old', name: 'beta World', installed: 10, last_played: 30, favorite: true }),
    instance({ id: 'new', name: 'Alpha', installed: 40 }),
    instance({ id: 'mid', name: 'Gamma world', installed: 20, last_played: 5 }),
  ];
  const listing = (over: Partial<Listing>): Listing => ({ search: '', favoritesOnly: false, sort: 'installed', ...over });
  it.each<[string, Partial<Listing>, string[]]>([
    ['newest installation first, internal never listed', {}, ['new', 'mid', 'old']],
    ['search ignores case and still hides internal', { search: 'WORLD' }, ['mid', 'old']],
    ['never played sorts last by last played', { sort: 'played' }, ['old', 'mid', 'new']],
    ['by name in locale order', { sort: 'name' }, ['new', 'old', 'mid']],
    ['favourites only', { favoritesOnly: true }, ['old']],
    ['favourites only with none matching', { favoritesOnly: true, search: 'alpha' }, []],
  ])('%s', (_, over, ids) => {
    expect(visibleInstances(all, listing(over)).map((i) => i.id)).toEqual(ids);
  });
});

describe('instance card', () => {
  const task = (over: Partial<ActivityTask>): ActivityTask => ({ ...createLocalTask('launch_instance', { id: 'a' }, 'A', 1, 't1'), ...over });
  const always = () => true;
  it.each<[string, Partial<LibraryInstance>, ActivityTask[], Partial<ReturnType<typeof cardState>>]>([
    ['ready plays', {}, [], { playLabel: 'play', playDisabled: false, stops: false, repairDisabled: false, folderDisabled: false }],
    ['running stops and cannot repair', { status: 'running' }, [], { playLabel: 'stop', playDisabled: false, stops: true, repairDisabled: true }],
    ['stopping locks play', { status: 'stopping' }, [], { playLabel: 'stoppingButton', playDisabled: true, repairDisabled: true }],
    ['unavailable locks play, repair and folder', { status: 'unavailable' }, [], { playLabel: 'driveUnavailable', playDisabled: true, repairDisabled: true, folderDisabled: true }],
    ['a pending launch of the instance locks it', {}, [task({})], { busy: true, playDisabled: true, repairDisabled: true }],
    ['a finished task does not', {}, [task({ status: 'completed' })], { busy: false, playDisabled: false }],
    ['another instance\'s task does not', {}, [task({ operationId: 'b' })], { busy: false, playDisabled: false }],
  ])('%s', (_, over, tasks, expected) => {
    expect(cardState(instance(over), tasks, always)).toMatchObject(expected);
  });

  it('disables repair of an instance whose provider is unavailable, not its Play', () => {
    const state = cardState(instance({ provider: 'curseforge' }), [], (name) => name !== 'curseforge');
    expect([state.repairDisabled, state.playDisabled]).toEqual([true, false]);
  });

  it('names the version and loader', () => {
    expect(versionLine(instance({ minecraft: '1.21.1', loader: 'neoforge', loader_version: '21.1.1' }))).toBe('Minecraft 1.21.1 · NeoForge 21.1.1');
    expect(versionLine(instance({ minecraft: '1.20.1', loader: 'vanilla', loader_version: null }))).toBe('Minecraft 1.20.1 · Vanilla');
  });

  it.each([
    [{ code: 'loader_unsupported' }, 'This loader installation is not supported yet'],
    [{ code: 'java_missing' }, 'Select or install compatible Java'],
    [{ code: 'download' }, 'Failed'],
    [null, null],
  ])('error line for %j', (error, line) => {
    expect(errorLine(error, libraryTexts.en)).toBe(line);
  });

  it.each<[number, string, string]>([
    [-5, 'Less than a minute', 'Меньше минуты'],
    [59, 'Less than a minute', 'Меньше минуты'],
    [60, '1 min', '1 минута'],
    [3600, '1 h', '1 ч'],
    [3660, '1 h 1 min', '1 ч 1 мин'],
    [11 * 60, '11 min', '11 минут'],
    [12 * 60, '12 min', '12 минут'],
    [21 * 60, '21 min', '21 минута'],
    [22 * 60, '22 min', '22 минуты'],
    [25 * 60, '25 min', '25 минут'],
  ])('play time of %i s', (seconds, english, russian) => {
    expect(playTime(seconds, libraryTexts.en, 'en')).toBe(english);
    expect(playTime(seconds, libraryTexts.ru, 'ru')).toBe(russian);
  });
});

describe('new instance form', () => {
  const catalogue = catalogueFrom('1.7.10', [
    { status: 'fulfilled', value: [{ loader: { version: '0.14.1' } }, { loader: { version: '0.14.1' } }, { loader: { version: '0.13.0' } }] },
    { status: 'fulfilled', value: [] },
    { status: 'rejected', reason: { code: 'network' } },
    { status: 'fulfilled', value: [] },
  ]);
  const form = (over: Partial<FormState>): FormState => ({
    minecraft: '1.7.10', loader: 'vanilla', loaderVersion: '', name: 'World', pack: null, catalogue, ...over,
  });

  it('keeps distinct loader versions in answer order and lists failed queries', () => {
    expect(catalogue).toEqual({ minecraft: '1.7.10', versions: { fabric: ['0.14.1', '0.13.0'] }, failed: ['forge'] });
    expect(offeredLoaders(form({}))).toEqual(['vanilla', 'fabric']);
  });

  it.each<[string, Partial<FormState>, { checking: boolean; loader: string; version: string; ready: boolean }]>([
    ['vanilla is ready', {}, { checking: false, loader: 'vanilla', version: '', ready: true }],
    ['a loader takes its first offered version', { loader: 'fabric' }, { checking: false, loader: 'fabric', version: '0.14.1', ready: true }],
    ['a chosen offered version is kept', { loader: 'fabric', loaderVersion: '0.13.0' }, { checking: false, loader: 'fabric', version: '0.13.0', ready: true }],
    ['a version not offered falls to the first', { loader: 'fabric', loaderVersion: '9.9' }, { checking: false, loader: 'fabric', version: '0.14.1', ready: true }],
    ['a loader without versions falls back to vanilla', { loader: 'quilt' }, { checking: false, loader: 'vanilla', version: '', ready: true }],
    ['another game version is still being checked', { minecraft: '1.21.1', loader: 'fabric' }, { checking: true, loader: 'vanilla', version: '', ready: false }],
    ['a name of blanks cannot be sent', { name: ' \t ' }, { checking: false, loader: 'vanilla', version: '', ready: false }],
    ['no game version, no pack', { minecraft: '', catalogue: emptyCatalogue }, { checking: false, loader: 'vanilla', version: '', ready: false }],
    ['a pack needs only a name', { minecraft: '', catalogue: emptyCatalogue, pack: { path: '/p.mrpack', name: 'P', sha256: 'ab' } }, { checking: false, loader: 'vanilla', version: '', ready: true }],
  ])('%s', (_, over, expected) => {
    const f = form(over);
    expect({ checking: checking(f), loader: effectiveLoader(f), version: effectiveLoaderVersion(f), ready: readyToSubmit(f) }).toEqual(expected);
  });

  // The command and arguments one submit sends.
  const submission = async (f: FormState, requestId: string) => {
    const sent: unknown[][] = [];
    await submitForm(async (...args: unknown[]) => void sent.push(args), f, requestId);
    expect(sent).toHaveLength(1);
    return sent[0];
  };

  it('sends the effective loader, or the pack with its digest', async () => {
    expect(await submission(form({ loader: 'fabric', name: ' Mine ' }), 'r1')).toEqual([
      'create_instance',
      { name: ' Mine ', minecraft: '1.7.10', loader: 'fabric', loaderVersion: '0.14.1', requestId: 'r1' },
    ]);
    expect((await submission(form({ loader: 'quilt' }), 'r2'))[1]).toMatchObject({ loader: 'vanilla', loaderVersion: null });
    expect(await submission(form({ pack: { path: '/p.mrpack', name: 'P', sha256: 'ab' } }), 'r3')).toEqual([
      'import_mrpack',
      { path: '/p.mrpack', name: 'World', expectedHash: 'ab', requestId: 'r3' },
    ]);
  });

  it('shows pack sizes in MB with one decimal', () => {
    expect([megabytes(1_572_864), megabytes(0), megabytes(undefined)]).toEqual(['1.5', '0.0', '0.0']);
  });
});

describe('library preview form', () => {
  const storage = (value: string | null) => ({ getItem: () => value });
  it.each<[string, string | null, number]>([
    ['a list of packs', JSON.stringify([{ title: 'A' }, { title: 'B' }, null, 5]), 2],
    ['nothing stored', null, 0],
    ['unreadable text', '{nope', 0],
    ['not a list', '{"title":"A"}', 0],
  ])('reads %s', (_, value, count) => {
    expect(rememberedPacks(storage(value))).toHaveLength(count);
  });

  it('matches titles regardless of case', () => {
    expect(matchingPacks([{ title: 'Better Adventures' }, { title: 'Skyblock' }, {}], 'ADV').map((p) => p.title)).toEqual(['Better Adventures']);
  });
});
