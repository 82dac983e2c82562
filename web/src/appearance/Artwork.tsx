// A picture that changes by cross-fade: a new picture is loaded and decoded first, then shown above
// the old one, which stays underneath for the fade and is then removed. Without motion (either kind
// of reduced motion, or low quality) the old picture goes at once.
import { useEffect, useRef, useState } from 'preact/hooks';

import { cssUrl } from './root_output';

interface Layer {
  url: string;
  key: number;
}

export function fadesAllowed(doc: Document = document): boolean {
  const root = doc.documentElement;
  const systemReduced = doc.defaultView?.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
  return !systemReduced && root.getAttribute('data-motion') !== 'reduced' && root.getAttribute('data-quality') !== 'low';
}

// Resolves once the picture has loaded and decoded; a picture that fails counts as done.
export function loadPicture(url: string): Promise<void> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => {
      if (typeof image.decode === 'function') image.decode().then(resolve, resolve);
      else resolve();
    };
    image.onerror = () => resolve();
    image.src = url;
  });
}

export function Artwork({ url, className, fadeMs = 380 }: { url: string | null; className: string; fadeMs?: number }) {
  const [current, setCurrent] = useState<Layer | null>(null);
  const [previous, setPrevious] = useState<Layer | null>(null);
  const counter = useRef(0);
  const wanted = useRef<string | null>(null);
  const shown = useRef<Layer | null>(null);

  useEffect(() => {
    wanted.current = url;
    if (!url) {
      shown.current = null;
      setCurrent(null);
      setPrevious(null);
      return;
    }
    if (shown.current?.url === url) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    void loadPicture(url).then(() => {
      if (wanted.current !== url) return;
      const before = shown.current;
      const next = { url, key: ++counter.current };
      shown.current = next;
      setCurrent(next);
      if (before && fadesAllowed()) {
        setPrevious(before);
        timer = setTimeout(() => setPrevious((p) => (p === before ? null : p)), fadeMs);
      } else {
        setPrevious(null);
      }
    });
    return () => {
      if (timer) clearTimeout(timer);
    };
  }, [url, fadeMs]);

  return (
    <div class={`${className} artwork-fade`} aria-hidden="true">
      {previous && <div key={previous.key} class="artwork-layer artwork-previous" style={{ backgroundImage: cssUrl(previous.url) }} />}
      {current && <div key={current.key} class="artwork-layer artwork-current" style={{ backgroundImage: cssUrl(current.url) }} />}
    </div>
  );
}
