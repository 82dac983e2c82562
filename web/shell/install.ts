// Installs `window.__PELLIX__` in one of the application's pages, at document start and before any
// of the page's own scripts. The transport is the desktop window's script-message handler when the
// page has one; otherwise a host that speaks another transport (the test host) runs its own script
// first, which leaves a transport factory in `window.__pellix_transport` for this one to take. A page
// with neither gets no API and runs in browser mode.
import { externalLinkUrl } from './external_links';
import { Listeners, makePellixApi, type Transport, type TransportFactory } from './page_api';
import { webkitTransport } from './webkit_transport';

export interface ShellWindow {
  __PELLIX__?: unknown;
  __pellix_ipc?: unknown;
  __pellix_transport?: TransportFactory;
  webkit?: { messageHandlers?: { pellix?: { postMessage(text: string): void } } };
  document: Pick<Document, 'addEventListener' | 'baseURI'>;
}

function takeTransport(win: ShellWindow, listeners: Listeners): Transport | null {
  const handler = win.webkit?.messageHandlers?.pellix;
  if (handler) {
    const { transport, ipc } = webkitTransport(
      (text) => handler.postMessage(text),
      (name, text) => listeners.deliver(name, text),
    );
    Object.defineProperty(win, '__pellix_ipc', { value: ipc });
    return transport;
  }
  const factory = win.__pellix_transport;
  if (typeof factory !== 'function') return null;
  delete win.__pellix_transport;
  return factory((name, text) => listeners.deliver(name, text));
}

export function installBridge(win: ShellWindow): void {
  if (win.__PELLIX__) return;
  let transport: Transport | null = null;
  const listeners = new Listeners((name) => transport?.subscribe(name));
  transport = takeTransport(win, listeners);
  if (!transport) return;
  const { invoke } = transport;
  const api = makePellixApi(invoke, (name, handler) => listeners.listen(name, handler), transport.assetBase);
  Object.defineProperty(win, '__PELLIX__', { value: api });

  win.document.addEventListener('click', (event: MouseEvent) => {
    const target = event.target as Element | null;
    const link = typeof target?.closest === 'function' ? (target.closest('a[href]') as HTMLAnchorElement | null) : null;
    const url = externalLinkUrl(event, link, win.document.baseURI);
    if (url === null) return;
    event.preventDefault();
    invoke('opener:open_url', { url }).catch(() => {});
  });
}
