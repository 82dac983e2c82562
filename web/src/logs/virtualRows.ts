// The log viewer's arithmetic: which lines a filter shows, how tall each row is, and which rows of
// a long list are rendered for a scroll position.
import type { LogLevel, LogLine } from '../bridge/gameLogStore';

export type LevelFilter = 'all' | LogLevel;

export const kRowHeight = 28;
export const kOverscan = 8;
export const kAtEndDistance = 48;
export const kUnmeasured = { width: 800, height: 380 };
// Time and level columns with their gaps and the side padding, before the message starts.
const kMessageInset = 140;
const kCharacterWidth = 7.3;

export function visibleLines(lines: readonly LogLine[], level: LevelFilter, search: string): LogLine[] {
  const needle = search.toLocaleLowerCase();
  return lines.filter((line) => (level === 'all' || line.level === level) && (needle === '' || line.search.includes(needle)));
}

export function estimatedHeight(messageLength: number, width: number): number {
  const perRow = Math.max(20, Math.floor((width - kMessageInset) / kCharacterWidth));
  return Math.max(kRowHeight, 20 * Math.ceil(messageLength / perRow) + 8);
}

// offsets[i] is the top of row i; offsets[length] is the total height.
export function rowOffsets(
  lines: readonly LogLine[],
  wrap: boolean,
  width: number,
  measured: ReadonlyMap<number, number>,
): Float64Array {
  const offsets = new Float64Array(lines.length + 1);
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const height = wrap ? (measured.get(line.id) ?? estimatedHeight(line.message.length, width)) : kRowHeight;
    offsets[i + 1] = offsets[i] + height;
  }
  return offsets;
}

// The first row whose bottom lies below `position` (the row that holds it).
function rowAt(offsets: Float64Array, position: number): number {
  const rows = offsets.length - 1;
  let low = 0;
  let high = rows;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1] <= position) low = middle + 1;
    else high = middle;
  }
  return low;
}

// The rows to render, [start, end), with the overscan above and below the visible area.
export function renderedRange(offsets: Float64Array, scrollTop: number, viewHeight: number): [number, number] {
  const rows = offsets.length - 1;
  if (rows === 0) return [0, 0];
  const first = rowAt(offsets, scrollTop);
  const last = rowAt(offsets, scrollTop + viewHeight);
  return [Math.max(0, first - kOverscan), Math.min(rows, last + 1 + kOverscan)];
}

export function isAtEnd(scrollTop: number, viewHeight: number, contentHeight: number): boolean {
  return contentHeight - (scrollTop + viewHeight) < kAtEndDistance;
}

// The index of the first occurrence of the search text in a message, compared in lower case.
export function markAt(message: string, search: string): number {
  return search === '' ? -1 : message.toLocaleLowerCase().indexOf(search.toLocaleLowerCase());
}
