// Whether the sidebar shows labels or icons only: compact is the player's choice; a narrow window
// (at most 900 px wide) starts with icons only unless the sidebar was expanded there.
export const kNarrowWidth = 900;

export interface SidebarPrefs {
  compact: boolean;
  expandedNarrow: boolean;
}

export function readSidebarPrefs(storage: Pick<Storage, 'getItem'> | null): SidebarPrefs {
  const read = (key: string) => {
    try {
      return storage?.getItem(key) === 'true';
    } catch {
      return false;
    }
  };
  return { compact: read('pellix-compact'), expandedNarrow: read('pellix-sidebar-expanded-narrow') };
}

export function sidebarExpanded(prefs: SidebarPrefs, width: number): boolean {
  return !prefs.compact && (width > kNarrowWidth || prefs.expandedNarrow);
}

// The bottom button: compact becomes the state the sidebar had; in a narrow window the
// expanded-narrow flag becomes the opposite of it.
export function toggleSidebar(prefs: SidebarPrefs, width: number): SidebarPrefs {
  const expanded = sidebarExpanded(prefs, width);
  return { compact: expanded, expandedNarrow: width <= kNarrowWidth ? !expanded : prefs.expandedNarrow };
}

export function writeSidebarPrefs(storage: Pick<Storage, 'setItem'> | null, prefs: SidebarPrefs, width: number): void {
  try {
    storage?.setItem('pellix-compact', String(prefs.compact));
    if (width <= kNarrowWidth) storage?.setItem('pellix-sidebar-expanded-narrow', String(prefs.expandedNarrow));
  } catch {
    // The choice still holds for this run.
  }
}
