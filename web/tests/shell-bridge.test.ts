import { afterEach, describe, expect, it, vi } from 'vitest';

import { externalLinkUrl, type LinkClick } from '../shell/external_links';
import { installBridge, type ShellWindow } from '../shell/install';
import type { PellixApi, TransportFactory } from '../shell/page_api';
import { toBase64, type PageIpc } from '../shell/webkit_transport';

type Click = LinkClick & { target: unknown; preventDefault: () => void };

// A page as the desktop window shows it: a script-message handler that records every posted text,
// and a document that keeps its click listener.
function desktopPage(post: (text: string) => void = () => {}) {
  const posted: unknown[] = [];
  let click: ((event: Click) => void) | undefined;
  const win: ShellWindow = {
    webkit: {
      messageHandlers: {
        pellix: {
          postMessage: (text: string) => {
            post(text);
            posted.push(JSON.parse(text));
          },
        },
      },
    },
    document: {
      baseURI: 'pellix://app/index.html',
      addEventListener: ((name: string, listener: (event: Click) => void) => {
        if (name === 'click') click = listener;
      }) as Document['addEventListener'],
    },
  };
  installBridge(win);
  return {
    win,
    posted,
    api: win.__PELLIX__ as PellixApi,
    ipc: win.__pellix_ipc as PageIpc,
    click: (event: Click) => click!(event),
  };
}

const plainClick: LinkClick = {
  defaultPrevented: false,
  button: 0,
  altKey: false,
  metaKey: false,
  ctrlKey: false,
  shiftKey: false,
};

afterEach(() => vi.restoreAllMocks());

describe('page bridge over the desktop window', () => {
  it('puts a frozen API on the window that cannot be replaced', () => {
    const { win, api } = desktopPage();
    expect(api.isShell).toBe(true);
    expect(Object.isFrozen(api)).toBe(true);
    expect(Object.isFrozen(api.window)).toBe(true);
    expect(() => {
      (win as { __PELLIX__?: unknown }).__PELLIX__ = {};
    }).toThrow(TypeError);
    expect(win.__PELLIX__).toBe(api);
  });

  it('posts each call with its own id, arguments as given, none as {} and bytes as base64', () => {
    const { api, posted } = desktopPage();
    void api.invoke('launch_instance', { id: 'a' });
    void api.invoke('show_main_window');
    void api.invoke('import_bytes', new Uint8Array([0, 1, 2, 255]));
    expect(posted).toEqual([
      { id: 1, cmd: 'launch_instance', args: { id: 'a' } },
      { id: 2, cmd: 'show_main_window', args: {} },
      { id: 3, cmd: 'import_bytes', bytes: 'AAEC/w==' },
    ]);
  });

  it('settles a call from its reply, once, and ignores replies to unknown calls', async () => {
    const { api, ipc } = desktopPage();
    const first = api.invoke('a');
    const second = api.invoke('b');
    ipc.reply(99, true, '1');
    ipc.reply(2, false, '{"code":"x","message":"no"}');
    ipc.reply(1, true, '{"value":[1,2]}');
    ipc.reply(1, false, '"late"');
    await expect(first).resolves.toEqual({ value: [1, 2] });
    await expect(second).rejects.toEqual({ code: 'x', message: 'no' });
  });

  it('rejects a call the handler cannot take', async () => {
    const { api } = desktopPage(() => {
      throw new Error('handler gone');
    });
    await expect(api.invoke('a')).rejects.toBe('Error: handler gone');
  });

  it('hands events to their listeners in order until they stop listening', () => {
    const { api, ipc } = desktopPage();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const heard: string[] = [];
    const stopFirst = api.listen('instances-changed', (event) =>
      heard.push(`first ${event.id} ${JSON.stringify(event.payload)}`),
    );
    api.listen('instances-changed', () => {
      throw new Error('broken listener');
    });
    api.listen('instances-changed', (event) => heard.push(`third ${event.id} ${event.event}`));
    api.listen('other', () => heard.push('other'));
    ipc.event('instances-changed', '{"n":1}');
    stopFirst();
    stopFirst();
    ipc.event('instances-changed', 'null');
    ipc.event('nobody-listens', 'not json');
    expect(heard).toEqual(['first 1 {"n":1}', 'third 3 instances-changed', 'third 3 instances-changed']);
    expect(errors).toHaveBeenCalledTimes(2);
  });

  it('maps the window operations, the opener and local files onto shell commands', () => {
    const { api, posted } = desktopPage();
    const calls: [() => Promise<unknown>, string, unknown][] = [
      [() => api.window.minimize(), 'window:minimize', {}],
      [() => api.window.toggleMaximize(), 'window:toggle_maximize', {}],
      [() => api.window.startDragging(), 'window:start_dragging', {}],
      [() => api.window.setFullscreen(1 as unknown as boolean), 'window:set_fullscreen', { fullscreen: true }],
      [() => api.window.setSize(900, 600), 'window:set_size', { width: 900, height: 600 }],
      [() => api.window.setPosition(-5, 10), 'window:set_position', { x: -5, y: 10 }],
      [() => api.window.innerSize(), 'window:inner_size', {}],
      [() => api.window.isMinimized(), 'window:is_minimized', {}],
      [() => api.openUrl('https://modrinth.com/'), 'opener:open_url', { url: 'https://modrinth.com/' }],
    ];
    for (const [call] of calls) void call();
    expect(posted.map((m) => [(m as { cmd: string }).cmd, (m as { args: unknown }).args])).toEqual(
      calls.map(([, cmd, args]) => [cmd, args]),
    );
    expect(api.convertFileSrc('/home/u/My Games/ü#1.png')).toBe(
      'asset://localhost/%2Fhome%2Fu%2FMy%20Games%2F%C3%BC%231.png',
    );
  });

  it('sends a link click that should leave the window to the opener', () => {
    const { click, posted } = desktopPage();
    const link = { href: 'https://modrinth.com/mod/sodium', target: '_blank' };
    const inside = { closest: (selector: string) => (selector === 'a[href]' ? link : null) };
    const preventDefault = vi.fn();
    click({ ...plainClick, target: inside, preventDefault });
    click({ ...plainClick, target: { closest: () => null }, preventDefault });
    click({ ...plainClick, target: null, preventDefault });
    expect(preventDefault).toHaveBeenCalledTimes(1);
    expect(posted).toEqual([{ id: 1, cmd: 'opener:open_url', args: { url: 'https://modrinth.com/mod/sodium' } }]);
  });
});

describe('page bridge installation', () => {
  it('keeps an API that is already there and gives none without a transport', () => {
    const existing = {};
    const document = { baseURI: '', addEventListener: vi.fn() };
    const page: ShellWindow = {
      __PELLIX__: existing,
      webkit: { messageHandlers: { pellix: { postMessage: vi.fn() } } },
      document,
    };
    installBridge(page);
    expect(page.__PELLIX__).toBe(existing);
    const browser: ShellWindow = { document };
    installBridge(browser);
    expect(browser.__PELLIX__).toBeUndefined();
    expect(document.addEventListener).not.toHaveBeenCalled();
  });

  it('takes a transport a host put first, once, and subscribes each event name once', async () => {
    const subscribed: string[] = [];
    let deliver: (name: string, text: string) => void = () => {};
    const factory: TransportFactory = (d) => {
      deliver = d;
      return {
        invoke: async (cmd, args) => ({ cmd, args }),
        subscribe: (name) => subscribed.push(name),
        assetBase: '/files/',
      };
    };
    const page: ShellWindow = { document: { baseURI: '', addEventListener: vi.fn() } };
    Object.defineProperty(page, '__pellix_transport', { value: factory, configurable: true });
    installBridge(page);
    const api = page.__PELLIX__ as PellixApi;
    expect('__pellix_transport' in page).toBe(false);
    expect(page.__pellix_ipc).toBeUndefined();
    await expect(api.invoke('backend_snapshot', { localOnly: true })).resolves.toEqual({
      cmd: 'backend_snapshot',
      args: { localOnly: true },
    });
    expect(api.convertFileSrc('/a b')).toBe('/files/%2Fa%20b');
    const heard: unknown[] = [];
    api.listen('activity-task', (event) => heard.push(event.payload));
    api.listen('activity-task', () => {});
    api.listen('pellix://resize', () => {});
    deliver('activity-task', '{"id":"t"}');
    expect(subscribed).toEqual(['activity-task', 'pellix://resize']);
    expect(heard).toEqual([{ id: 't' }]);
  });
});

describe('external links', () => {
  const link = (href: string, target = '') => ({ href, target });
  const cases: [string, Partial<LinkClick>, { href: string; target: string } | null, string | null][] = [
    ['a plain click on a _blank link', {}, link('https://modrinth.com/', '_blank'), 'https://modrinth.com/'],
    ['a Ctrl click', { ctrlKey: true }, link('https://example.org/a'), 'https://example.org/a'],
    ['a Shift click', { shiftKey: true }, link('http://example.org/'), 'http://example.org/'],
    ['a mail address', {}, link('mailto:someone@example.org', '_blank'), 'mailto:someone@example.org'],
    ['a telephone number', { ctrlKey: true }, link('tel:+100', ''), 'tel:+100'],
    ['a relative address against the page', { ctrlKey: true }, link('/help'), null],
    ['a plain click on an ordinary link', {}, link('https://example.org/'), null],
    ['a middle click', { button: 1 }, link('https://example.org/', '_blank'), null],
    ['an Alt click', { altKey: true }, link('https://example.org/', '_blank'), null],
    ['a Meta click', { metaKey: true }, link('https://example.org/', '_blank'), null],
    ['a click the page handled', { defaultPrevented: true }, link('https://example.org/', '_blank'), null],
    ['a script address', {}, link('javascript:alert(1)', '_blank'), null],
    ['a file address', {}, link('file:///etc/passwd', '_blank'), null],
    ['no link', { ctrlKey: true }, null, null],
    ['an address that does not parse', {}, link('https://exa mple.org:99999/', '_blank'), null],
  ];
  it.each(cases)('%s', (_, click, clicked, url) => {
    expect(externalLinkUrl({ ...plainClick, ...click }, clicked, 'pellix://app/index.html')).toBe(url);
  });
});

describe('base64 of binary bodies', () => {
  it('encodes buffers, views into larger buffers and bodies longer than one slice', () => {
    const big = new Uint8Array(0x8000 * 2 + 7).map((_, i) => (i * 31) & 0xff);
    expect(toBase64(big)).toBe(Buffer.from(big).toString('base64'));
    expect(toBase64(big.buffer)).toBe(Buffer.from(big).toString('base64'));
    const view = new DataView(big.buffer, 5, 4);
    expect(toBase64(view)).toBe(Buffer.from(big.subarray(5, 9)).toString('base64'));
    expect(toBase64(new ArrayBuffer(0))).toBe('');
  });
});
