import { describe, expect, it } from 'vitest';

import { parseLogLine } from '../src/bridge/gameLogStore';
import { estimatedHeight, isAtEnd, markAt, renderedRange, rowOffsets, visibleLines } from '../src/logs/virtualRows';

const lines = (count: number) => Array.from({ length: count }, (_, i) => parseLogLine(`[10:00:00] [main/INFO]: line ${i}`));

describe('log viewer rows', () => {
  it('filters by level and by the search text in lower case', () => {
    const sample = [
      '[10:00:00] [main/INFO]: Loading World',
      '[10:00:01] [main/WARN]: Slow tick',
      '[10:00:02] [main/ERROR]: Could not load world',
      '[10:00:03] [main/FATAL]: Crash',
    ].map(parseLogLine);
    const messages = (level: Parameters<typeof visibleLines>[1], search: string) => visibleLines(sample, level, search).map((l) => l.message);
    expect(messages('all', '')).toHaveLength(4);
    expect(messages('ERROR', '')).toEqual(['Could not load world', 'Crash']);
    expect(messages('all', 'WORLD')).toEqual(['Loading World', 'Could not load world']);
    expect(messages('WARN', 'world')).toEqual([]);
  });

  it('renders only the rows in view and eight above and below', () => {
    const offsets = rowOffsets(lines(10_000), false, 800, new Map());
    expect(offsets[10_000]).toBe(280_000);
    // 380 px show 14 rows of 28 px (the last one partly).
    expect(renderedRange(offsets, 0, 380)).toEqual([0, 22]);
    const [start, end] = renderedRange(offsets, 2800, 380);
    expect([start, end - start]).toEqual([92, 30]);
    expect(renderedRange(offsets, 280_000 - 380, 380)).toEqual([9978, 10_000]);
    expect(renderedRange(rowOffsets([], false, 800, new Map()), 0, 380)).toEqual([0, 0]);
  });

  it('sums measured heights when wrapping, estimating the rows not yet measured', () => {
    const sample = lines(3);
    sample[1] = parseLogLine(`[10:00:00] [main/INFO]: ${'x'.repeat(200)}`);
    // (800 − 140) / 7.3 → 90 characters per row, so 200 characters take three.
    expect(estimatedHeight(200, 800)).toBe(68);
    expect(estimatedHeight(5, 800)).toBe(28);
    expect(estimatedHeight(25, 100)).toBe(48);
    const offsets = rowOffsets(sample, true, 800, new Map([[sample[2].id, 44]]));
    expect([...offsets]).toEqual([0, 28, 96, 140]);
    expect([...rowOffsets(sample, false, 800, new Map([[sample[2].id, 44]]))]).toEqual([0, 28, 56, 84]);
    expect(renderedRange(offsets, 50, 10)).toEqual([0, 3]);
  });

  it.each([
    [1000, 380, 1427, true],
    [1000, 380, 1428, false],
    [940, 380, 1380, false],
  ])('scrolled to %i of a %i px view over %i px: at the end %s', (top, view, content, expected) => {
    expect(isAtEnd(top, view, content)).toBe(expected);
  });

  it('marks the first occurrence of the search text', () => {
    expect(markAt('Could not load World world', 'WORLD')).toBe(15);
    expect(markAt('anything', '')).toBe(-1);
  });
});
