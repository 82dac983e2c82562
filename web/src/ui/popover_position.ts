// Placement of the tooltip and the text menu, which share one rule: after showing, keep the box at
// least 12 pixels inside the window.

export function keepInside(
  box: { left: number; top: number; width: number; height: number },
  viewport: { width: number; height: number },
  margin = 12,
): { left: number; top: number } {
  const left = Math.max(margin, Math.min(box.left, viewport.width - box.width - margin));
  const top = Math.max(margin, Math.min(box.top, viewport.height - box.height - margin));
  return { left, top };
}

// Where a tooltip first goes: beside an element of the compact sidebar, else under the element.
export function tooltipPosition(
  anchor: { left: number; right: number; top: number; bottom: number },
  options: { inCompactSidebar: boolean; sidebarRight: boolean },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  let left: number;
  let top: number;
  if (options.inCompactSidebar) {
    left = options.sidebarRight ? anchor.left - 160 : anchor.right + 10;
    top = anchor.top;
  } else {
    left = anchor.left;
    top = anchor.bottom + 8;
  }
  return { left: Math.max(10, Math.min(left, viewport.width - 240)), top: Math.min(top, viewport.height - 48) };
}

export function menuPosition(pointer: { x: number; y: number }, viewport: { width: number; height: number }) {
  return {
    left: Math.max(8, Math.min(pointer.x, viewport.width - 220)),
    top: Math.max(42, Math.min(pointer.y, viewport.height - 150)),
  };
}
