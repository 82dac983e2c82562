// One page at a time: the old one fades out, then the new one rises in; the first shows at once.
// Going back to the page still shown before it has faded out keeps it, fully shown.
import { useEffect, useRef, useState } from 'preact/hooks';

export type PagePhase = 'idle' | 'leaving' | 'entering';

export function usePageTransition(key: string): [string, PagePhase] {
  const [shown, setShown] = useState(key);
  const [phase, setPhase] = useState<PagePhase>('idle');
  // The page on screen as the timer last left it. The fade's timer can end between a render and its
  // effect, so the effect reads this rather than the `shown` of its own render.
  const onScreen = useRef(key);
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
  return [shown, phase];
}
