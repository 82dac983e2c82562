// The screenshots the game saved in every instance's screenshots folder, as a grid of cards that
// open a picture or its folder with the system's programs.
import { useEffect, useState } from 'preact/hooks';

import { useBackend } from '../../bridge/BackendProvider';
import { assetUrl } from '../../bridge/shell';
import { screenshotTexts } from '../../texts/screenshots';
import { useLocale, useTexts } from '../../texts/language';
import { ViewIcon } from '../../ui/icons';
import './screenshots.css';
import { openInstanceFolder } from '../../bridge/commands/instances';
import { openScreenshot, scanScreenshots } from '../../bridge/commands/views';

export interface Screenshot {
  instance: string;
  name: string;
  path: string;
  size: number;
  timestamp: number;
}

// The file's own name, whichever slash the path uses.
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? '';
}

export function ScreenshotsPage({ desktop }: { desktop: boolean }) {
  const texts = useTexts(screenshotTexts);
  const locale = useLocale();
  const { run } = useBackend();
  const [shots, setShots] = useState<Screenshot[]>([]);

  useEffect(() => {
    if (!desktop) return;
    let live = true;
    scanScreenshots(run)
      .then((list) => {
        if (live && Array.isArray(list)) setShots(list as Screenshot[]);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [desktop]);

  if (!desktop)
    return (
      <section class="page page-screenshots screenshots-page" data-page="screenshots">
        <div class="empty-state">
          <ViewIcon name="picture" size={30} />
          <h2>{texts.heading}</h2>
          <p>{texts.browser}</p>
        </div>
      </section>
    );

  return (
    <section class="page page-screenshots screenshots-page" data-page="screenshots">
      {shots.length === 0 ? (
        <div class="empty-state">
          <ViewIcon name="picture" size={30} />
          <h2>{texts.empty}</h2>
        </div>
      ) : (
        <ul class="screenshot-grid">
          {shots.map((shot) => (
            <li key={shot.path} class="screenshot-card" data-instance={shot.instance}>
              <button
                type="button"
                class="screenshot-open"
                aria-label={texts.open}
                onClick={() => openScreenshot(run, { id: shot.instance, name: fileNameOf(shot.path) }).catch(() => {})}
              >
                <img src={assetUrl(shot.path)} alt={shot.name} draggable={false} loading="lazy" />
              </button>
              <div class="screenshot-text">
                <strong title={shot.name}>{shot.name}</strong>
                <time dateTime={new Date(shot.timestamp * 1000).toISOString()}>{new Date(shot.timestamp * 1000).toLocaleString(locale)}</time>
              </div>
              <button
                type="button"
                class="quiet-button screenshot-folder"
                onClick={() => openInstanceFolder(run, { id: shot.instance, folder: 'screenshots' }).catch(() => {})}
              >
                <ViewIcon name="folder" size={16} />
                {texts.openFolder}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
