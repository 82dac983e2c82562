// The start-up splash: the interface is drawn hidden behind it until fonts, images, the backend and
// the window material are ready, then revealed. It also decides when the native window is shown.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { isDesktop } from '../bridge/shell';
import { showMainWindow } from '../bridge/diagnostics';
import { markStartupReady, showAfterTwoFrames } from '../ui/startup';
import { imagesReady, materialReady } from '../ui/startupWaits';

export interface StartupTimes {
  exit: number;
  minimum: number;
  fallback: number;
  revealLimit: number;
}

export function startupTimes(reduced: boolean): StartupTimes {
  return reduced
    ? { exit: 220, minimum: 900, fallback: 12_000, revealLimit: 220 }
    : { exit: 1000, minimum: 2850, fallback: 12_000, revealLimit: 3000 };
}

function prefersReducedMotion(): boolean {
  return (
    window.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true ||
    document.documentElement.getAttribute('data-motion') === 'reduced'
  );
}

type Phase = 'loading' | 'revealing' | 'ready';

export function StartupGate({ children }: { children: ComponentChildren }) {
  const { snapshot, error } = useBackend();
  const [reduced] = useState(prefersReducedMotion);
  const times = startupTimes(reduced);
  const [phase, setPhase] = useState<Phase>('loading');
  const [minimumPassed, setMinimumPassed] = useState(false);
  const [fallback, setFallback] = useState(false);
  const [images, setImages] = useState(false);
  const [material, setMaterial] = useState(false);
  const shown = useRef(false);
  const rowRef = useRef<HTMLDivElement>(null);
  const logoRef = useRef<HTMLImageElement>(null);
  const backendReady = !isDesktop || snapshot !== null || error !== null;

  useLayoutEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-startup', 'loading');
    root.style.setProperty('--startup-exit-duration', `${times.exit}ms`);
    const timers = [setTimeout(() => setMinimumPassed(true), times.minimum), setTimeout(() => setFallback(true), times.fallback)];
    imagesReady().then(() => setImages(true));
    materialReady().then(() => setMaterial(true));
    return () => timers.forEach(clearTimeout);
  }, []);

  // The logo starts centred in its row and slides to its place.
  useLayoutEffect(() => {
    const row = rowRef.current;
    if (!row) return;
    const measure = () => {
      const logo = logoRef.current;
      if (logo) row.style.setProperty('--logo-start-offset', `${(row.offsetWidth - logo.offsetWidth) / 2}px`);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(row);
    return () => observer.disconnect();
  }, [phase === 'ready']);

  useEffect(() => {
    if (!isDesktop || shown.current) return;
    if (fallback || (phase === 'loading' && material && images)) {
      shown.current = true;
      showAfterTwoFrames(showMainWindow, requestAnimationFrame);
    }
  }, [fallback, phase, material, images]);

  useEffect(() => {
    if (phase !== 'loading' || !minimumPassed) return;
    if ((backendReady && images && material) || fallback) {
      document.documentElement.setAttribute('data-startup', 'revealing');
      setPhase('revealing');
    }
  }, [phase, minimumPassed, backendReady, images, material, fallback]);

  useEffect(() => {
    if (phase !== 'revealing') return;
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      setPhase('ready');
      markStartupReady();
    };
    const onEnd = (event: AnimationEvent) => {
      const target = event.target as Element | null;
      if (event.animationName === 'startup-ui-in' && target?.classList.contains('pellix-app') && target.parentElement?.classList.contains('startup-app'))
        finish();
    };
    document.addEventListener('animationend', onEnd);
    document.addEventListener('animationcancel', onEnd);
    const timer = setTimeout(finish, times.revealLimit);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('animationend', onEnd);
      document.removeEventListener('animationcancel', onEnd);
    };
  }, [phase]);

  return (
    <>
      <div class="startup-app" inert={phase !== 'ready'}>
        {children}
      </div>
      {phase !== 'ready' && (
        <div
          class={`startup-splash${phase === 'revealing' ? ' leaving' : ''}${reduced ? ' reduced' : ''}`}
          role="status"
          aria-label="Pellix"
        >
          <div class="startup-brand" ref={rowRef}>
            <img class="startup-logo" ref={logoRef} src="/branding/pellix-bird-white.png" alt="" draggable={false} />
            {!reduced && (
              <span class="startup-word-mask">
                <span class="startup-wordmark">PELLIX</span>
              </span>
            )}
          </div>
        </div>
      )}
    </>
  );
}
