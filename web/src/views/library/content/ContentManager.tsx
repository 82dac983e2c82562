// The content manager of one instance: its mods, shaders, resource packs and data packs, switched
// on and off, removed and rolled back; browsing a provider and installing from it; updates and the
// pack update; and files added from disk. Every change is a backend command whose reply replaces
// the whole content state. This component joins the state hooks and picks the mode's view.
import { providerRegistry } from '../../../bridge/providers';
import { TaskCard } from '../../../tasks/TaskCard';
import { contentTexts } from '../../../texts/content';
import { useTexts } from '../../../texts/language';
import { useStore } from '../../../ui/store';
import { BrowseMode } from './BrowseMode';
import { ContentManagerDialogs } from './ContentManagerDialogs';
import { ContentNotices, WorldSelect } from './ContentNotices';
import { ContentActions, ContentHeader, ContentSearchBar, KindBar } from './ContentToolbar';
import type { ContentInstance } from './content_logic';
import { InstalledView } from './InstalledView';
import { useContentChanges } from './useContentChanges';
import { useContentImport } from './useContentImport';
import { useContentInstall } from './useContentInstall';
import { useContentInventory } from './useContentInventory';
import { useContentView } from './useContentView';
import { useBusy, useContentLocks } from './useContentWork';
import './content.css';

export type { ContentInstance } from './content_logic';

export function ContentManager({ instance, startInBrowse = false }: { instance: ContentInstance; startInBrowse?: boolean }) {
  const texts = useTexts(contentTexts);
  useStore(providerRegistry);
  const view = useContentView(startInBrowse);
  const inventory = useContentInventory(instance.id, view.keepSelected);
  const { busy, setBusy, busyWith } = useBusy();
  const changes = useContentChanges(instance.id, inventory.take, busyWith, view.clearSelection);
  const install = useContentInstall({ instance, inventory, busyWith, closeDetails: view.closeDetails, onInstalled: view.showInstalled });
  const files = useContentImport({
    instanceId: instance.id,
    mode: view.mode,
    world: view.world,
    take: inventory.take,
    busyWith,
    onImported: () => view.setMode('installed'),
  });
  const locks = useContentLocks(instance, busy || install.resolving);

  const { state, items, worlds } = inventory;
  const providerAvailable = providerRegistry.isProviderAvailable(view.provider);
  const showSearch = !view.detailsOpen && (view.mode === 'installed' || providerAvailable);
  const worldSelect = <WorldSelect texts={texts} world={view.world} worlds={worlds} onChange={view.setWorld} />;

  return (
    <section class="content-manager" data-mode={view.mode} data-kind={view.kind}>
      <ContentHeader
        texts={texts}
        instanceName={instance.name}
        provider={view.provider}
        disabled={locks.interactionLocked}
        onProvider={(next) => {
          view.chooseProvider(next);
          install.dropReview();
        }}
      />
      <KindBar texts={texts} view={view} items={items} disabled={locks.interactionLocked} />
      <ContentActions
        texts={texts}
        instance={instance}
        view={view}
        disabled={locks.interactionLocked}
        onFromFile={files.fromFile}
        onRescan={() => void inventory.refresh()}
      />
      <ContentNotices
        texts={texts}
        instance={instance}
        view={view}
        items={items}
        hasWorlds={worlds.length > 0}
        worldSelect={worldSelect}
        recent={inventory.recent}
        additions={inventory.additions}
        canRollback={state.snapshots.length > 0}
        changeLocked={locks.changeLocked}
        changes={changes}
      />
      {showSearch && <ContentSearchBar texts={texts} view={view} />}

      {view.mode === 'installed' ? (
        <InstalledView
          key={view.kind}
          texts={texts}
          instance={instance}
          state={state}
          view={view}
          changes={changes}
          install={install}
          changeLocked={locks.changeLocked}
          dropZone={files.dropZone}
          dropHover={files.dropHover}
        />
      ) : (
        <BrowseMode
          texts={texts}
          instance={instance}
          providerAvailable={providerAvailable}
          view={view}
          install={install}
          items={items}
          locks={locks}
          setBusy={setBusy}
        />
      )}

      {locks.activeTask && <TaskCard task={locks.activeTask} />}
      <p class="settings-note content-restart">{texts.restart}</p>

      <ContentManagerDialogs
        texts={texts}
        instance={instance}
        items={items}
        selection={view.selection}
        additions={inventory.additions}
        world={view.world}
        hasWorlds={worlds.length > 0}
        worldSelect={worldSelect}
        locks={locks}
        changes={changes}
        install={install}
        files={files}
      />
    </section>
  );
}
