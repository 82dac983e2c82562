// The catalogue's page-spanning state, held by the frame: the Discover query, the open project and
// its loading, installing a project (with the remembered modpacks of the preview form) and the
// toasts that tell how it went.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { useAppearance } from '../appearance';
import { useBackend } from '../bridge/BackendProvider';
import { onStartupReady } from '../ui/startup';
import { providerRegistry } from '../bridge/providers';
import { normalizeError, type NormalizedError } from '../errors/normalize';
import { describeError, errorDetailsText } from '../errors/describe';
import { isDesktop } from '../bridge/shell';
import { installCurseforgePack, installModpack } from '../bridge/commands/instances';
import { discoverTexts } from '../texts/discover';
import { t } from '../texts/texts';
import { useLanguage, useTexts } from '../texts/language';
import type { ToastInput } from '../dialogs/ErrorToast';
import {
  fetchProjectVersions,
  searchCatalog,
  isAbort,
  projectIdOf,
  providerOf,
  type CatalogDeps,
  type CatalogProject,
  type CatalogQuery,
  type CatalogVersion,
  type ProviderId,
} from './client';
import { useLatestLoad } from './catalog_hooks';
import { initialQuery, installDecision, installPick, isInstalled, preselectedVersion, rememberPack } from './catalog_logic';
import { discoverSource, loadProject } from './source';

export const kLibraryKey = 'pellix-library';

export interface OpenProject {
  project: CatalogProject;
  versions: CatalogVersion[];
  selected: string | null;
}

const storage = () => (typeof localStorage === 'undefined' ? null : localStorage);

export function readRemembered(store: Pick<Storage, 'getItem'> | null = storage()): CatalogProject[] {
  try {
    const value: unknown = JSON.parse(store?.getItem(kLibraryKey) ?? '[]');
    return Array.isArray(value) ? value.filter((entry): entry is CatalogProject => entry !== null && typeof entry === 'object') : [];
  } catch {
    return [];
  }
}

function writeRemembered(list: CatalogProject[]): void {
  try {
    storage()?.setItem(kLibraryKey, JSON.stringify(list));
  } catch {
    // The preview form then misses this pack; the instance itself exists.
  }
}

const textOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === 'string' ? error : JSON.stringify(normalizeError(error)));

export interface CatalogFlow {
  query: CatalogQuery;
  setQuery: (change: (current: CatalogQuery) => CatalogQuery) => void;
  open: OpenProject | null;
  loading: boolean;
  openProject: (project: CatalogProject) => void;
  closeProject: () => void;
  goLibrary: () => void;
  go: (page: 'discover' | 'library' | 'downloads') => void;
  selectVersion: (id: string) => void;
  install: (project: CatalogProject, versionId?: string | null) => void;
  installed: (projectId: string, provider: ProviderId) => boolean;
  modDialog: CatalogProject | null;
  closeModDialog: () => void;
  toast: ToastInput | null;
  dismissToast: () => void;
  success: boolean;
  dismissSuccess: () => void;
  deps: CatalogDeps;
  picks: Picks;
}

export interface Picks {
  hits: CatalogProject[];
  failed: boolean;
}

// Home's community picks: the three most downloaded Modrinth modpacks, asked once the interface has
// started and again whenever the section is switched back on.
function usePicks(deps: CatalogDeps, shown: boolean): Picks {
  const [picks, setPicks] = useState<Picks>({ hits: [], failed: false });
  const [started, setStarted] = useState(false);
  useEffect(() => onStartupReady(() => setStarted(true)), []);
  useEffect(() => {
    if (!started || !shown) return;
    const controller = new AbortController();
    setPicks({ hits: [], failed: false });
    searchCatalog(deps, initialQuery(), controller.signal)
      .then((answer) => !controller.signal.aborted && setPicks({ hits: answer.hits.slice(0, 3), failed: false }))
      .catch((error) => !controller.signal.aborted && !isAbort(error) && setPicks({ hits: [], failed: true }));
    return () => controller.abort();
  }, [started, shown]);
  return picks;
}

export function useCatalogFlow({ go }: { go: (page: 'discover' | 'library' | 'downloads') => void }): CatalogFlow {
  const backend = useBackend();
  const texts = useTexts(discoverTexts);
  const language = useLanguage();
  const [query, setQueryState] = useState<CatalogQuery>(initialQuery);
  const [open, setOpen] = useState<OpenProject | null>(null);
  const [loading, setLoading] = useState(false);
  const [toast, setToast] = useState<ToastInput | null>(null);
  const [success, setSuccess] = useState(false);
  const [modDialog, setModDialog] = useState<CatalogProject | null>(null);
  const load = useLatestLoad();
  const latest = useRef(backend);
  latest.current = backend;

  const deps = useMemo<CatalogDeps>(
    () => ({
      desktop: isDesktop,
      providers: providerRegistry,
      cancellableRequest: (command, args, signal) => latest.current.cancellableRequest(command, args, signal),
    }),
    [],
  );
  const source = useMemo(() => discoverSource(deps), [deps]);

  const look = useAppearance();
  const picks = usePicks(deps, look.value.showCommunity);

  useEffect(() => {
    if (!success) return;
    const timer = setTimeout(() => setSuccess(false), 6000);
    return () => clearTimeout(timer);
  }, [success]);

  const installed = (projectId: string, provider: ProviderId) =>
    isDesktop
      ? isInstalled(projectId, provider, latest.current.snapshot?.instances ?? [], [])
      : isInstalled(projectId, provider, null, readRemembered());

  const closeProject = () => {
    load.abandon();
    setLoading(false);
    setOpen(null);
  };

  const openProject = (project: CatalogProject) => {
    const provider = providerOf(project);
    if (!providerRegistry.isProviderAvailable(provider)) {
      closeProject();
      go('discover');
      setQueryState((current) => ({ ...current, provider: 'curseforge', page: 1 }));
      return;
    }
    setLoading(true);
    setOpen((current) => (current ? { ...current, versions: [], selected: null } : null));
    load.start((signal) => loadProject(source, project, signal), {
      done: ([record, versions]) => {
        const merged: CatalogProject = { ...project, ...record, project_id: projectIdOf(project) || projectIdOf(record), provider };
        setOpen({ project: merged, versions, selected: preselectedVersion(merged, versions) });
      },
      failed: (error) => setToast({ message: t('networkError', language), details: textOf(error), retry: () => openProject(project) }),
      settled: () => setLoading(false),
    });
  };

  const install = (project: CatalogProject, versionId?: string | null) => {
    const provider = providerOf(project);
    const projectId = projectIdOf(project);
    const decision = installDecision({
      project,
      available: providerRegistry.isProviderAvailable(provider),
      desktop: isDesktop,
      tasks: latest.current.tasks,
      installed: installed(projectId, provider),
    });
    if (decision === 'skip') return;
    if (decision === 'dialog') {
      setModDialog(project);
      return;
    }
    if (decision === 'desktop-only') {
      setToast({ title: texts.installFailed, message: texts.desktopOnly });
      return;
    }
    setToast(null);
    setSuccess(false);
    let stage = 'fetch_version';
    let pickedVersion: CatalogVersion | undefined;
    const sendInstall = provider === 'curseforge' ? installCurseforgePack : installModpack;
    const title = String(project.title ?? projectId);
    const args: Record<string, unknown> = provider === 'curseforge' ? { projectId: Number(projectId), name: title } : { projectId, name: title };
    sendInstall(latest.current.run, args, {
        reportError: false,
        prepare: async (signal) => {
          const versions = await fetchProjectVersions(deps, { ...project, project_id: projectId, provider }, signal);
          const pick = installPick(provider, versions, versionId);
          if (pick === null) throw { code: 'modpack_no_release', message: 'No compatible modpack version' };
          pickedVersion = versions.find((v) => v.id === pick);
          return provider === 'curseforge' ? { fileId: Number(pick), versionId: pick } : { versionId: pick };
        },
      })
      .then((answer) => {
        stage = 'add_to_library';
        const folder = typeof answer === 'string' ? answer : String((answer as { directory?: unknown } | null)?.directory ?? '');
        console.info('[install][add_to_library] starting', projectId);
        writeRemembered(
          rememberPack(readRemembered(), {
            ...project,
            provider,
            instance_path: folder,
            version_id: pickedVersion?.id ?? versionId ?? '',
            version_name: pickedVersion?.version_number ?? '',
            installed_at: new Date().toISOString(),
          }),
        );
        console.info('[install][add_to_library] success', folder);
        console.info('[install][finalize] success');
        setSuccess(true);
        closeProject();
        go('library');
      })
      .catch((thrown) => {
        const error: NormalizedError = normalizeError(thrown);
        console.warn(`[install][${error.stage ?? stage}] failure`, errorDetailsText(error));
        if (error.code === 'cancelled' || error.code === 'operation_active') return;
        const problem = { ...error, subject: title };
        setToast({ title: describeError(problem, language).title, message: '', problem, details: errorDetailsText(problem), retry: () => install(project, versionId) });
      });
  };

  return {
    query,
    setQuery: (change) => setQueryState((current) => change(current)),
    open,
    loading,
    openProject,
    closeProject,
    goLibrary: () => {
      closeProject();
      go('library');
    },
    go,
    selectVersion: (id) => setOpen((current) => (current ? { ...current, selected: id } : current)),
    install,
    installed,
    modDialog,
    closeModDialog: () => setModDialog(null),
    toast,
    dismissToast: () => setToast(null),
    success,
    dismissSuccess: () => setSuccess(false),
    deps,
    picks,
  };
}

