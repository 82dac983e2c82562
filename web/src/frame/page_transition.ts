// One page at a time: the old one fades out, then the new one rises in; the first shows at once.
// Going back to the page still shown before it has faded out keeps it, fully shown.
import { useEffect, useState } from 'preact/hooks';

export type PagePhase = 'idle' | 'leaving' | 'entering';

export function usePageTransition(key: string): [string, PagePhase] {
  const [shown, setShown] = useState(key);
  const [phase, setPhase] = useState<PagePhase>('idle');
  useEffect(() => {
    if (key === shown) {
      setPhase('idle');
      return;
    }
    setPhase('leaving');
    const timer = setTimeout(() => {
      setShown(key);
      setPhase('entering');
    }, 100);
    return () => clearTimeout(timer);
  }, [key]);
  return [shown, phase];
}
