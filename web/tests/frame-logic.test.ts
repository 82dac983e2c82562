import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createLocalTask, type ActivityTask } from '../src/bridge/tasks';
import { placePopover } from '../src/dialogs/popover';
import { problemFacts } from '../src/dialogs/problem';
import { isNarrowWidth, readPlainPrefs, sidebarExpanded, toggleSidebar } from '../src/appearance/prefs';
import { inkFor } from '../src/appearance/root_output';
import { birdLogo, sidebarInkDark } from '../src/frame/branding';
import { WindowState } from '../src/frame/windowState';
import type { WindowApi } from '../src/shell-adapter/adapter';
import { cancelButton, sizeText, stageKey, statisticsLine, statusKey } from '../src/tasks/labels';
import { taskTexts } from '../src/texts/tasks';

const task = (over: Partial<ActivityTask>): ActivityTask => ({
  ...createLocalTask('install_content', { id: 'inst' }, 'Pack', 1, 'task-1'),
  ...over,
});
const en = taskTexts.en;

describe('task card', () => {
  it.each([
    ['write_instance_metadata', 'finalizing'],
    ['content_apply', 'finalizing'],
    ['apply_overrides', 'applying'],
    ['verify_hashes', 'verifying'],
    ['staging', 'staging'],
    ['java', 'java'],
    ['loader', 'loader'],
    ['launch', 'launch'],
    ['assets', 'downloading'],
    ['download_mrpack', 'downloading'],
    ['minecraft', 'preparing'],
  ])('stage %s reads %s', (stage, key) => {
    expect(stageKey(stage)).toBe(key);
  });

  it.each([
    [{ status: 'failed' as const }, 'failed'],
    [{ status: 'cancelling' as const, cancelRequested: true }, 'cancelling'],
    [{ stage: 'assets' }, 'downloading'],
    [{ stage: 'assets', cancellable: false }, 'finalizing'],
  ])('%j shows %s', (over, key) => {
    expect(statusKey(task(over))).toBe(key);
  });

  it('writes sizes and statistics', () => {
    expect(sizeText(3_145_728)).toBe('3.0 MB');
    expect(sizeText(1_073_741_824 * 2.25)).toBe('2.3 GB');
    expect(statisticsLine(task({ total: 0, downloaded: 3_145_728 }), en)).toBe('3.0 MB');
    expect(statisticsLine(task({ completed: 2, total: 5, downloaded: 1_048_576, bytesTotal: 2_097_152, speed: 524_288 }), en)).toBe(
      '2 / 5 files · 1.0 MB / 2.0 MB · 0.5 MB/s',
    );
    expect(statisticsLine(task({}), en)).toBe('');
  });

  it('offers no cancel while files are saved, whatever the stage says', () => {
    expect(cancelButton(task({ stage: 'download_files', cancellable: false }), en)).toEqual({
      label: 'Finishing…',
      disabled: true,
      tooltip: 'Files are being saved. Wait for installation to finish.',
    });
    expect(cancelButton(task({ cancelRequested: true }), en)).toEqual({ label: 'Cancelling…', disabled: true });
    expect(cancelButton(task({}), en)).toEqual({ label: 'Cancel', disabled: false });
  });
});

describe('anchored popover', () => {
  const viewport = { width: 1000, height: 700 };
  it.each([
    ['below a button at the top', { top: 40, bottom: 80, right: 900 }, 300, { above: false, top: 88, left: 580, maxHeight: 600 }],
    ['above a button near the bottom', { top: 600, bottom: 640, right: 900 }, 300, { above: true, top: 292, maxHeight: 580 }],
    ['kept 12 px from the left edge', { top: 40, bottom: 80, right: 100 }, 300, { left: 12 }],
    ['kept 12 px from the bottom', { top: 300, bottom: 340, right: 900 }, 500, { above: false, top: 348, maxHeight: 340 }],
  ])('%s', (_, anchor, height, expected) => {
    expect(placePopover(anchor, height, viewport)).toMatchObject(expected);
  });

  it('narrows to the window less 24 px', () => {
    expect(placePopover({ top: 0, bottom: 30, right: 300 }, 100, { width: 300, height: 500 }).width).toBe(276);
  });
});

describe('problem dialog facts', () => {
  const instances = [
    { id: 'a', name: 'Alpha', status: 'running' },
    { id: 'b', name: 'Beta', status: 'ready' },
  ];
  const tasks = [task({ id: 't1', instanceId: 'a' }), task({ id: 't2', instanceId: 'b' }), task({ id: 't3', status: 'completed' })];
  it.each([
    ['storage_in_use', 'storageInUse', 'a', ['t1', 't2'], []],
    ['instance_in_use', 'resource', 'a', ['t1'], []],
    ['tasks_running', 'tasksRunning', undefined, ['t1', 't2'], []],
    ['game_running', 'gameRunning', undefined, [], ['a']],
    ['network', 'network', 'a', [], []],
  ] as const)('%s lists its operations and games', (code, family, instance_id, operations, games) => {
    const facts = problemFacts({ code, instance_id }, family, instances, tasks);
    expect(facts.operations.map((t) => t.id)).toEqual(operations);
    expect(facts.games.map((g) => g.id)).toEqual(games);
  });

  it('offers Retry only when the error and the command both allow it; knows the stop case', () => {
    expect(problemFacts({ code: 'network', retryable: true, retry_available: false }, 'network', [], []).retry).toBe(false);
    expect(problemFacts({ code: 'network', retryable: true, retry_available: true }, 'network', [], []).retry).toBe(true);
    const stop = problemFacts({ code: 'stop_pending', instance_id: 'a' }, 'unknown', instances, []);
    expect([stop.stopCase, stop.subject]).toEqual([true, 'Alpha']);
  });
});

describe('sidebar', () => {
  it.each([
    [{ compact: false, expandedNarrow: false }, 1280, true],
    [{ compact: false, expandedNarrow: false }, 900, false],
    [{ compact: false, expandedNarrow: true }, 900, true],
    [{ compact: true, expandedNarrow: true }, 1280, false],
  ])('%j at %i px is expanded: %s', (flags, width, expanded) => {
    const prefs = { ...readPlainPrefs(null), ...flags };
    const narrow = isNarrowWidth(width);
    const written = new Map<string, string>();
    expect(sidebarExpanded(prefs, narrow)).toBe(expanded);
    const next = toggleSidebar(prefs, narrow, { setItem: (key, value) => written.set(key, value) });
    expect(sidebarExpanded(next, narrow)).toBe(!expanded);
    // Only a narrow window writes its own expanded flag.
    expect(written.get('pellix-sidebar-expanded-narrow')).toBe(narrow ? String(!expanded) : undefined);
  });

  it.each([
    ['picture', '#273343', false, 'white'],
    ['picture', '#273343', true, 'black'],
    ['theme', '#f0f0f0', false, 'white'],
    ['color', '#f0f0f0', false, 'black'],
    ['color', '#1a2030', true, 'white'],
  ] as const)('a %s sidebar (%s) in light mode %s shows the %s logo', (source, colour, light, logo) => {
    expect(birdLogo(sidebarInkDark(source, inkFor(colour), light))).toBe(`/branding/pellix-bird-${logo}.png`);
  });
});

// A window that follows every call at once, or, with `stuck`, never acknowledges full screen.
function fakeWindow({ maximized = false, stuck = false } = {}) {
  const state = { fullscreen: false, maximized, size: { width: 1100, height: 700 }, position: { x: 40, y: 30 } };
  const calls: string[] = [];
  const api = {
    isFullscreen: async () => state.fullscreen,
    isMaximized: async () => state.maximized,
    innerSize: async () => ({ ...state.size }),
    outerPosition: async () => ({ ...state.position }),
    setFullscreen: async (on: boolean) => {
      calls.push(`fullscreen ${on}`);
      if (!stuck) state.fullscreen = on;
      if (on) state.maximized = false;
    },
    maximize: async () => {
      calls.push('maximize');
      state.maximized = true;
    },
    unmaximize: async () => {
      calls.push('unmaximize');
      state.maximized = false;
    },
    setSize: async (width: number, height: number) => {
      calls.push(`size ${width}x${height}`);
    },
    setPosition: async (x: number, y: number) => {
      calls.push(`position ${x},${y}`);
    },
  } as unknown as WindowApi;
  const attributes = new Map<string, string>();
  const root = { setAttribute: (n: string, v: string) => attributes.set(n, v), getAttribute: (n: string) => attributes.get(n) ?? null } as unknown as HTMLElement;
  return { api, calls, attributes, root, state };
}

describe('full screen', () => {
  const key = (name: string, repeat = false) => ({ key: name, repeat, defaultPrevented: false, preventDefault: () => {} });
  const noDialog = { querySelector: () => null };

  it('starts one switch for two quick presses of F11 and restores a maximized window as maximized', async () => {
    const w = fakeWindow({ maximized: true });
    const state = new WindowState({ api: w.api, root: w.root, doc: noDialog, onFailure: () => {}, sleep: async () => {} });
    state.onKey(key('F11'));
    state.onKey(key('F11'));
    await vi.waitFor(() => expect(w.attributes.get('data-window-transition')).toBe('false'));
    expect(w.calls).toEqual(['fullscreen true']);
    expect(w.attributes.get('data-window-state')).toBe('fullscreen');
    await state.toggleFullscreen();
    expect(w.calls.slice(1)).toEqual(['fullscreen false', 'maximize', 'size 1100x700', 'position 40,30']);
    expect(w.attributes.get('data-window-state')).toBe('maximized');
  });

  it('restores a normal window to its size and position; Escape with a dialog open does nothing', async () => {
    const w = fakeWindow();
    const state = new WindowState({ api: w.api, root: w.root, doc: noDialog, onFailure: () => {}, sleep: async () => {} });
    await state.toggleFullscreen();
    const withDialog = new WindowState({ api: w.api, root: w.root, doc: { querySelector: () => ({}) as Element }, onFailure: () => {} });
    withDialog.onKey(key('Escape'));
    expect(w.calls).toEqual(['fullscreen true']);
    state.onKey(key('Escape', true));
    expect(w.calls).toEqual(['fullscreen true']);
    state.onKey(key('Escape'));
    await vi.waitFor(() => expect(w.calls.at(-1)).toBe('position 40,30'));
    expect(w.calls.slice(1)).toEqual(['fullscreen false', 'unmaximize', 'size 1100x700', 'position 40,30']);
    state.onKey(key('Escape'));
    expect(w.calls).toHaveLength(5);
  });

  describe('unacknowledged', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());
    it('fails after 3 s and ends the transition', async () => {
      const w = fakeWindow({ stuck: true });
      const failure = vi.fn();
      const state = new WindowState({ api: w.api, root: w.root, doc: noDialog, onFailure: failure });
      const switching = state.toggleFullscreen();
      await vi.advanceTimersByTimeAsync(2900);
      expect(failure).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(200);
      await switching;
      expect(failure.mock.calls[0][0].message).toBe('Fullscreen transition was not acknowledged');
      expect(w.attributes.get('data-window-transition')).toBe('false');
    });
  });
});
