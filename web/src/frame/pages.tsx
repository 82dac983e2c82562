// The pages until their views arrive: each names itself and shows what the bridge already knows.
import type { ComponentChildren } from 'preact';

import { useAppearance } from '../appearance';
import { useBackend, useLiveTasks } from '../bridge/BackendProvider';
import { isFinished } from '../bridge/tasks';
import { TaskCard } from '../tasks/TaskCard';
import type { Lookup } from '../texts/texts';
import { isRussianLookup } from '../texts/texts';
import { isDesktop } from '../shell-adapter/adapter';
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

function Downloads({ t }: { t: Lookup }) {
  const tasks = useLiveTasks();
  const russian = isRussianLookup(t);
  const running = tasks.filter((task) => !isFinished(task));
  if (running.length === 0) return <EmptyPage name="downloads" title={t('noDownloads')} text={t('noDownloadsSub')} />;
  return (
    <section class="page page-downloads" data-page="downloads">
      <div class="task-list">
        {running.map((task) => (
          <TaskCard key={task.id} task={task} russian={russian} />
        ))}
      </div>
    </section>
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
      return <Downloads t={t} />;
    case 'screenshots':
      return <EmptyPage name="screenshots" title={t('noScreens')} text={t('noScreensSub')} />;
    case 'activity':
      return <EmptyPage name="activity" title={t('noActivity')} text={t('noActivitySub')} />;
  }
}
