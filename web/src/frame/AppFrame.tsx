// Everything around the feature views: title bar, sidebar, top bar, the page area with its
// transitions, the Settings window, the toasts and the problem dialog.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { useAppearance } from '../appearance';
import { SidebarArt } from '../appearance/Layers';
import { isNarrowWidth, sidebarExpanded } from '../appearance/prefs';
import { inkFor } from '../appearance/root_output';
import { useBackend } from '../bridge/BackendProvider';
import { isFinished } from '../bridge/tasks';
import { ProblemDialogHost } from '../dialogs/ProblemDialog';
import { InstallStrip } from '../views/activity/Operations';
import { usePresenceReporting } from '../presence/presence';
import { viewKindFor } from '../presence/sendQueue';
import { lookupFor, type TextKey } from '../texts/texts';
import { useLanguage, useTexts } from '../texts/language';
import { birdLogo, sidebarInkDark } from './branding';
import { Icon, type IconName } from '../ui/icons';
import { GlidingCapsule } from '../ui/GlidingCapsule';
import { kPages, Page, type LibraryFirst, type PageName } from './pages';
import { pageKey, usePageTransition } from './page_transition';
import { AccountButton } from '../accounts/AccountButton';
import { SettingsWindow } from '../views/settings/SettingsWindow';
import type { SectionId } from '../views/settings/sections';
import { Greeting } from '../views/home/Greeting';
import { CatalogLayer } from '../catalog/CatalogLayer';
import { useCatalogFlow } from '../catalog/flow';
import { ProjectPage } from '../catalog/ProjectPage';
import { discoverTexts } from '../texts/discover';
import { TitleBar } from './TitleBar';
import './frame.css';

type NavEntry = PageName | 'settings';
const kNav: readonly NavEntry[] = [...kPages, 'settings'];
const kNavIcons: Record<NavEntry, IconName> = {
  home: 'home',
  discover: 'discover',
  library: 'library',
  downloads: 'downloads',
  screenshots: 'screenshots',
  activity: 'activity',
  settings: 'settings',
};

function useWidth(): number {
  const [width, setWidth] = useState(window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}

export function AppFrame() {
  const { tasks } = useBackend();
  const language = useLanguage();
  const t = useMemo(() => lookupFor(language), [language]);
  const discover = useTexts(discoverTexts);
  const [page, setPage] = useState<PageName>('home');
  const [settingsOpen, setSettingsOpen] = useState(false);
  // The Settings window's section lasts the whole run; each opening sets it again.
  const [section, setSection] = useState<SectionId>('appearance');
  const openSettings = (at: SectionId) => {
    setSection(at);
    setSettingsOpen(true);
  };
  const look = useAppearance();
  const narrow = isNarrowWidth(useWidth());
  const expanded = sidebarExpanded(look.prefs, narrow);
  const main = useRef<HTMLElement>(null);
  const light = look.mode === 'light';
  const visual = look.value;
  const sidebarDark = sidebarInkDark(visual.sidebarBackgroundSource, inkFor(visual.sidebarColor), light);
  // The catalogue's own page changes go through the frame's navigation like every other.
  const catalog = useCatalogFlow({ go: (to) => go(to) });
  const openProject = catalog.open;
  // The instance to open first in the Library, set from Home and taken by the Library once shown.
  const [libraryFirst, setLibraryFirst] = useState<string | null>(null);
  const first: LibraryFirst = {
    id: libraryFirst,
    open: (id) => {
      setLibraryFirst(id);
      go('library');
    },
    opened: () => setLibraryFirst(null),
  };

  const go = (entry: NavEntry) => {
    if (entry === 'settings') {
      openSettings('appearance');
      return;
    }
    catalog.closeProject();
    setPage(entry);
  };

  // Escape dismisses the error toast once the layers above it are closed: the Settings window and
  // every other dialog take the key themselves, and the account and filter popovers go first. The
  // open project, below the toast, leaves on a later press.
  // Listening from the start, so a press that follows the toast at once is not lost.
  const latestCatalog = useRef(catalog);
  latestCatalog.current = catalog;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || !latestCatalog.current.toast) return;
      if (document.querySelector('dialog[open], .account-popover, .filter-panel')) return;
      event.preventDefault();
      latestCatalog.current.dismissToast();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  // Exactly one page, keyed by the open project or by the page name; the one leaving keeps drawing
  // what it drew until it has faded out.
  const area = usePageTransition(
    pageKey(page, openProject?.project),
    openProject ? (
      <ProjectPage open={openProject} flow={catalog} texts={discover} t={t} />
    ) : (
      <Page name={page} t={t} go={go} catalog={catalog} first={first} />
    ),
  );
  useEffect(() => {
    main.current?.scrollTo?.({ top: 0 });
  }, [area.key]);

  const installing = tasks.some((task) => !isFinished(task) && task.projectId);
  const active: NavEntry = settingsOpen ? 'settings' : page;
  const heading = openProject ? String(openProject.project.title ?? '') : page === 'home' ? null : t(page as TextKey);
  const presenceStatus = usePresenceReporting({
    kind: viewKindFor(page, settingsOpen, openProject !== null),
    locale: language,
    projectName: String(openProject?.project.title ?? ''),
    // Without an open project, what Discover shows.
    provider: openProject ? (openProject.project.provider === 'curseforge' ? 'curseforge' : 'modrinth') : catalog.query.provider,
    category: openProject ? String(openProject.project.project_type ?? 'modpack') : catalog.query.type,
  });

  return (
    <>
      <TitleBar
        light={light}
        controls={visual.windowControls}
        controlsPosition={visual.controlsPosition}
        branding={visual.titlebarBranding}
      />
      <div class={`pellix-app${installing ? ' is-installing' : ''}`} data-page={page}>
        <aside class={expanded ? 'sidebar' : 'sidebar compact'}>
          <SidebarArt />
          <div class="brand">
            <img class="brand-logo" src={birdLogo(sidebarDark)} alt="" draggable={false} />
            <span class="brand-word">Pellix</span>
          </div>
          <nav aria-label={t('navigation')}>
            <GlidingCapsule class="nav-capsule" chosen={`[data-nav="${active}"]`} />
            {kNav.map((entry) => (
              <button
                key={entry}
                type="button"
                class={`nav-button${active === entry ? ' active' : ''}`}
                data-nav={entry}
                aria-label={t(entry)}
                // While the label shows beside the icon a tooltip would only repeat it.
                data-tooltip={expanded ? undefined : t(entry)}
                aria-current={active === entry ? 'page' : undefined}
                onClick={() => go(entry)}
              >
                <Icon name={kNavIcons[entry]} size={19} />
                <span class="nav-label">{t(entry)}</span>
              </button>
            ))}
          </nav>
          <div class="sidebar-bottom">
            <button
              type="button"
              class="sidebar-toggle"
              aria-label={expanded ? t('collapse') : t('expand')}
              onClick={() => look.toggleSidebar(narrow)}
            >
              <Icon name={expanded ? 'collapse' : 'expand'} />
            </button>
            <button
              type="button"
              class="language-button"
              aria-label={t('language')}
              data-tooltip={t('language')}
              onClick={() => openSettings('language')}
            >
              <span class="language-code">{language.toUpperCase()}</span>
            </button>
          </div>
        </aside>
        <main class="content-shell" ref={main}>
          <header class="topbar">
            <div class="topbar-heading">
              {heading === null ? (
                <>
                  <Greeting />
                  <p class="sub">{t('sub')}</p>
                </>
              ) : (
                <h1>{heading}</h1>
              )}
            </div>
            <div class="account-area">
              <AccountButton page={page} />
            </div>
          </header>
          {area.key !== 'downloads' && <InstallStrip />}
          {catalog.loading && (
            <p class="loading-detail" role="status">
              <span>{discover.loading}</span>
            </p>
          )}
          <div class={`page-area${area.phase === 'leaving' ? ' page-leaving' : area.phase === 'entering' ? ' page-entering' : ''}`} key={area.key}>
            {area.content}
          </div>
        </main>
        {settingsOpen && (
          <SettingsWindow
            section={section}
            setSection={setSection}
            onClose={() => setSettingsOpen(false)}
            presenceStatus={presenceStatus}
          />
        )}
        <CatalogLayer flow={catalog} t={t} />
      </div>
      <ProblemDialogHost />
    </>
  );
}
