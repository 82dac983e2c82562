// The wallpaper gallery's measurements: when it offers to expand, how high it may be and how far
// it scrolls to show the pressed picture.
export const galleryCollapsedHeight = 236;

export const galleryExpandable = (count: number) => count > 8;

export function galleryMaxHeight(naturalHeight: number, expanded: boolean): number {
  return expanded ? naturalHeight : Math.min(naturalHeight, galleryCollapsedHeight);
}

// The scroll position that shows the item with as little movement as possible: unchanged when it
// is already in view, else just enough to bring its nearer edge inside.
export function scrollToShow(scrollTop: number, viewHeight: number, itemTop: number, itemHeight: number): number {
  if (itemTop < scrollTop) return itemTop;
  if (itemTop + itemHeight > scrollTop + viewHeight) return itemTop + itemHeight - viewHeight;
  return scrollTop;
}
