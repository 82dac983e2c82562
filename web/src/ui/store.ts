// The one shape of the page's shared state. A store keeps its state where it likes, owns a
// `Listeners` list, and tells it after each change; components follow any store with `useStore`.
// A store of a single value is `createStore`.
import { useEffect, useReducer } from 'preact/hooks';

export type Listener = () => void;

export interface Subscribable {
  // Answers the function that ends the subscription.
  subscribe(listener: Listener): () => void;
}

// A notification reaches exactly the listeners subscribed when it starts, in the order they came,
// so a listener may subscribe or unsubscribe others (or itself) while it runs.
export class Listeners implements Subscribable {
  private readonly set = new Set<Listener>();

  subscribe(listener: Listener): () => void {
    this.set.add(listener);
    return () => this.set.delete(listener);
  }

  notify(): void {
    for (const listener of [...this.set]) listener();
  }

  clear(): void {
    this.set.clear();
  }
}

export interface Store<T> extends Subscribable {
  get(): T;
  // Every call notifies, whether or not the value differs.
  set(value: T): void;
  update(change: (value: T) => T): void;
}

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Listeners();
  const set = (next: T) => {
    value = next;
    listeners.notify();
  };
  return {
    get: () => value,
    set,
    update: (change) => set(change(value)),
    subscribe: (listener) => listeners.subscribe(listener),
  };
}

// Re-renders the component on every notification of the store while it is mounted, and answers the
// number of notifications it has seen (a key for memos that depend on the store).
export function useStore(store: Subscribable): number {
  const [seen, bump] = useReducer((n: number, _: undefined) => n + 1, 0);
  useEffect(() => store.subscribe(() => bump(undefined)), [store]);
  return seen;
}
