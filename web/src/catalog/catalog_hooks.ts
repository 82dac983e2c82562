// The two request rhythms every catalogue screen shares: a search that waits for a pause in the
// changes to its query, and a project load of which only the latest counts.
import { useEffect, useRef, useState } from 'preact/hooks';

import { isAbort, type SearchResult } from './client';

export interface SearchState<Hit> {
  hits: Hit[];
  total: number;
  loading: boolean;
  // The failure of the last search, or one the screen reported through `fail`; null when none.
  error: unknown;
}

export interface SearchOptions {
  delayMs: number;
  // A new search empties the hits; with this set the total of the last page stays until it answers.
  keepTotal?: boolean;
}

// Runs `search` once `delayMs` have passed without a change of `deps`. A change, a retry or leaving
// abandons the search before it (its signal aborts, which also cancels a backend request) and drops
// its late answer. Without a search the results are empty and not loading.
export function useCatalogSearch<Hit>(
  search: ((signal: AbortSignal) => Promise<SearchResult<Hit>>) | null,
  deps: readonly unknown[],
  options: SearchOptions,
): SearchState<Hit> & { retry: () => void; fail: (error: unknown) => void } {
  const [state, setState] = useState<SearchState<Hit>>({ hits: [], total: 0, loading: true, error: null });
  const [round, setRound] = useState(0);
  const latest = useRef(search);
  latest.current = search;
  const { delayMs, keepTotal = false } = options;

  useEffect(() => {
    const run = latest.current;
    if (!run) {
      setState({ hits: [], total: 0, loading: false, error: null });
      return;
    }
    setState((current) => ({ hits: [], total: keepTotal ? current.total : 0, loading: true, error: null }));
    const controller = new AbortController();
    const timer = setTimeout(() => {
      run(controller.signal)
        .then((page) => {
          if (!controller.signal.aborted) setState({ hits: page.hits, total: page.total_hits, loading: false, error: null });
        })
        .catch((error) => {
          if (controller.signal.aborted || isAbort(error)) return;
          setState((current) => ({ hits: [], total: keepTotal ? current.total : 0, loading: false, error }));
        });
    }, delayMs);
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [...deps, round]);

  return {
    ...state,
    retry: () => setRound((n) => n + 1),
    fail: (error) => setState((current) => ({ ...current, loading: false, error })),
  };
}

export interface LoadHandlers<T> {
  done: (value: T) => void;
  failed: (error: unknown) => void;
  // After done or failed, unless the load was abandoned.
  settled?: () => void;
}

// One load at a time: starting a load abandons the one before it, and so do `abandon` and leaving.
// An abandoned load's signal aborts and its outcome reaches no handler.
export function useLatestLoad() {
  const current = useRef<AbortController | null>(null);
  const abandon = () => {
    current.current?.abort();
    current.current = null;
  };
  useEffect(() => abandon, []);

  const start = <T>(work: (signal: AbortSignal) => Promise<T>, handlers: LoadHandlers<T>) => {
    abandon();
    const controller = new AbortController();
    current.current = controller;
    work(controller.signal)
      .then((value) => {
        if (!controller.signal.aborted) handlers.done(value);
      })
      .catch((error) => {
        if (!controller.signal.aborted && !isAbort(error)) handlers.failed(error);
      })
      .finally(() => {
        if (controller.signal.aborted) return;
        if (current.current === controller) current.current = null;
        handlers.settled?.();
      });
  };
  return { start, abandon };
}
