// @vitest-environment jsdom
// The shared store pattern: who a notification reaches, what unsubscribing stops, and a component
// that follows a store re-rendering on each change and no longer after it unmounts.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';

import { createStore, Listeners, useStore, type Subscribable } from '../src/ui/store';

describe('listeners', () => {
  it('reach those subscribed when a notification starts, in order, until each unsubscribes', () => {
    const listeners = new Listeners();
    const calls: string[] = [];
    let stopB = () => {};
    const stopA = listeners.subscribe(() => {
      calls.push('a');
      // Joined during a notification: only the next one reaches it.
      listeners.subscribe(() => calls.push('late'));
    });
    stopB = listeners.subscribe(() => {
      calls.push('b');
      stopB();
    });
    listeners.notify();
    expect(calls).toEqual(['a', 'b']);
    stopA();
    calls.length = 0;
    listeners.notify();
    expect(calls).toEqual(['late']);
    listeners.clear();
    listeners.notify();
    expect(calls).toEqual(['late']);
  });

  it('a listener removed by an earlier one during the same notification still hears it once', () => {
    const listeners = new Listeners();
    const calls: string[] = [];
    let stopSecond = () => {};
    listeners.subscribe(() => {
      calls.push('first');
      stopSecond();
    });
    stopSecond = listeners.subscribe(() => calls.push('second'));
    listeners.notify();
    listeners.notify();
    expect(calls).toEqual(['first', 'second', 'first']);
  });
});

describe('a value store', () => {
  it('answers the newest value and notifies on every set and update', () => {
    const store = createStore<number[]>([]);
    const seen: number[][] = [];
    const stop = store.subscribe(() => seen.push(store.get()));
    store.set([1]);
    store.update((list) => [...list, 2]);
    store.set(store.get());
    expect(seen).toEqual([[1], [1, 2], [1, 2]]);
    stop();
    store.set([]);
    expect(seen).toHaveLength(3);
    expect(store.get()).toEqual([]);
  });
});

describe('useStore', () => {
  const root = document.createElement('div');
  afterEach(() => act(() => render(null, root)));

  it('re-renders on each change, counts them, and stops listening when unmounted', () => {
    const store = createStore('first');
    let renders = 0;
    function Probe({ of }: { of: typeof store }) {
      const seen = useStore(of);
      renders++;
      return h('p', { 'data-seen': seen }, of.get());
    }
    act(() => render(h(Probe, { of: store }), root));
    expect(root.textContent).toBe('first');
    act(() => store.set('second'));
    expect(root.textContent).toBe('second');
    act(() => store.set('third'));
    expect(root.querySelector('p')!.dataset.seen).toBe('2');
    const before = renders;
    act(() => render(null, root));
    act(() => store.set('after'));
    expect(renders).toBe(before);
  });

  it('follows the new store when the component is given another', () => {
    let count = 0;
    const subscribers = new Set<() => void>();
    const counted: Subscribable = {
      subscribe(listener) {
        count++;
        subscribers.add(listener);
        return () => subscribers.delete(listener);
      },
    };
    const other = createStore(0);
    function Probe({ of }: { of: Subscribable }) {
      useStore(of);
      return h('p', null, String(other.get()));
    }
    act(() => render(h(Probe, { of: counted }), root));
    expect([count, subscribers.size]).toEqual([1, 1]);
    act(() => render(h(Probe, { of: other }), root));
    expect(subscribers.size).toBe(0);
    act(() => other.set(5));
    expect(root.textContent).toBe('5');
  });
});
