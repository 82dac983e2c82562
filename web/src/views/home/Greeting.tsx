// The top bar's greeting on Home: the time of day, checked every minute and whenever the window
// comes back, and the player's name when one is known.
import { useEffect, useState } from 'preact/hooks';

import { useBackend } from '../../bridge/BackendProvider';
import { homeTexts } from '../../texts/home';
import { useTexts } from '../../texts/language';
import { greetingPeriod, playerName, type Period } from './home_logic';

function usePeriod(now: () => Date = () => new Date()): Period {
  const [period, setPeriod] = useState<Period>(() => greetingPeriod(now().getHours()));
  useEffect(() => {
    const check = () => setPeriod(greetingPeriod(now().getHours()));
    const timer = setInterval(check, 60_000);
    window.addEventListener('focus', check);
    document.addEventListener('visibilitychange', check);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', check);
      document.removeEventListener('visibilitychange', check);
    };
  }, []);
  return period;
}

function SunOrMoon({ period }: { period: Period }) {
  const sun = period === 'morning' || period === 'day';
  return (
    <svg class="greeting-icon" viewBox="0 0 24 24" width="26" height="26" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" aria-hidden="true">
      {sun ? (
        <path d="M12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8ZM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4" />
      ) : (
        <path d="M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5Z" />
      )}
    </svg>
  );
}

export function Greeting() {
  const texts = useTexts(homeTexts);
  const { snapshot } = useBackend();
  const period = usePeriod();
  const name = playerName(snapshot?.accounts, snapshot?.settings?.active_account);
  return (
    <h1 class="home-greeting" data-period={period}>
      <SunOrMoon period={period} />
      <span>
        {texts[period]}
        {name && (
          <>
            , <strong>{name}</strong>
          </>
        )}
      </span>
    </h1>
  );
}
