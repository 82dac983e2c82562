// One page at a time: the old one fades out, then the new one rises in; the first shows at once.
// Going back to the page still shown before it has faded out keeps it, fully shown.
//
// A page is a key (the open project or the page name) with what it draws. While the old page fades
// out it keeps drawing what it drew last under its own key, even though the frame has moved on: the
// open project may be gone already, or the page name changed, and neither may show through.
import { useEffect, useRef, useState } from 'preact/hooks';

export type PagePhase = 'idle' | 'leaving' | 'entering';

export interface ShownPage<T> {
  key: string;
  content: T;
  phase: PagePhase;
}

export function usePageTransition<T>(key: string, content: T): ShownPage<T> {
  const [shown, setShown] = useState(key);
  const [phase, setPhase] = useState<PagePhase>('idle');
  // The page on screen as the timer last left it. The fade's timer can end between a render and its
  // effect, so the effect reads this rather than the `shown` of its own render.
  const onScreen = useRef(key);
  // What the shown page drew the last time it was also the chosen one.
  const drawn = useRef(content);
  if (key === shown) drawn.current = content;
  useEffect(() => {
    if (key === onScreen.current) {
      setPhase('idle');
      return;
    }
    setPhase('leaving');
    const timer = setTimeout(() => {
      onScreen.current = key;
      setShown(key);
      setPhase('entering');
    }, 100);
    return () => clearTimeout(timer);
  }, [key]);
  return { key: shown, content: key === shown ? content : drawn.current, phase };
}

// The key of the page area: the open project ("project-" + provider + "-" + project id), else the
// page's name.
export function pageKey(page: string, project: { provider?: unknown; project_id?: unknown } | null | undefined): string {
  if (!project) return page;
  return `project-${String(project.provider ?? 'modrinth')}-${String(project.project_id ?? '')}`;
}
