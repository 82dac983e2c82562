// The Home banner: the launcher's wallpapers in turn at the top of Home, with arrows and one dot
// per picture. It rotates only while nobody is looking at it closely: the pointer is elsewhere,
// focus is outside, the window can be seen, motion and focus mode allow it, rotation is on and
// there are two pictures at least.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';

import { useAppearance } from '../appearance';
import { wallpapersTexts } from '../texts/wallpapers';
import { useTexts } from '../texts/language';
import { Icon } from '../ui/icons';
import { Artwork, loadPicture } from '../appearance/Artwork';
import './wallpapers.css';
import { firstHeroPicture, heroIndex, heroPaused, heroPeriodMs, heroPictures, stepHero } from './hero_logic';
import { IconButton } from '../ui/IconButton';

function useDocumentVisible(): boolean {
  const read = () => document.documentElement.getAttribute('data-document-visible') !== 'false' && document.visibilityState !== 'hidden';
  const [visible, setVisible] = useState(read);
  useEffect(() => {
    const update = () => setVisible(read());
    const observer = new MutationObserver(update);
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-document-visible'] });
    document.addEventListener('visibilitychange', update);
    return () => {
      observer.disconnect();
      document.removeEventListener('visibilitychange', update);
    };
  }, []);
  return visible;
}

export function HomeBanner({ children }: { children?: ComponentChildren }) {
  const store = useAppearance();
  const texts = useTexts(wallpapersTexts);
  const pictures = useMemo(() => heroPictures(store.registry), [store.registry.length, store.registry.map((e) => e.id).join()]);
  const [shown, setShown] = useState<string | null>(() => firstHeroPicture(store.registry, Math.random()));
  const [hovered, setHovered] = useState(false);
  const [focusInside, setFocusInside] = useState(false);
  const documentVisible = useDocumentVisible();
  const index = heroIndex(pictures, shown);
  const count = pictures.length;
  const s = store.value;
  const paused = heroPaused({
    hovered,
    focusInside,
    documentVisible,
    reducedMotion: store.reducedMotion,
    focusMode: s.focus,
    rotation: s.heroRotation,
    count,
  });
  const period = heroPeriodMs(s.heroSpeed);
  const listKey = pictures.map((entry) => entry.id).join('\n');

  const show = (next: number) => setShown(pictures[next]?.id ?? null);

  useEffect(() => {
    if (paused) return;
    const timer = setInterval(() => setShown((id) => pictures[stepHero(heroIndex(pictures, id), pictures.length, 1)]?.id ?? null), period);
    return () => clearInterval(timer);
  }, [paused, period, listKey]);

  // The next picture is loaded ahead, so that its turn shows at once.
  useEffect(() => {
    const next = pictures[stepHero(index, count, 1)]?.app;
    if (next && count > 1) void loadPicture(next);
  }, [index, listKey]);

  return (
    <section
      class={`home-hero${paused ? ' hero-paused' : ''}`}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      onFocusIn={() => setFocusInside(true)}
      onFocusOut={(event) => {
        const next = event.relatedTarget as Node | null;
        if (!next || !(event.currentTarget as HTMLElement).contains(next)) setFocusInside(false);
      }}
    >
      <Artwork url={pictures[index]?.app ?? null} className="hero-art" fadeMs={880} />
      <div class="hero-content">{children}</div>
      <div class="hero-controls" role="group" aria-label={texts.heroGroup}>
        <IconButton class="hero-arrow" label={texts.heroPrevious} disabled={count < 2} onClick={() => show(stepHero(index, count, -1))}>
          <Icon name="collapse" size={16} />
        </IconButton>
        {pictures.map((entry, i) => (
          <button
            key={entry.id}
            type="button"
            class="hero-dot"
            aria-label={`${texts.heroShow}: ${entry.name}`}
            aria-pressed={i === index}
            onClick={() => show(i)}
          />
        ))}
        <IconButton class="hero-arrow" label={texts.heroNext} disabled={count < 2} onClick={() => show(stepHero(index, count, 1))}>
          <Icon name="expand" size={16} />
        </IconButton>
      </div>
    </section>
  );
}
