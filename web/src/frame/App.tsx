import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import { invoke, isDesktop, listen, shell } from '../bridge/bridge';
import { readLanguage, t } from '../texts/texts';
import { markStartupReady, showAfterTwoFrames } from './startup';

type MarkdownComponent = ComponentType<{ source: string }>;

// Lines of the bridge check; each also goes to the console as "pellix-page: <line>".
function useBridgeChecks(): string[] {
  const [lines, setLines] = useState<string[]>([]);
  useEffect(() => {
    const note = (line: string) => {
      console.log('pellix-page: ' + line);
      setLines((current) => [...current, line]);
    };
    if (!shell) return;
    const text = (value: unknown) => JSON.stringify(value);
    const stops = [
      listen('backend-error', (event) => note('event backend-error ' + text(event.payload))),
    ];
    let resized = false;
    stops.push(
      listen('pellix://resize', (event) => {
        if (resized) return;
        resized = true;
        note('event pellix://resize ' + text(event.payload));
      }),
    );
    invoke('window_material_capabilities').then(
      (value) => note('answer window_material_capabilities ' + text(value)),
      (error) => note('error window_material_capabilities ' + text(error)),
    );
    showAfterTwoFrames(() => {
      invoke('show_main_window').then(
        () => note('shown'),
        (error) => note('show failed ' + text(error)),
      );
    }, requestAnimationFrame);
    return () => stops.forEach((stop) => stop());
  }, []);
  return lines;
}

export function App() {
  const language = readLanguage(typeof localStorage === 'undefined' ? null : localStorage);
  const lines = useBridgeChecks();
  const [Markdown, setMarkdown] = useState<MarkdownComponent | null>(null);

  useEffect(() => {
    document.documentElement.lang = language;
    let live = true;
    import('../rich/Markdown').then((module) => {
      if (live) setMarkdown(() => module.default);
    });
    markStartupReady();
    return () => {
      live = false;
    };
  }, [language]);

  return (
    <div class="pellix-app">
      <header class="topbar">
        <img class="brand-logo" src="/branding/pellix-bird-white.png" alt="" draggable={false} />
        <div>
          <h1>{t('appName', language)}</h1>
          <p class="sub">{t('tagline', language)}</p>
        </div>
      </header>
      <section class="panel" aria-labelledby="bridge-title">
        <h2 id="bridge-title">{t('bridgeTitle', language)}</h2>
        {isDesktop ? (
          <ul class="checks">
            {lines.map((line, index) => (
              <li key={index}>{line}</li>
            ))}
          </ul>
        ) : (
          <p>{t('browserMode', language)}</p>
        )}
      </section>
      <section class="panel" aria-labelledby="about-title">
        <h2 id="about-title">{t('aboutTitle', language)}</h2>
        {Markdown ? <Markdown source={t('about', language)} /> : <p role="status">{t('loading', language)}</p>}
      </section>
    </div>
  );
}
