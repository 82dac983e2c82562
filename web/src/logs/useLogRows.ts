// The log body's scrolling: which of the shown lines are rendered for the scroll position and the
// area's size, the heights wrapped rows report, following new output while the view is at its end,
// the offer of new messages while it is not, and the jump that puts one line at the top.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { LogLine } from '../bridge/gameLogStore';
import { isAtEnd, kUnmeasured, renderedRange, rowOffsets } from './virtualRows';

export function useLogRows(options: {
  shown: readonly LogLine[];
  allLines: readonly LogLine[];
  sessionId: string | null;
  // A jump waits until no level or search filter applies.
  filtered: boolean;
}) {
  const { shown, allLines, sessionId, filtered } = options;
  const [autoScroll, setAutoScroll] = useState(true);
  const [wrap, setWrap] = useState(false);
  const [showNew, setShowNew] = useState(false);
  const [scrollTop, setScrollTop] = useState(0);
  const [size, setSize] = useState(kUnmeasured);
  const [measuredVersion, setMeasuredVersion] = useState(0);
  const [jumpTarget, setJumpTarget] = useState<number | null>(null);

  const output = useRef<HTMLDivElement>(null);
  const atEnd = useRef(true);
  const measured = useRef(new Map<number, number>());
  const measureFrame = useRef<number | null>(null);

  useEffect(
    () => () => {
      if (measureFrame.current !== null) cancelAnimationFrame(measureFrame.current);
    },
    [],
  );

  // A newly selected session starts at the top, following.
  useEffect(() => {
    measured.current.clear();
    if (output.current) output.current.scrollTop = 0;
    setScrollTop(0);
    atEnd.current = true;
    setShowNew(false);
  }, [sessionId]);

  const offsets = useMemo(
    () => rowOffsets(shown, wrap, size.width, measured.current),
    [shown, wrap, size.width, measuredVersion],
  );
  const total = offsets[offsets.length - 1];
  const [start, end] = renderedRange(offsets, scrollTop, size.height);

  // The area's size drives the row arithmetic; a new width invalidates measured heights.
  useEffect(() => {
    const element = output.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      measured.current.clear();
      setSize({ width: element.clientWidth, height: element.clientHeight });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // With wrapping, the rendered rows report their heights; one recomputation per frame.
  useLayoutEffect(() => {
    if (!wrap || !output.current) return;
    let changed = false;
    for (const row of output.current.querySelectorAll<HTMLElement>('[data-line-id]')) {
      const id = Number(row.dataset.lineId);
      const height = Math.ceil(row.getBoundingClientRect().height);
      if (measured.current.get(id) !== height) {
        measured.current.set(id, height);
        changed = true;
      }
    }
    if (changed && measureFrame.current === null)
      measureFrame.current = requestAnimationFrame(() => {
        measureFrame.current = null;
        setMeasuredVersion((n) => n + 1);
      });
  });

  const scrollToEnd = () => {
    const element = output.current;
    if (!element) return;
    element.scrollTop = element.scrollHeight;
    atEnd.current = true;
    setScrollTop(element.scrollTop);
    setShowNew(false);
  };

  const lastLineId = allLines.at(-1)?.id ?? 0;
  useEffect(() => {
    if (autoScroll && atEnd.current) scrollToEnd();
    else if (allLines.length > 0) setShowNew(true);
  }, [lastLineId, total, autoScroll]);

  useEffect(() => {
    if (jumpTarget === null || filtered) return;
    const index = shown.findIndex((line) => line.id === jumpTarget);
    setJumpTarget(null);
    if (index < 0 || !output.current) return;
    output.current.scrollTop = offsets[index];
    setScrollTop(output.current.scrollTop);
  }, [jumpTarget, filtered, shown, offsets]);

  return {
    output,
    offsets,
    total,
    start,
    end,
    wrap,
    autoScroll,
    showNew,
    scrollToEnd,

    onScroll() {
      const element = output.current!;
      setScrollTop(element.scrollTop);
      atEnd.current = isAtEnd(element.scrollTop, element.clientHeight, element.scrollHeight);
      if (atEnd.current) setShowNew(false);
    },

    chooseAutoScroll(on: boolean) {
      setAutoScroll(on);
      if (on) scrollToEnd();
    },

    chooseWrap(on: boolean) {
      measured.current.clear();
      setWrap(on);
    },

    // Stops following and puts the line at the top once the filters allow it to show.
    jumpTo(lineId: number) {
      atEnd.current = false;
      setJumpTarget(lineId);
    },
  };
}

export type LogRows = ReturnType<typeof useLogRows>;
