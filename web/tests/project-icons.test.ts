import { describe, expect, it } from 'vitest';

import { kIconCacheSize, ProjectIconCache, type FetchIcon } from '../src/rich/project_icons';

// A cache on a clock the test moves, and a lookup whose answers the test gives.
function setup() {
  let now = 1_000_000;
  const asked: { key: string; signal: AbortSignal; answer: (value: unknown) => void; fail: () => void }[] = [];
  const timeouts: number[] = [];
  const cache = new ProjectIconCache(
    () => now,
    (ms) => {
      timeouts.push(ms);
      return new AbortController().signal;
    },
  );
  const fetchIcon: FetchIcon = (provider, projectId, signal) =>
    new Promise((resolve, reject) => asked.push({ key: `${provider}:${projectId}`, signal, answer: resolve, fail: () => reject(new Error('down')) }));
  return { cache, asked, timeouts, fetchIcon, advance: (ms: number) => (now += ms) };
}

describe('project-icon cache', () => {
  it('asks once for two cards of one project, with an 8 s limit, and keeps a found icon for an hour', async () => {
    const { cache, asked, timeouts, fetchIcon, advance } = setup();
    const first = cache.lookup('modrinth', 'AbC', fetchIcon);
    const second = cache.lookup('modrinth', 'AbC', fetchIcon);
    expect(asked.map((a) => a.key)).toEqual(['modrinth:AbC']);
    expect(timeouts).toEqual([8000]);
    asked[0].answer('https://cdn.example.com/icon.png');
    expect(await first).toBe('https://cdn.example.com/icon.png');
    expect(await second).toBe('https://cdn.example.com/icon.png');
    advance(59 * 60_000);
    expect(await cache.lookup('modrinth', 'AbC', fetchIcon)).toBe('https://cdn.example.com/icon.png');
    expect(asked).toHaveLength(1);
    advance(2 * 60_000);
    void cache.lookup('modrinth', 'AbC', fetchIcon);
    expect(asked).toHaveLength(2);
  });

  it.each<[string, (a: { answer: (v: unknown) => void; fail: () => void }) => void]>([
    ['no icon', (a) => a.answer(null)],
    ['an icon on the plain web scheme', (a) => a.answer('http://cdn.example.com/icon.png')],
    ['an icon on a private address', (a) => a.answer('https://192.168.1.1/icon.png')],
    ['a failed lookup', (a) => a.fail()],
  ])('%s gives nothing and is asked again after a minute, not before', async (_, settle) => {
    const { cache, asked, fetchIcon, advance } = setup();
    const icon = cache.lookup('curseforge', '42', fetchIcon);
    settle(asked[0]);
    expect(await icon).toBeNull();
    advance(59_000);
    expect(await cache.lookup('curseforge', '42', fetchIcon)).toBeNull();
    expect(asked).toHaveLength(1);
    advance(2_000);
    void cache.lookup('curseforge', '42', fetchIcon);
    expect(asked).toHaveLength(2);
  });

  it('keys by provider and project, and holds at most 64 projects, dropping the oldest first', () => {
    const { cache, asked, fetchIcon } = setup();
    void cache.lookup('modrinth', 'same', fetchIcon);
    void cache.lookup('curseforge', 'same', fetchIcon);
    expect(asked).toHaveLength(2);
    for (let i = 0; i < kIconCacheSize; i++) void cache.lookup('modrinth', `p${i}`, fetchIcon);
    expect(cache.size).toBe(kIconCacheSize);
    // The two first keys went; the newest are still held.
    const before = asked.length;
    void cache.lookup('modrinth', `p${kIconCacheSize - 1}`, fetchIcon);
    expect(asked).toHaveLength(before);
    void cache.lookup('modrinth', 'same', fetchIcon);
    expect(asked).toHaveLength(before + 1);
  });
});
