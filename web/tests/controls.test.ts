import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { capsuleBox } from '../src/ui/GlidingCapsule';
import { RangeGesture } from '../src/ui/range_logic';
import { listKey, openingIndex, placePopup, triggerKey, type OptionInfo } from '../src/ui/select_logic';

const opts = (labels: string, disabled = ''): OptionInfo[] =>
  labels.split(' ').map((label, i) => ({ value: String(i), label, disabled: disabled.split(' ').includes(label) }));

describe('glass select keys', () => {
  const fruit = opts('Apple Banana Cherry Sloe Salak Date', 'Banana Date');

  test.each([
    [0, 'ArrowDown', { kind: 'move', index: 2 }],
    [4, 'ArrowDown', { kind: 'move', index: 0 }],
    [0, 'ArrowUp', { kind: 'move', index: 4 }],
    [2, 'Home', { kind: 'move', index: 0 }],
    [0, 'End', { kind: 'move', index: 4 }],
    [2, 'Enter', { kind: 'choose', index: 2 }],
    [2, ' ', { kind: 'choose', index: 2 }],
    [2, 'Tab', { kind: 'close' }],
    [2, 'Escape', { kind: 'close' }],
    [0, 's', { kind: 'move', index: 3 }],
    [3, 'S', { kind: 'move', index: 4 }],
    [4, 's', { kind: 'move', index: 3 }],
    [0, 'd', { kind: 'move', index: 0 }],
    [0, 'Shift', null],
  ])('from %d, %j gives %j', (active, key, action) => {
    expect(listKey(fruit, active, key)).toEqual(action);
  });

  test('a list with every option disabled does not open; a disabled selection opens on the first enabled', () => {
    const none = opts('A B', 'A B');
    expect([triggerKey(none, '0', 'ArrowDown'), triggerKey(none, '0', 'End')]).toEqual([null, null]);
    expect(openingIndex(fruit, '1')).toBe(0);
    expect(triggerKey(fruit, '2', 'ArrowDown')).toBe(2);
    expect(triggerKey(fruit, '2', 'End')).toBe(4);
  });

  test.each([
    ['twelve options 100 px above the bottom open upward', { left: 50, top: 660, bottom: 700, width: 150 }, 12, { upward: true, width: 220, maxHeight: 320, top: 654 }],
    ['a short list fits below', { left: 50, top: 100, bottom: 140, width: 300 }, 3, { upward: false, width: 300, top: 146 }],
    ['near the right edge the list is pulled in', { left: 1200, top: 100, bottom: 140, width: 100 }, 3, { left: 1280 - 220 - 12 }],
    ['a narrow window limits the width', { left: 0, top: 100, bottom: 140, width: 100 }, 3, { width: 176, left: 12 }],
  ])('%s', (_, trigger, count, expected) => {
    const viewport = _.includes('narrow') ? { width: 200, height: 800 } : { width: 1280, height: 800 };
    expect(placePopup(trigger, viewport, count)).toMatchObject(expected);
  });
});

describe('visual range gestures', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function range(start = 50) {
    const commits: number[] = [];
    const previews: number[] = [];
    const g = new RangeGesture(start, { commit: (v) => commits.push(v), preview: (v) => previews.push(v), show: () => {} });
    return { g, commits, previews };
  }

  test('a held arrow key commits once on release; three presses commit three times', () => {
    const held = range();
    for (const v of [51, 52, 53]) held.g.change(v);
    held.g.commit();
    expect(held.commits).toEqual([53]);
    const presses = range();
    for (const v of [51, 52, 53]) {
      presses.g.change(v);
      presses.g.commit();
    }
    expect(presses.commits).toEqual([51, 52, 53]);
  });

  test('the late echo of its own commit does not undo the next key press', () => {
    const r = range();
    r.g.change(51);
    r.g.commit();
    r.g.change(52);
    r.g.setOutside(51);
    r.g.commit();
    expect([r.g.shown, r.commits]).toEqual([52, [51, 52]]);
    // A value that really comes from outside still shows.
    r.g.setOutside(20);
    expect(r.g.shown).toBe(20);
  });

  test('a change without pointer or key commits 300 ms after the last one', () => {
    const r = range();
    r.g.change(60);
    vi.advanceTimersByTime(200);
    r.g.change(61);
    vi.advanceTimersByTime(299);
    expect(r.commits).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(r.commits).toEqual([61]);
  });

  test('a drag released where it started commits nothing; no idle commit during a drag', () => {
    const r = range();
    r.g.pointerDown();
    r.g.change(70);
    vi.advanceTimersByTime(1000);
    r.g.change(50);
    r.g.commit();
    expect(r.commits).toEqual([]);
  });

  test('a cancelled drag shows and previews the outside value again and commits nothing', () => {
    const r = range();
    r.g.pointerDown();
    r.g.change(80);
    r.g.pointerCancel();
    r.g.commit();
    expect([r.g.shown, r.previews.at(-1), r.commits]).toEqual([50, 50, []]);
  });

  test('going away mid-drag previews the outside value; a value from outside waits for the drag', () => {
    const r = range();
    r.g.pointerDown();
    r.g.change(90);
    r.g.setOutside(10);
    expect(r.g.shown).toBe(90);
    r.g.dispose();
    expect(r.previews.at(-1)).toBe(10);
  });
});

describe('gliding capsule box', () => {
  test('the chosen button in the coordinates of its scrolled, bordered parent', () => {
    const box = capsuleBox({ left: 40, top: 230, width: 180, height: 42 }, { left: 30, top: 100 }, { clientLeft: 1, clientTop: 1, scrollLeft: 0, scrollTop: 50 });
    expect(box).toEqual({ left: 9, top: 179, width: 180, height: 42 });
  });
});
