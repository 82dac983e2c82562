// Start-up state of the document: "loading" until the interface is ready, then "ready", announced
// by the window event "pellix-startup-ready".

export type StartupState = 'loading' | 'revealing' | 'ready';
export type Mode = 'light' | 'dark' | 'amoled';

// The colour mode the inline start-up script of index.html writes before anything else loads.
export function pickStartupMode(stored: string | null, prefersLight: boolean): Mode {
  if (stored === 'system') return prefersLight ? 'light' : 'dark';
  if (stored === 'light' || stored === 'dark' || stored === 'amoled') return stored;
  return 'amoled';
}

export function startupReady(doc: Document = document): boolean {
  return doc.documentElement.getAttribute('data-startup') === 'ready';
}

export function markStartupReady(doc: Document = document, win: Window = window): void {
  doc.documentElement.setAttribute('data-startup', 'ready');
  win.dispatchEvent(new Event('pellix-startup-ready'));
}

// Runs `show` once, two animation frames from now, so that the first frame is painted before the
// window appears.
export function showAfterTwoFrames(show: () => void, frame: (callback: () => void) => void): void {
  frame(() => frame(show));
}

// Runs `then` once start-up has finished: at once when it already has.
export function onStartupReady(then: () => void, doc: Document = document, win: Window = window): () => void {
  if (startupReady(doc)) {
    then();
    return () => {};
  }
  const listener = () => {
    if (!startupReady(doc)) return;
    win.removeEventListener('pellix-startup-ready', listener);
    then();
  };
  win.addEventListener('pellix-startup-ready', listener);
  return () => win.removeEventListener('pellix-startup-ready', listener);
}
