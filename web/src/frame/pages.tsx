// The pages until their views arrive: each names itself and shows what the bridge already knows.
import type { ComponentChildren } from 'preact';

import { useLiveTasks } from '../bridge/BackendProvider';
import { isFinished } from '../bridge/tasks';
import { Home } from '../home/Home';
import { Library } from '../library/Library';
import { LibraryPreview } from '../library/LibraryPreview';
import { TaskCard } from '../tasks/TaskCard';
import type { Lookup } from '../texts/texts';
import { isRussianLookup } from '../texts/texts';
import { isDesktop } from '../shell-adapter/adapter';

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

function LibraryPage({ t, go }: { t: Lookup; go: (page: PageName) => void }) {
  if (!isDesktop) return <LibraryPreview russian={isRussianLookup(t)} onExplore={() => go('discover')} />;
  return <Library russian={isRussianLookup(t)} />;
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

export function Page({ name, t, go }: { name: PageName; t: Lookup; go: (page: PageName) => void }) {
  switch (name) {
    case 'home':
      return <Home russian={isRussianLookup(t)} go={go} />;
    case 'discover':
      return <EmptyPage name="discover" title={t('discoverTitle')} text={t('discoverSub')} />;
    case 'library':
      return <LibraryPage t={t} go={go} />;
    case 'downloads':
      return <Downloads t={t} />;
    case 'screenshots':
      return <EmptyPage name="screenshots" title={t('noScreens')} text={t('noScreensSub')} />;
    case 'activity':
      return <EmptyPage name="activity" title={t('noActivity')} text={t('noActivitySub')} />;
  }
}
