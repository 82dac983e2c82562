// The window's one tooltip: for any element with `data-tooltip`, and for icon-only buttons named by
// `aria-label`, shown 180 ms after the pointer or the focus arrives. A press on an element hides its
// tooltip, and it stays away while the pointer rests there and the focus the press gave it stays:
// a click in the compact sidebar changes the page under the pointer, and a name shown over the new
// page would only cover it.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { keepInside, tooltipPosition } from './popover_position';

export const tooltipDelayMs = 180;

// The element a tooltip belongs to, searched upward from the event's target.
export function tooltipTarget(start: EventTarget | null): { element: Element; text: string } | null {
  for (let node = start instanceof Element ? start : null; node; node = node.parentElement) {
    const own = node.getAttribute('data-tooltip');
    if (own) return { element: node, text: own };
    if (node instanceof HTMLButtonElement) {
      const label = node.getAttribute('aria-label');
      if (label && !(node.textContent ?? '').trim()) return { element: node, text: label };
      return null;
    }
  }
  return null;
}

interface Shown {
  text: string;
  left: number;
  top: number;
}

export function TooltipLayer() {
  const [shown, setShown] = useState<Shown | null>(null);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let owner: Element | null = null;
    // The element pressed last, whose tooltip waits until the pointer or the focus has left it.
    let pressed: Element | null = null;
    const hide = () => {
      if (timer) clearTimeout(timer);
      timer = undefined;
      owner = null;
      setShown(null);
    };
    const arrive = (event: Event) => {
      const found = tooltipTarget(event.target);
      if (!found || found.element === owner || found.element === pressed) return;
      hide();
      owner = found.element;
      timer = setTimeout(() => {
        const rect = found.element.getBoundingClientRect();
        const root = document.documentElement;
        const sidebar = found.element.closest('.sidebar');
        const compact = !!sidebar && (sidebar.classList.contains('compact') || sidebar.getAttribute('data-compact') === 'true');
        const place = tooltipPosition(
          rect,
          { inCompactSidebar: compact, sidebarRight: root.getAttribute('data-sidebar-side') === 'right' },
          { width: window.innerWidth, height: window.innerHeight },
        );
        setShown({ text: found.text, ...place });
      }, tooltipDelayMs);
    };
    const leave = (event: Event) => {
      const related = (event as PointerEvent | FocusEvent).relatedTarget;
      if (pressed && !(related instanceof Node && pressed.contains(related))) pressed = null;
      if (owner && related instanceof Node && owner.contains(related)) return;
      hide();
    };
    const press = (event: Event) => {
      hide();
      pressed = tooltipTarget(event.target)?.element ?? null;
    };
    const key = (event: KeyboardEvent) => event.key === 'Escape' && hide();
    const listeners: [EventTarget, string, EventListener, boolean][] = [
      [document, 'pointerover', arrive, false],
      [document, 'focusin', arrive, false],
      [document, 'pointerout', leave, false],
      [document, 'pointerdown', press, true],
      [document, 'focusout', leave, false],
      [document, 'scroll', hide, true],
      [window, 'resize', hide, false],
      [document, 'keydown', key as EventListener, false],
      [document, 'contextmenu', hide, true],
    ];
    for (const [target, name, fn, capture] of listeners) target.addEventListener(name, fn, capture);
    return () => {
      hide();
      for (const [target, name, fn, capture] of listeners) target.removeEventListener(name, fn, capture);
    };
  }, []);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el || !shown) return;
    el.showPopover?.();
    const rect = el.getBoundingClientRect();
    const inside = keepInside({ left: shown.left, top: shown.top, width: rect.width, height: rect.height }, { width: window.innerWidth, height: window.innerHeight });
    if (inside.left !== shown.left || inside.top !== shown.top) setShown({ ...shown, ...inside });
  }, [shown]);

  if (!shown) return null;
  return (
    <div ref={box} class="pellix-tooltip" role="tooltip" popover="manual" style={{ left: `${shown.left}px`, top: `${shown.top}px` }}>
      {shown.text}
    </div>
  );
}
