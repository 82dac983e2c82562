// The wallpaper gallery: one pressed-state button per picture in a scrollable region, collapsed to
// a few rows when there are more than eight pictures, always scrolled to show the chosen one.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { cssUrl } from '../appearance/root_output';
import { wallpapersTexts } from '../texts/wallpapers';
import { useTexts } from '../texts/language';
import './wallpapers.css';
import { galleryExpandable, galleryMaxHeight, scrollToShow } from './gallery_logic';
import type { WallpaperEntry } from '../appearance/registry';

export function WallpaperGallery({
  entries,
  selected,
  onChoose,
  picture = 'app',
}: {
  entries: readonly WallpaperEntry[];
  selected: string;
  onChoose: (id: string) => void;
  picture?: 'app' | 'sidebar';
}) {
  const texts = useTexts(wallpapersTexts);
  const region = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const [expanded, setExpanded] = useState(false);
  const [natural, setNatural] = useState(0);
  const expandable = galleryExpandable(entries.length);

  useLayoutEffect(() => {
    const content = grid.current;
    if (!content) return;
    const measure = () => setNatural(content.scrollHeight + 8);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(content);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    const box = region.current;
    const pressed = box?.querySelector<HTMLElement>('[aria-pressed="true"]');
    if (!box || !pressed) return;
    if (box.clientHeight === 0) return;
    // The pressed button's place in the region's own scrolled content.
    const top = pressed.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop;
    const next = scrollToShow(box.scrollTop, box.clientHeight, top - 4, pressed.offsetHeight + 8);
    if (next !== box.scrollTop) box.scrollTop = next;
  }, [selected, expanded, natural]);

  return (
    <div class="wallpaper-gallery-wrap">
      <div
        ref={region}
        class={`wallpaper-gallery${expanded ? ' expanded' : ''}`}
        role="region"
        aria-label={texts.wallpaperGallery}
        tabIndex={0}
        style={natural ? { maxHeight: `${galleryMaxHeight(natural, expanded || !expandable)}px` } : undefined}
      >
        <div ref={grid} class="wallpaper-grid">
          {entries.map((entry) => {
            const preview = entry.thumbnail ?? (picture === 'app' ? entry.app ?? entry.sidebar : entry.sidebar ?? entry.app);
            const pressed = entry.id === selected;
            return (
              <button
                key={entry.id}
                type="button"
                class="wallpaper-choice"
                aria-label={entry.name}
                data-tooltip={entry.name}
                aria-pressed={pressed}
                data-wallpaper={entry.id}
                onClick={() => onChoose(entry.id)}
              >
                <span class="wallpaper-preview" style={preview ? { backgroundImage: cssUrl(preview) } : undefined} />
              </button>
            );
          })}
        </div>
      </div>
      {expandable && (
        <button type="button" class="quiet-button wallpaper-gallery-toggle" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          {expanded ? texts.wallpaperCollapse : texts.wallpaperShowAll}
        </button>
      )}
    </div>
  );
}
