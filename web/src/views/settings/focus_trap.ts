// Tab and Shift+Tab cycle inside the Settings window: over the controls a user can reach, visible,
// not taken out of the tab order and not inside a collapsed branch.
const kCandidates = [
  'button:not([disabled])',
  'select:not([disabled]):not([aria-hidden="true"])',
  'input:not([disabled])',
  'textarea:not([disabled])',
  'summary',
  'a[href]',
  '[tabindex="0"]',
].join(',');

export function focusCandidates(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(kCandidates)].filter(
    (element) => element.tabIndex >= 0 && !element.closest('[inert]') && element.getClientRects().length > 0,
  );
}

// The element focus moves to, or null when the key is left to the browser.
export function nextFocus(candidates: readonly HTMLElement[], active: Element | null, backwards: boolean): HTMLElement | null {
  if (candidates.length === 0) return null;
  const index = active ? candidates.indexOf(active as HTMLElement) : -1;
  if (index < 0) return backwards ? candidates[candidates.length - 1] : candidates[0];
  if (backwards && index === 0) return candidates[candidates.length - 1];
  if (!backwards && index === candidates.length - 1) return candidates[0];
  return null;
}
