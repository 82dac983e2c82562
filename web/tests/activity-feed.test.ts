import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { categoryOf, dayHeading, feedMessage, filterFeed, groupFeed, iconOf, mergeFeed, type ActivityEntry } from '../src/views/activity/feed';
import { recentFinished } from '../src/views/activity/Operations';

const texts = { today: 'Today', yesterday: 'Yesterday' };
const entry = (id: string, timestamp: number, kind: string, message = 'm', instance = 'a'): ActivityEntry => ({
  id,
  timestamp,
  kind,
  message,
  instance,
});

describe('activity feed', () => {
  it('merges repeated failures near the newest one and keeps everything else apart', () => {
    const merged = mergeFeed([
      entry('1', 1000, 'operation_failed'),
      entry('2', 1200, 'operation_failed'),
      entry('3', 1290, 'operation_failed'),
      entry('4', 900, 'operation_failed'), // 390 s older than the newest: its own entry
      entry('5', 1250, 'operation_failed', 'other'),
      entry('6', 1260, 'operation_failed', 'm', 'b'),
      entry('7', 1100, 'game_launched'),
      entry('8', 1110, 'game_launched'),
      entry('9', 1120, 'game_launched'),
      entry('10', 1300, 'ready'),
      entry('11', 1300, 'something_new'),
    ]);
    expect(merged.map((e) => [e.id, e.count])).toEqual([
      ['3', 3],
      ['6', 1],
      ['5', 1],
      ['9', 1],
      ['8', 1],
      ['7', 1],
      ['4', 1],
    ]);
  });

  it.each([
    ['instance_created', 'all', 'download'],
    ['java_installed', 'installs', 'coffee'],
    ['game_crashed', 'errors', 'alert'],
    ['crashed', 'errors', 'alert'],
    ['game_launched', 'game', 'play'],
    ['game_exited', 'game', 'square'],
    ['content_remove', 'content', 'trash'],
    ['content_updated', 'content', 'update'],
    ['repair_completed', 'installs', 'wrench'],
    ['account_removed', 'all', 'user'],
    ['install_cancelled', 'installs', 'download'],
  ])('%s is under %s with the %s icon', (kind, category, icon) => {
    expect([categoryOf(kind), iconOf(kind)]).toEqual([category, icon]);
  });

  it('filters by category, and "all" keeps every entry', () => {
    const feed = mergeFeed([entry('1', 1, 'instance_created'), entry('2', 2, 'java_installed'), entry('3', 3, 'game_crashed')]);
    expect(filterFeed(feed, 'all').map((e) => e.id)).toEqual(['3', '2', '1']);
    expect(filterFeed(feed, 'installs').map((e) => e.id)).toEqual(['2']);
    expect(filterFeed(feed, 'errors').map((e) => e.id)).toEqual(['3']);
    expect(filterFeed(feed, 'game')).toEqual([]);
  });

  describe('day headings by the local calendar, across clock changes', () => {
    const zone = process.env.TZ;
    beforeAll(() => {
      process.env.TZ = 'Europe/Berlin';
    });
    afterAll(() => {
      process.env.TZ = zone;
    });
    const at = (iso: string) => new Date(iso);

    it.each([
      // The night after the spring change: 24 hours back is still the day before yesterday.
      ['2026-03-30T00:30:00+02:00', '2026-03-29T10:00:00+02:00', 'Yesterday'],
      ['2026-03-30T00:30:00+02:00', '2026-03-28T23:50:00+01:00', '28 March'],
      // The evening of the autumn change: 24 hours back is still today.
      ['2026-10-25T23:30:00+01:00', '2026-10-24T09:00:00+02:00', 'Yesterday'],
      ['2026-10-25T23:30:00+01:00', '2026-10-25T00:10:00+02:00', 'Today'],
      ['2026-10-25T23:30:00+01:00', '2026-10-23T12:00:00+02:00', '23 October'],
      ['2026-01-01T00:05:00+01:00', '2025-12-31T23:59:00+01:00', 'Yesterday'],
      ['2026-01-02T10:00:00+01:00', '2025-12-20T10:00:00+01:00', '20 December 2025'],
    ])('now %s, entry %s → %s', (now, when, heading) => {
      expect(dayHeading(at(when), at(now), 'en', texts)).toBe(heading);
    });

    it('names older days in the interface language', () => {
      expect(dayHeading(at('2026-03-20T12:00:00+01:00'), at('2026-03-30T12:00:00+02:00'), 'ru', texts)).toBe('20 марта');
    });

    it('groups merged entries by local day in order of first appearance', () => {
      const now = at('2026-03-30T00:30:00+02:00');
      const feed = mergeFeed([
        entry('a', at('2026-03-30T00:10:00+02:00').getTime() / 1000, 'game_launched'),
        entry('b', at('2026-03-29T03:10:00+02:00').getTime() / 1000, 'game_exited'),
        entry('c', at('2026-03-29T01:50:00+01:00').getTime() / 1000, 'game_launched'),
        entry('d', at('2026-03-28T22:00:00+01:00').getTime() / 1000, 'instance_created'),
      ]);
      expect(groupFeed(feed, now, 'en', texts).map((g) => [g.heading, g.entries.map((e) => e.id)])).toEqual([
        ['Today', ['a']],
        ['Yesterday', ['b', 'c']],
        ['28 March', ['d']],
      ]);
    });
  });
});

describe('activity messages', () => {
  // The backend's own wordings, the name or number inserted; anything else is shown as stored.
  const cases: [kind: string, message: string, russian: string][] = [
    ['account_added', 'Added account FirstPlayer', 'Добавлен аккаунт FirstPlayer'],
    ['account_removed', 'Removed account Steve_01', 'Удалён аккаунт Steve_01'],
    ['java_installed', 'Java 21', 'Java 21'],
    ['content_install', 'Installed Sodium', 'Установлено: Sodium'],
    ['content_update', 'Updated Iris, Sodium', 'Обновлено: Iris, Sodium'],
    ['content_enable', 'Enabled a, b, c, d, e and 3 more', 'Включено: a, b, c, d, e и ещё 3'],
    ['content_disable', 'Disabled Lithium', 'Выключено: Lithium'],
    ['content_remove', 'Removed Fabric API and 1 more', 'Удалено: Fabric API и ещё 1'],
    ['content_rollback', 'Rolled back', 'Восстановлено'],
    ['content_rollback', 'Rolled back Zoom', 'Восстановлено: Zoom'],
    ['content_pack_update', 'Updated the pack', 'Сборка обновлена'],
    // Names alone, and words that only look like a wording under another kind, stay as they are.
    ['instance_installed', 'First World', 'First World'],
    ['game_exited', 'Added account X', 'Added account X'],
    ['account_added', 'Someone', 'Someone'],
    ['content_install', 'Content import x', 'Content import x'],
  ];
  it.each(cases)('%s "%s" reads "%s" in Russian and as written in English', (kind, message, russian) => {
    expect(feedMessage({ kind, message }, 'ru')).toBe(russian);
    expect(feedMessage({ kind, message }, 'en')).toBe(message);
  });

  it('shows the pack update the backend records', () => {
    expect(mergeFeed([entry('p', 10, 'content_pack_update', 'Updated the pack')]).map((e) => e.id)).toEqual(['p']);
  });
});

describe('recent operations', () => {
  it('shows the ten finished tasks started last, newest first, whatever order they came in', () => {
    const task = (id: number, status: string, startedAt: number) => ({ id: String(id), status, startedAt }) as never;
    const tasks = [
      ...Array.from({ length: 12 }, (_, i) => task(i, i % 3 === 0 ? 'failed' : 'completed', [5, 1, 9, 3, 11, 0, 7, 2, 10, 4, 8, 6][i])),
      task(12, 'running', 99),
      task(13, 'cancelled', 6),
    ];
    expect(recentFinished(tasks).map((t: { id: string }) => t.id)).toEqual(['4', '8', '2', '10', '6', '13', '11', '0', '9', '3']);
  });
});
