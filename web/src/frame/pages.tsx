// The pages until their views arrive: each names itself and shows what the bridge already knows.
import type { ComponentChildren } from 'preact';

import { useAppearance } from '../appearance';
import { useBackend } from '../bridge/BackendProvider';
import type { Lookup } from '../texts/texts';
import { isRussianLookup } from '../texts/texts';
import { isDesktop } from '../shell-adapter/adapter';
import { ActivityPage } from '../views/activity/ActivityPage';
import { DownloadsPage } from '../views/activity/Operations';
import { ScreenshotsPage } from '../views/screenshots/ScreenshotsPage';
import { HomeBanner } from '../wallpapers/HomeBanner';

const kPlay = { en: 'Play', ru: 'Играть' };

export type PageName = 'home' | 'discover' | 'library' | 'downloads' | 'screenshots' | 'activity';

export const kPages: readonly PageName[] = ['home', 'discover', 'library', 'downloads', 'screenshots', 'activity'];

function EmptyPage({ name, title, text, children }: { name: PageName; title: string; text: string; children?: ComponentChildren }) {
  return (
    <section class={`page page-${name}`} data-page={name}>
      {children}
      <div class="empty-state">
        <h2>{title}</h2>
        <p>{text}</p>
      </div>
    </section>
  );
}

function Library({ t }: { t: Lookup }) {
  const { snapshot, run } = useBackend();
  const instances = (snapshot?.instances ?? []).filter((i) => !i.internal);
  if (!isDesktop || instances.length === 0)
    return <EmptyPage name="library" title={t('emptyLibrary')} text={t('emptyLibrarySub')} />;
  return (
    <section class="page page-library" data-page="library">
      <ul class="instance-list">
        {instances.map((instance) => (
          <li key={instance.id} class="instance-row" data-instance-id={instance.id}>
            <div class="instance-text">
              <strong>{instance.name}</strong>
              <span>
                Minecraft {instance.minecraft}
                {instance.loader && instance.loader !== 'vanilla' ? ` · ${instance.loader}` : ''}
              </span>
            </div>
            <button
              type="button"
              class="primary-button instance-play"
              disabled={instance.status !== 'ready'}
              onClick={() => run('launch_instance', { id: instance.id }).catch(() => {})}
            >
              {kPlay[isRussianLookup(t) ? 'ru' : 'en']}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function Home({ t }: { t: Lookup }) {
  const look = useAppearance();
  return (
    <EmptyPage name="home" title={t('continue')} text={t('noPlay')}>
      {look.value.showHero && (
        <HomeBanner language={isRussianLookup(t) ? 'ru' : 'en'}>
          <p class="hero-caption">{t('heroCaption')}</p>
        </HomeBanner>
      )}
    </EmptyPage>
  );
}

export function Page({ name, t }: { name: PageName; t: Lookup }) {
  switch (name) {
    case 'home':
      return <Home t={t} />;
    case 'discover':
      return <EmptyPage name="discover" title={t('discoverTitle')} text={t('discoverSub')} />;
    case 'library':
      return <Library t={t} />;
    case 'downloads':
      return <DownloadsPage russian={isRussianLookup(t)} desktop={isDesktop} />;
    case 'screenshots':
      return <ScreenshotsPage russian={isRussianLookup(t)} desktop={isDesktop} />;
    case 'activity':
      if (!isDesktop) return <EmptyPage name="activity" title={t('noActivity')} text={t('noActivitySub')} />;
      return <ActivityPage russian={isRussianLookup(t)} />;
  }
}
