// Places a popover against the button that opened it, inside the window with 12 px to spare. The
// width and the maximum height are the box's whole size, padding and border included, so a padded
// popover draws exactly as large as placed.
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';

export interface Placement {
  width: number;
  maxHeight: number;
  left: number;
  top: number;
  above: boolean;
}

export interface Anchor {
  top: number;
  bottom: number;
  right: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), Math.max(low, high));

export function placePopover(
  anchor: Anchor,
  popoverHeight: number,
  viewport: { width: number; height: number },
  preferredWidth = 320,
): Placement {
  const width = Math.min(preferredWidth, viewport.width - 24);
  const below = viewport.height - anchor.bottom - 20;
  const aboveSpace = anchor.top - 20;
  const above = below < 200 && aboveSpace > below;
  const maxHeight = clamp(above ? aboveSpace : below, 40, viewport.height - 24);
  const left = clamp(anchor.right - width, 12, viewport.width - width - 12);
  const shown = Math.min(popoverHeight, maxHeight);
  const top = clamp(above ? anchor.top - shown - 8 : anchor.bottom + 8, 12, viewport.height - shown - 12);
  return { width, maxHeight, left, top, above };
}

// For a manual popover element whose parent holds the button that opens it.
export function useAnchoredPopover<T extends HTMLElement>(preferredWidth = 320) {
  const ref = useRef<T>(null);
  const place = () => {
    const popover = ref.current;
    const button = popover?.parentElement?.querySelector('button');
    if (!popover || !button) return;
    const box = button.getBoundingClientRect();
    const placed = placePopover(box, popover.offsetHeight, { width: window.innerWidth, height: window.innerHeight }, preferredWidth);
    Object.assign(popover.style, {
      position: 'fixed',
      boxSizing: 'border-box',
      margin: '0',
      width: `${placed.width}px`,
      maxHeight: `${placed.maxHeight}px`,
      left: `${placed.left}px`,
      top: `${placed.top}px`,
    });
  };
  useLayoutEffect(() => {
    const popover = ref.current;
    if (!popover) return;
    popover.setAttribute('popover', 'manual');
    try {
      popover.showPopover();
    } catch {
      // Already shown, or no popover support: the fixed placement still holds.
    }
    place();
    return () => {
      try {
        popover.hidePopover();
      } catch {
        // Gone already.
      }
    };
  }, []);
  useEffect(() => {
    const popover = ref.current;
    if (!popover) return;
    const observer = new ResizeObserver(place);
    observer.observe(popover);
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, []);
  return ref;
}
