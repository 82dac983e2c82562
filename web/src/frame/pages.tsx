// The main frame's pages by name, each shown by its view (a preview or an empty state where the page
// needs the desktop shell).
import type { ComponentChildren } from 'preact';

import { Discover } from '../views/discover/Discover';
import type { CatalogFlow } from '../catalog/flow';
import { toastMessage } from '../dialogs/ErrorToast';
import { Home } from '../views/home/Home';
import { Library } from '../views/library/Library';
import { LibraryPreview } from '../views/library/LibraryPreview';
import type { Lookup } from '../texts/texts';
import { useLanguage } from '../texts/language';
import { isDesktop } from '../bridge/shell';
import { ActivityPage } from '../views/activity/ActivityPage';
import { DownloadsPage } from '../views/activity/Operations';
import { ScreenshotsPage } from '../views/screenshots/ScreenshotsPage';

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

// The instance Home asked the Library to open first, and how to open one that way.
export interface LibraryFirst {
  id: string | null;
  open: (id: string) => void;
  opened: () => void;
}

function LibraryPage({ t, go, catalog, first }: { t: Lookup; go: (page: PageName) => void; catalog: CatalogFlow; first: LibraryFirst }) {
  if (!isDesktop)
    return <LibraryPreview onExplore={() => go('discover')} onOpen={catalog.openProject} t={t} />;
  return <Library openFirst={first.id} onOpenedFirst={first.opened} />;
}

export function Page({
  name,
  t,
  go,
  catalog,
  first,
}: {
  name: PageName;
  t: Lookup;
  go: (page: PageName) => void;
  catalog: CatalogFlow;
  first: LibraryFirst;
}) {
  const language = useLanguage();
  switch (name) {
    case 'home':
      return <Home go={go} openInLibrary={first.open} catalog={catalog} t={t} />;
    case 'discover':
      return <Discover flow={catalog} t={t} />;
    case 'library':
      return <LibraryPage t={t} go={go} catalog={catalog} first={first} />;
    case 'downloads':
      return (
        <DownloadsPage
          desktop={isDesktop}
          failure={catalog.toast ? toastMessage(catalog.toast, language) : null}
        />
      );
    case 'screenshots':
      return <ScreenshotsPage desktop={isDesktop} />;
    case 'activity':
      if (!isDesktop) return <EmptyPage name="activity" title={t('noActivity')} text={t('noActivitySub')} />;
      return <ActivityPage />;
  }
}
