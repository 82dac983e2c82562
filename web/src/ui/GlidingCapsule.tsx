// The capsule that marks the chosen button of a row or column (the sidebar's pages, Discover's content
// types) and glides from the old choice to the new one. It is one element, a child of the buttons'
// parent, laid over the chosen button by that button's box: a new choice moves it there through the
// places between (the style sheet gives the motion and takes it away under reduced motion), and an
// interrupted glide turns from wherever it is. The first placement and every change of the layout
// (the sidebar collapsing, the row wrapping, fonts arriving) put it in place at once.
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';

export interface CapsuleBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The chosen button's box in the coordinates of the capsule's parent, whose padding box holds the
// capsule: rectangles measured in the window, less the parent's border, plus what it has scrolled.
export function capsuleBox(
  target: { left: number; top: number; width: number; height: number },
  parent: { left: number; top: number },
  edge: { clientLeft: number; clientTop: number; scrollLeft: number; scrollTop: number },
): CapsuleBox {
  return {
    left: target.left - parent.left - edge.clientLeft + edge.scrollLeft,
    top: target.top - parent.top - edge.clientTop + edge.scrollTop,
    width: target.width,
    height: target.height,
  };
}

export function GlidingCapsule({ class: name, chosen }: { class: string; chosen: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  // The choice the capsule stands on, once it has been placed, and the one it is asked for now (the
  // observers outlive the render that set them up).
  const placedFor = useRef<string | null>(null);
  const latest = useRef(chosen);
  latest.current = chosen;

  const place = (glide: boolean) => {
    const capsule = ref.current;
    const parent = capsule?.parentElement;
    if (!capsule || !parent) return;
    const target = parent.querySelector<HTMLElement>(latest.current);
    if (!target) {
      capsule.style.visibility = 'hidden';
      return;
    }
    const box = capsuleBox(target.getBoundingClientRect(), parent.getBoundingClientRect(), parent);
    Object.assign(capsule.style, {
      visibility: '',
      transition: glide ? '' : 'none',
      transform: `translate(${box.left}px, ${box.top}px)`,
      width: `${box.width}px`,
      height: `${box.height}px`,
      borderRadius: getComputedStyle(target).borderRadius,
    });
  };

  useLayoutEffect(() => {
    place(placedFor.current !== null && placedFor.current !== chosen);
    placedFor.current = chosen;
  }, [chosen]);

  useEffect(() => {
    const parent = ref.current?.parentElement;
    if (!parent) return;
    const settle = () => place(false);
    const observer = new ResizeObserver(settle);
    observer.observe(parent);
    for (const child of parent.children) if (child !== ref.current) observer.observe(child);
    window.addEventListener('resize', settle);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', settle);
    };
  }, []);

  return <span ref={ref} class={name} aria-hidden="true" />;
}
