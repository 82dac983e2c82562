// The page's `window.__PELLIX__`, the same over every transport: the desktop window's script-message
// bridge and the test host's HTTP bridge differ only in how a call travels and how events arrive.

export type Invoke = (command: string, args?: unknown) => Promise<unknown>;

export interface ShellEvent {
  event: string;
  id: number;
  payload: unknown;
}

export type Listen = (event: string, handler: (event: ShellEvent) => void) => () => void;

// How calls leave the page and events reach it.
export interface Transport {
  invoke: Invoke;
  // Starts the delivery of one event name; called once, before its first listener is added.
  subscribe(name: string): void;
  // Prefixes the percent-encoded path of a local file to make its asset-protocol address.
  assetBase: string;
}

// A transport built around the delivery function it hands each event's name and JSON text to.
export type TransportFactory = (deliver: (name: string, text: string) => void) => Transport;

interface Entry {
  id: number;
  handler: (event: ShellEvent) => void;
}

// The page's event listeners by name. A handler that throws is reported on the console and does not
// keep the others from hearing the event.
export class Listeners {
  private readonly byName = new Map<string, Entry[]>();
  private readonly subscribed = new Set<string>();
  private nextId = 1;

  constructor(private readonly subscribe: (name: string) => void = () => {}) {}

  listen(name: string, handler: (event: ShellEvent) => void): () => void {
    const id = this.nextId++;
    const list = this.byName.get(name) ?? [];
    list.push({ id, handler });
    this.byName.set(name, list);
    if (!this.subscribed.has(name)) {
      this.subscribed.add(name);
      this.subscribe(name);
    }
    return () => {
      const current = this.byName.get(name);
      if (!current) return;
      const index = current.findIndex((entry) => entry.id === id);
      if (index >= 0) current.splice(index, 1);
    };
  }

  // Hands the event to every listener of its name, in the order they were added; the payload is
  // parsed only when someone listens.
  deliver(name: string, text: string): void {
    const list = this.byName.get(name);
    if (!list) return;
    const payload: unknown = JSON.parse(text);
    for (const entry of [...list]) {
      try {
        entry.handler({ event: name, id: entry.id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }
}

// The frozen API object: commands, events, local file addresses, the opener and the window
// operations (each a command "window:<operation>" of the shell).
export function makePellixApi(invoke: Invoke, listen: Listen, assetBase: string) {
  const win = (op: string) => (args?: unknown) => invoke('window:' + op, args || {});
  return Object.freeze({
    isShell: true as const,
    invoke,
    listen,
    convertFileSrc(path: string): string {
      return assetBase + encodeURIComponent(String(path));
    },
    openUrl(url: string): Promise<unknown> {
      return invoke('opener:open_url', { url: String(url) });
    },
    window: Object.freeze({
      minimize: win('minimize'),
      maximize: win('maximize'),
      unmaximize: win('unmaximize'),
      toggleMaximize: win('toggle_maximize'),
      close: win('close'),
      startDragging: win('start_dragging'),
      setFullscreen: (fullscreen: boolean) => invoke('window:set_fullscreen', { fullscreen: !!fullscreen }),
      setSize: (width: number, height: number) => invoke('window:set_size', { width, height }),
      setPosition: (x: number, y: number) => invoke('window:set_position', { x, y }),
      innerSize: win('inner_size'),
      outerPosition: win('outer_position'),
      isMaximized: win('is_maximized'),
      isFullscreen: win('is_fullscreen'),
      isVisible: win('is_visible'),
      isMinimized: win('is_minimized'),
    }),
  });
}

export type PellixApi = ReturnType<typeof makePellixApi>;
