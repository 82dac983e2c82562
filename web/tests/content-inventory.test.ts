// @vitest-environment jsdom
// The content manager's inventory: read on showing, read again when this instance's content
// changes elsewhere, not while an install started here runs (its reply is the new state), and read
// again after such an install fails.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({
  sent: [] as [string, Record<string, unknown> | undefined][],
  answers: {} as Record<string, (args?: Record<string, unknown>) => Promise<unknown>>,
  changed: [] as ((event: { payload?: { id?: string } }) => void)[],
}));

vi.mock('../src/bridge/BackendProvider', () => ({
  useBackend: () => ({
    run: (command: string, args?: Record<string, unknown>) => {
      shell.sent.push([command, args]);
      return shell.answers[command]?.(args) ?? Promise.resolve(null);
    },
  }),
}));
vi.mock('../src/bridge/events', () => ({
  onContentChanged: (handler: (event: { payload?: { id?: string } }) => void) => {
    shell.changed.push(handler);
    return () => shell.changed.splice(shell.changed.indexOf(handler), 1);
  },
}));

import { useContentInventory, type ContentInventory } from '../src/views/library/content/useContentInventory';

const item = (id: string) => ({ id, name: id, kind: 'mod', path: `mods/${id}.jar`, enabled: true });

describe('content inventory', () => {
  let root: HTMLElement;
  let inventory: ContentInventory;
  let refreshed: string[][];

  function Probe() {
    inventory = useContentInventory('I', (items) => refreshed.push(items.map((i) => i.id)));
    return null;
  }

  const reads = () => shell.sent.filter(([command]) => command === 'content_inventory').length;
  const settle = () => act(async () => {});
  const changed = (id: string) => act(() => shell.changed.forEach((handler) => handler({ payload: { id } })));

  beforeEach(async () => {
    shell.sent.length = 0;
    refreshed = [];
    shell.answers = {
      content_inventory: async () => ({ items: [item('a'), item('b')], history: [], snapshots: [] }),
      content_worlds: async () => [{ name: 'North' }],
    };
    root = document.createElement('div');
    document.body.append(root);
    act(() => render(h(Probe, null), root));
    await settle();
  });
  afterEach(() => {
    render(null, root);
    root.remove();
  });

  it('reads the items and worlds on showing, and again only for a change of this instance', async () => {
    expect(shell.sent).toEqual([
      ['content_inventory', { id: 'I' }],
      ['content_worlds', { id: 'I' }],
    ]);
    expect(inventory.items.map((i) => i.id)).toEqual(['a', 'b']);
    expect(inventory.worlds).toEqual([{ name: 'North' }]);
    expect(refreshed).toEqual([['a', 'b']]);

    await changed('other');
    expect(reads()).toBe(1);
    await changed('I');
    await settle();
    expect(reads()).toBe(2);
  });

  it('skips changes while its own install runs and takes the install reply', async () => {
    let finish: (reply: unknown) => void = () => {};
    let installed!: Promise<void>;
    act(() => {
      installed = inventory.install(() => new Promise((resolve) => (finish = resolve)));
    });
    await changed('I');
    expect(reads()).toBe(1);
    await act(async () => {
      finish({ items: [item('c')], history: [], snapshots: [] });
      await installed;
    });
    expect(inventory.items.map((i) => i.id)).toEqual(['c']);
    expect(reads()).toBe(1);
    await changed('I');
    await settle();
    expect(reads()).toBe(2);
  });

  it('reads the inventory again after a failed install and passes the failure on', async () => {
    let failure: unknown = null;
    await act(async () => {
      await inventory.install(() => Promise.reject({ code: 'checksum' })).catch((thrown) => (failure = thrown));
    });
    await settle();
    expect(failure).toEqual({ code: 'checksum' });
    expect(reads()).toBe(2);
    expect(inventory.items.map((i) => i.id)).toEqual(['a', 'b']);
  });
});
