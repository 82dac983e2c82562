// The window-wide layers the appearance owns: the wallpaper backdrop, the window veil over the
// desktop, the ambient particles, the tooltip and the text menu.
import { useEffect, useRef } from 'preact/hooks';

import { useAppearance } from './context';
import { applyParticleStyle, effectInForce, layerParams, particleSlots, particleStyle } from './effects';
import { Artwork } from './Artwork';
import { sidebarArtUrl, wallpaperUrl } from './pictures';
import { TooltipLayer } from '../ui/Tooltip';
import { TextMenu } from '../ui/TextMenu';

function Backdrop() {
  const store = useAppearance();
  const s = store.value;
  const url = wallpaperUrl(s, store.registry);
  return (
    <>
      <div class="visual-backdrop" hidden={s.backgroundSource !== 'pellix'}>
        <Artwork url={url} className="global-wallpaper" />
        <div class="wallpaper-veil" />
      </div>
      {s.backgroundSource !== 'pellix' && <div class="native-window-veil" aria-hidden="true" />}
    </>
  );
}

function Snowflake() {
  return (
    <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="1.65" stroke-linecap="round">
      <path d="M12 2v20M4.2 6.5l15.6 11M4.2 17.5l15.6-11M9.5 3.5 12 6l2.5-2.5M9.5 20.5 12 18l2.5 2.5" />
    </svg>
  );
}

// Rebuilt only when the effect changes; sliders and commits restyle the same 24 elements.
function ParticleLayer() {
  const store = useAppearance();
  const s = store.value;
  const effect = effectInForce(s, store.registry);
  const ref = useRef<HTMLDivElement>(null);
  const present = effect !== 'off' && !s.focus && !store.reducedMotion;

  useEffect(() => {
    const layer = ref.current;
    if (!layer) return;
    const params = layerParams(layer, document.documentElement);
    layer.querySelectorAll<HTMLElement>('.particle').forEach((element, i) => applyParticleStyle(element, particleStyle(i, params), true));
  });

  if (!present) return null;
  return (
    <div
      key={effect}
      ref={ref}
      class={`ambient-particles ${effect}`}
      aria-hidden="true"
      data-effect={effect}
      data-density={String(s.density)}
      data-particle-speed={String(s.particleSpeed)}
      data-particle-opacity={String(s.particleOpacity)}
      data-particle-size={String(s.particleSize)}
      data-particle-wind={String(s.particleWind)}
    >
      {Array.from({ length: particleSlots }, (_, i) => (
        <span key={i} class="particle">
          {effect === 'snow' && <Snowflake />}
        </span>
      ))}
    </div>
  );
}

// The sidebar's picture and the veil over it (or the colour fill that replaces both); the frame
// places it as the sidebar's first child.
export function SidebarArt() {
  const store = useAppearance();
  const url = sidebarArtUrl(store.value, store.registry);
  return (
    <>
      {url && <Artwork url={url} className="sidebar-art" />}
      <div class="sidebar-veil" aria-hidden="true" />
    </>
  );
}

export function AppearanceLayers() {
  return (
    <>
      <Backdrop />
      <ParticleLayer />
      <TooltipLayer />
      <TextMenu />
    </>
  );
}
