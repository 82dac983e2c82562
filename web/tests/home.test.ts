import { describe, expect, it } from 'vitest';

import { createLocalTask } from '../src/bridge/tasks';
import { continueBusy, continueEntries, continueStatus, greetingPeriod, playerName, previewEntries, type HomeInstance } from '../src/views/home/home_logic';

describe('home', () => {
  it.each([
    [4, 'night'], [5, 'morning'], [11, 'morning'], [12, 'day'], [17, 'day'], [18, 'evening'], [22, 'evening'], [23, 'night'], [0, 'night'],
  ])('greets at %i o\'clock with the %s', (hour, period) => {
    expect(greetingPeriod(hour)).toBe(period);
  });

  it.each<[string, unknown[], unknown, string | null]>([
    ['the named active account', [{ id: 'a', username: 'Alex', last_used: 9 }, { id: 'b', username: ' Steve ', last_used: 1 }], 'b', 'Steve'],
    ['a named account that is gone means none', [{ id: 'a', username: 'Alex' }], 'x', null],
    ['otherwise the most recently used', [{ id: 'a', username: 'Alex', last_used: 9 }, { id: 'b', username: 'Steve', last_used: 3 }], null, 'Alex'],
    ['the later one on a tie', [{ id: 'a', username: 'Alex', last_used: 5 }, { id: 'b', username: 'Steve', last_used: 5 }], null, 'Steve'],
    ['an absent last use counts as 0', [{ id: 'a', username: 'Alex' }, { id: 'b', username: 'Steve', last_used: 1 }], '', 'Steve'],
    ['no accounts, no name', [], null, null],
  ])('%s', (_, accounts, active, name) => {
    expect(playerName(accounts, active)).toBe(name);
  });

  it('puts the last server first, then the three most recent instances', () => {
    const instances: HomeInstance[] = [
      { id: 'oldest', name: 'O', installed: 1, last_server: { address: 'play.example.org', joined_at: 50 } },
      { id: 'b', name: 'B', installed: 2, last_played: 30 },
      { id: 'c', name: 'C', installed: 40 },
      { id: 'd', name: 'D', installed: 3, last_played: 20, last_server: { address: 'old.example.org', joined_at: 10 } },
      { id: 'hidden', name: 'H', internal: true, last_played: 99, last_server: { address: 'x', joined_at: 99 } },
    ];
    expect(continueEntries(instances).map((e) => `${e.instance.id}${e.server ? ':server' : ''}`)).toEqual(['oldest:server', 'c', 'b', 'd']);
    expect(continueEntries([])).toEqual([]);
  });

  it.each<[string, Partial<HomeInstance>, boolean, ReturnType<typeof continueStatus>]>([
    ['stopping wins', { status: 'stopping' }, true, 'stoppingButton'],
    ['then a missing drive', { status: 'unavailable' }, true, 'driveUnavailable'],
    ['then a pending task', { status: 'running' }, true, 'preparing'],
    ['running', { status: 'running' }, false, 'running'],
    ['an error needs repair', { status: 'ready', error: { code: 'x' } }, false, 'repairNeeded'],
    ['ready says nothing', { status: 'ready' }, false, null],
  ])('status: %s', (_, over, busy, status) => {
    expect(continueStatus({ id: 'a', name: 'A', ...over }, busy)).toBe(status);
  });

  it('is busy while an unfinished task belongs to the instance', () => {
    const task = createLocalTask('launch_instance', { id: 'a' }, 'A', 1, 't');
    expect([continueBusy({ id: 'a', name: 'A' }, [task]), continueBusy({ id: 'b', name: 'B' }, [task]), continueBusy({ id: 'a', name: 'A' }, [{ ...task, status: 'failed' }])]).toEqual([true, false, false]);
  });
});

describe('home outside the desktop window', () => {
  it('offers the three modpacks installed last, an unreadable time counting as the oldest', () => {
    const pack = (title: string, installed_at?: string) => ({ title, installed_at });
    const packs = [pack('Old', '2024-01-01T00:00:00Z'), pack('Undated'), pack('Newest', '2025-03-01T00:00:00Z'), pack('Bad', 'yesterday'), pack('Mid', '2024-06-01T00:00:00Z')];
    expect(previewEntries(packs).map((p) => p.title)).toEqual(['Newest', 'Mid', 'Old']);
    expect(previewEntries([])).toEqual([]);
  });
});
