// The content manager of one instance: its mods, shaders, resource packs and data packs, switched
// on and off, removed and rolled back; browsing a provider and installing from it; updates and the
// pack update; and files added from disk. Every change is a backend command whose reply replaces
// the whole content state.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { useBackend, useLiveTasks } from '../../../bridge/BackendProvider';
import { providerRegistry } from '../../../bridge/providers';
import { useStore } from '../../../ui/store';
import { isFinished } from '../../../bridge/tasks';
import { GlassSelect } from '../../../ui/GlassSelect';
import { EmptyState, Switch } from '../../../ui/small';
import { Icon } from '../../../ui/icons';
import { RemoteImage } from '../../../rich/RemoteImage';
import { isDesktop } from '../../../bridge/shell';
import { onContentChanged, onDragDrop, onDragEnter, onDragLeave, onDragOver } from '../../../bridge/events';
import { TaskCard } from '../../../tasks/TaskCard';
import { contentTexts, type ContentTexts } from '../../../texts/content';
import { useLanguage, useTexts } from '../../../texts/language';
import { useProjectPresence } from '../../../presence/presence';
import { BrowseView, type BrowseHandle } from './BrowseView';
import { ConfirmDialog, InspectionDialog, PackUpdateDialog, ReviewDialog, type PackPreview, type Review } from './ContentDialogs';
import { ContentIcon, KindIcon } from '../../../ui/icons';
import {
  actionLabelKey,
  allVisibleSelected,
  asState,
  basketRequests,
  dropHits,
  emptyState,
  hasShaderSupport,
  installCall,
  historyShown,
  kindCount,
  kindFolder,
  kKinds,
  pruneSelection,
  recentAdditions,
  recentChanges,
  shaderSupportQuery,
  sourceLabel,
  stateLabel,
  updateRequest,
  updateTargets,
  visibleItems,
  type BasketEntry,
  type ContentInstance,
  type ContentState,
  type Filter,
  type InspectedFile,
  type InstallRequest,
  type Kind,
  type Plan,
} from './content_logic';
import './content.css';
import {
  applyPackUpdate,
  bulkContentPreview,
  chooseContentFiles,
  contentAction,
  contentInventory,
  contentPreview,
  contentRollback,
  contentUpdates,
  contentWorlds,
  importContentFiles,
  inspectContentFiles,
  packUpdatePreview,
} from '../../../bridge/commands/content';
import { openInstanceFolder } from '../../../bridge/commands/instances';

export type { ContentInstance } from './content_logic';

type ConfirmKind = 'remove' | 'rollback' | 'disableRecent';
type Mode = 'installed' | 'browse';

const ignore = () => {};

export function ContentManager({ instance, startInBrowse = false }: { instance: ContentInstance; startInBrowse?: boolean }) {
  const texts = useTexts(contentTexts);
  const language = useLanguage();
  const { run, cancellableRequest } = useBackend();
  const live = useLiveTasks();
  const [state, setState] = useState<ContentState>(emptyState);
  const [worlds, setWorlds] = useState<{ name: string }[]>([]);
  const [mode, setMode] = useState<Mode>(startInBrowse ? 'browse' : 'installed');
  const [provider, setProvider] = useState('modrinth');
  const [kind, setKind] = useState<Kind>('mod');
  const [filter, setFilter] = useState<Filter>('all');
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [query, setQuery] = useState('');
  const [world, setWorld] = useState('');
  const [busy, setBusy] = useState(false);
  const [confirm, setConfirm] = useState<ConfirmKind | null>(null);
  const [removeUnused, setRemoveUnused] = useState(false);
  const [offset, setOffset] = useState(0);
  const [sort, setSort] = useState('relevance');
  const [strict, setStrict] = useState(true);
  const [beta, setBeta] = useState(false);
  const [basket, setBasket] = useState<BasketEntry[]>([]);
  const [resolving, setResolving] = useState(false);
  const [review, setReview] = useState<Review | null>(null);
  const [inspected, setInspected] = useState<InspectedFile[] | null>(null);
  const [dropHover, setDropHover] = useState(false);
  const [packPreview, setPackPreview] = useState<PackPreview | null>(null);
  const [now, setNow] = useState(() => Date.now() / 1000);
  const browse = useRef<BrowseHandle | null>(null);
  const dropZone = useRef<HTMLDivElement>(null);

  useStore(providerRegistry);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now() / 1000), 30000);
    return () => clearInterval(timer);
  }, []);

  const activeTask = live.find((task) => task.operationId === instance.id && !isFinished(task)) ?? null;
  const interactionLocked = busy || resolving || activeTask !== null;
  const changeLocked = interactionLocked || ['running', 'stopping', 'unavailable'].includes(instance.status ?? '');
  const available = (name: string | null | undefined) => providerRegistry.isProviderAvailable(name || 'modrinth');

  const take = (reply: unknown) => setState(asState(reply));
  // The instance an install started here is changing, while it runs.
  const installing = useRef<string | null>(null);
  const refresh = () =>
    contentInventory(run, { id: instance.id })
      .then((reply) => {
        const next = asState(reply);
        setState(next);
        setSelection((current) => pruneSelection(current, next.items));
      })
      .catch(ignore);

  // The inventory and the worlds, for each instance the component is shown for.
  useEffect(() => {
    void refresh();
    contentWorlds<{ name: string }[]>(run, { id: instance.id })
      .then((reply) => setWorlds(Array.isArray(reply) ? reply : []))
      .catch(ignore);
  }, [instance.id]);

  // Another view (or the backend itself) changed this instance's content. The change of an install
  // started here is skipped: its reply carries the new state.
  useEffect(() => {
    const stop = onContentChanged((event) => {
      if (event.payload?.id === instance.id && installing.current !== instance.id) void refresh();
    });
    return stop;
  }, [instance.id]);

  // A different game or loader makes the browsing context stale.
  useEffect(() => {
    browse.current?.closeDetails();
    setReview(null);
    setBasket([]);
  }, [instance.id, instance.minecraft, instance.loader]);

  async function busyWith(operation: () => Promise<unknown>): Promise<void> {
    setBusy(true);
    try {
      await operation();
    } catch {
      // The bridge has reported it.
    } finally {
      setBusy(false);
    }
  }

  const act = (ids: string[], action: 'enable' | 'disable' | 'remove') =>
    busyWith(async () => {
      take(await contentAction(run, { id: instance.id, ids, action }));
      setSelection(new Set());
      setConfirm(null);
    });

  const chooseKind = (next: Kind) => {
    setKind(next);
    setOffset(0);
    browse.current?.closeDetails();
    setSelection(new Set());
    setQuery('');
  };

  const switchMode = (next: Mode) => {
    browse.current?.closeDetails();
    setQuery('');
    setOffset(0);
    setMode(next);
  };

  const chooseProvider = (next: string) => {
    browse.current?.closeDetails();
    setProvider(next);
    setMode('browse');
    setOffset(0);
    setReview(null);
  };

  // One preview: the plan and the request that installs exactly it.
  const preview = async (request: InstallRequest): Promise<[Plan, InstallRequest]> => {
    await providerRegistry.requireProvider(request.provider);
    const plan = await contentPreview<Plan>(run, { id: instance.id, ...request });
    return [plan, { ...request, fingerprint: plan.fingerprint }];
  };

  const installReviewed = (current: Review) =>
    busyWith(async () => {
      const [command, args] = installCall(instance.id, current.requests);
      installing.current = instance.id;
      try {
        take(await run(command, args));
      } catch (thrown) {
        void refresh();
        throw thrown;
      } finally {
        installing.current = null;
      }
      setBasket([]);
      setQuery('');
      setSelection(new Set());
      setFilter('all');
      browse.current?.closeDetails();
      setMode('installed');
    });

  const updateItems = (targets: ContentState['items']) =>
    busyWith(async () => {
      const plans: Plan[] = [];
      const requests: InstallRequest[] = [];
      for (const item of targets) {
        const [plan, request] = await preview(updateRequest(item, beta));
        plans.push(plan);
        requests.push(request);
      }
      if (plans.length > 0) setReview({ plans, requests });
    });

  const inspect = async (paths: string[]) => {
    if (paths.length === 0) return;
    try {
      const reply = await inspectContentFiles<InspectedFile[]>(run, { id: instance.id, paths });
      setInspected(Array.isArray(reply) ? reply : []);
    } catch {
      // Reported by the bridge; no dialog opens.
    }
  };

  const fromFile = () => {
    let chosen: string[] = [];
    void busyWith(async () => {
      const reply = await chooseContentFiles<string[]>(run);
      chosen = Array.isArray(reply) ? reply : [];
    }).then(() => inspect(chosen));
  };

  const importFiles = (files: InspectedFile[]) => {
    setInspected(null);
    void busyWith(async () => {
      take(await importContentFiles(run, { id: instance.id, paths: files.map((f) => f.file), world: world || null }));
      setMode('installed');
    });
  };

  // File drags from the shell, in physical pixels; only a drop on the zone of the installed view counts.
  const dropContext = useRef({ mode, inspect });
  dropContext.current = { mode, inspect };
  useEffect(() => {
    if (!isDesktop) return;
    const over = (payload: { paths?: string[]; position?: { x: number; y: number } } | null) => {
      const zone = dropContext.current.mode === 'installed' ? dropZone.current?.getBoundingClientRect() ?? null : null;
      return dropHits(payload?.position, window.devicePixelRatio || 1, zone);
    };
    const stops = [
      onDragEnter((event) => setDropHover(over(event.payload))),
      onDragOver((event) => setDropHover(over(event.payload))),
      onDragLeave(() => setDropHover(false)),
      onDragDrop((event) => {
        const hit = over(event.payload);
        setDropHover(false);
        if (hit) void dropContext.current.inspect(event.payload?.paths ?? []);
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  const items = state.items;
  const visible = visibleItems(items, kind, query, filter);
  const recent = recentChanges(state.history, now);
  const additions = recentAdditions(state.history, items, now);
  const canRollback = state.snapshots.length > 0;
  const targets = updateTargets(items, selection, available);
  const packManaged = instance.provider === 'modrinth' || instance.provider === 'curseforge';
  const browseProviderAvailable = providerRegistry.isProviderAvailable(provider);

  const [detailsOpen, setDetailsOpen] = useState<{ title: string } | null>(null);
  useProjectPresence(detailsOpen ? { name: detailsOpen.title, provider, category: kind } : null);
  const showSearch = !detailsOpen && (mode === 'installed' || browseProviderAvailable);

  const worldSelect = (
    <label class="content-world">
      <span>{texts.world}</span>
      <GlassSelect ariaLabel={texts.world} value={world} onChange={(e) => setWorld((e.target as HTMLSelectElement).value)}>
        <option value="">{texts.chooseWorld}</option>
        {worlds.map((w) => (
          <option key={w.name} value={w.name}>
            {w.name}
          </option>
        ))}
      </GlassSelect>
    </label>
  );

  return (
    <section class="content-manager" data-mode={mode} data-kind={kind}>
      <header class="content-header">
        <h3>
          {texts.content} — {instance.name}
        </h3>
        <ProviderSelect texts={texts} value={provider} disabled={interactionLocked} onChange={chooseProvider} />
      </header>

      <div class="content-types" role="group" aria-label={texts.content}>
        {kKinds.map((k) => (
          <button key={k} type="button" class="choice-button" aria-pressed={kind === k} disabled={interactionLocked} onClick={() => chooseKind(k)}>
            <KindIcon kind={k} size={15} />
            <span>{texts[k]}</span>
            <span class="content-type-count" aria-hidden="true">
              {kindCount(items, k)}
            </span>
          </button>
        ))}
      </div>

      <div class="content-actions">
        <button type="button" class="quiet-button content-mode" disabled={interactionLocked} onClick={() => switchMode(mode === 'installed' ? 'browse' : 'installed')}>
          <ContentIcon name="plus" size={15} />
          {mode === 'installed' ? texts.browse : texts.installed}
        </button>
        <button type="button" class="quiet-button content-from-file" disabled={interactionLocked} onClick={fromFile}>
          <ContentIcon name="upload" size={15} />
          {texts.fromFile}
        </button>
        <button type="button" class="quiet-button content-rescan" disabled={interactionLocked} onClick={() => void refresh()}>
          <Icon name="update" size={15} />
          {texts.rescan}
        </button>
        <button
          type="button"
          class="quiet-button content-folder"
          onClick={() => openInstanceFolder(run, { id: instance.id, folder: kindFolder[kind] }).catch(ignore)}
        >
          <ContentIcon name="folder" size={15} />
          {texts.folder}
        </button>
      </div>

      {kind === 'shader' && !hasShaderSupport(items) && (
        <div class="content-notice content-shader-notice">
          <p>{texts.shaderSupport}</p>
          <button
            type="button"
            class="quiet-button"
            onClick={() => {
              setKind('mod');
              setMode('browse');
              setQuery(shaderSupportQuery(instance.loader));
              setOffset(0);
              browse.current?.closeDetails();
            }}
          >
            {texts.findSupport}
          </button>
        </div>
      )}
      {kind === 'datapack' && (
        <div class="content-notice content-world-notice">
          {worldSelect}
          {worlds.length === 0 && <small>{texts.noWorlds}</small>}
        </div>
      )}
      {instance.status === 'crashed' && recent.length > 0 && (
        <div class="content-notice content-crash" role="alert">
          <p>{texts.crashHint}</p>
          <p class="content-crash-names">{recent.slice(-3).flatMap((c) => c.names).join(', ')}</p>
          <div class="content-notice-actions">
            <button type="button" class="quiet-button" disabled={changeLocked || additions.length === 0} onClick={() => setConfirm('disableRecent')}>
              {texts.disableRecent}
            </button>
            <button type="button" class="quiet-button" disabled={changeLocked || !canRollback} onClick={() => setConfirm('rollback')}>
              {texts.rollback}
            </button>
            <button type="button" class="quiet-button" onClick={() => openInstanceFolder(run, { id: instance.id, folder: 'logs' }).catch(ignore)}>
              {texts.logs}
            </button>
          </div>
        </div>
      )}

      {showSearch && (
        <div class="content-search">
          <ContentIcon name="search" size={16} />
          <input
            type="search"
            aria-label={texts.search}
            placeholder={texts.search}
            value={query}
            onInput={(e) => {
              setQuery((e.currentTarget as HTMLInputElement).value);
              setOffset(0);
            }}
          />
          {mode === 'browse' ? (
            <GlassSelect
              ariaLabel={texts.sort}
              value={sort}
              onChange={(e) => {
                setSort((e.target as HTMLSelectElement).value);
                setOffset(0);
              }}
            >
              {(['relevance', 'downloads', 'updated', 'newest'] as const).map((key) => (
                <option key={key} value={key}>
                  {texts[key]}
                </option>
              ))}
            </GlassSelect>
          ) : (
            <GlassSelect ariaLabel={texts.all} value={filter} onChange={(e) => setFilter((e.target as HTMLSelectElement).value as Filter)}>
              {(['all', 'enabled', 'disabled', 'updates'] as const).map((key) => (
                <option key={key} value={key}>
                  {texts[key]}
                </option>
              ))}
            </GlassSelect>
          )}
        </div>
      )}

      {mode === 'installed' ? (
        <div class="content-view content-installed-view" key={kind}>
          <div
            ref={dropZone}
            class={`content-dropzone${dropHover ? ' hover' : ''}`}
          >
            <ContentIcon name="upload" size={17} />
            <span>{texts.drop}</span>
            <small>{texts.fileNote}</small>
          </div>
          <div class="content-bulk">
            <label class="content-select-all">
              <input
                type="checkbox"
                checked={allVisibleSelected(visible, selection)}
                onChange={(e) =>
                  setSelection((e.currentTarget as HTMLInputElement).checked ? new Set(visible.map((i) => i.id)) : new Set())
                }
              />
              {texts.selectAll}
            </label>
            <span class="content-selected-count">
              {selection.size} {texts.selected}
            </span>
            <button type="button" class="quiet-button content-enable" disabled={changeLocked || selection.size === 0} onClick={() => void act([...selection], 'enable')}>
              {texts.enable}
            </button>
            <button type="button" class="quiet-button content-disable" disabled={changeLocked || selection.size === 0} onClick={() => void act([...selection], 'disable')}>
              {texts.disable}
            </button>
            <button
              type="button"
              class="quiet-button destructive content-remove"
              disabled={changeLocked || selection.size === 0}
              onClick={() => {
                setRemoveUnused(false);
                setConfirm('remove');
              }}
            >
              {texts.remove}
            </button>
          </div>
          {visible.length === 0 ? (
            <EmptyState className="content-empty" title={texts.empty} />
          ) : (
            <ul class="content-list">
              {visible.map((item) => (
                <li key={item.id} class={`content-item${item.enabled ? '' : ' disabled-item'}`} data-item-id={item.id}>
                  <input
                    type="checkbox"
                    aria-label={item.name}
                    checked={selection.has(item.id)}
                    onChange={(e) => {
                      const next = new Set(selection);
                      if ((e.currentTarget as HTMLInputElement).checked) next.add(item.id);
                      else next.delete(item.id);
                      setSelection(next);
                    }}
                  />
                  <span class="content-item-icon" aria-hidden="true">
                    {item.icon ? <RemoteImage src={item.icon} alt="" /> : <KindIcon kind={item.kind as Kind} size={26} />}
                  </span>
                  <div class="content-item-text">
                    <strong>{item.name}</strong>
                    <span class="content-item-line">{[item.version, sourceLabel(item, texts), stateLabel(item, texts)].filter(Boolean).join(' · ')}</span>
                    <small class="content-path">{item.path}</small>
                  </div>
                  <div class="content-item-actions">
                    {item.update && (
                      <button
                        type="button"
                        class="quiet-button content-item-update"
                        disabled={changeLocked || !available(item.provider)}
                        onClick={() => void updateItems(updateTargets([item], new Set(), available))}
                      >
                        {texts.update}
                      </button>
                    )}
                    <Switch
                      title={item.name}
                      checked={item.enabled}
                      disabled={changeLocked || !!item.missing}
                      onChange={(on) => void act([item.id], on ? 'enable' : 'disable')}
                    />
                  </div>
                </li>
              ))}
            </ul>
          )}
          <div class="content-controls">
            <button
              type="button"
              class="quiet-button content-check-updates"
              disabled={changeLocked}
              onClick={() =>
                void busyWith(async () =>
                  take(await contentUpdates(run, { id: instance.id, beta, allowedProviders: providerRegistry.allowedProviders })),
                )
              }
            >
              <Icon name="update" size={15} />
              {texts.checkUpdates}
            </button>
            <button
              type="button"
              class="quiet-button content-update-many"
              disabled={changeLocked || updateTargets(items, new Set(), available).length === 0}
              onClick={() => void updateItems(targets)}
            >
              {selection.size > 0 ? texts.update : texts.updateAll}
            </button>
            <button type="button" class="quiet-button content-rollback" disabled={changeLocked || !canRollback} onClick={() => setConfirm('rollback')}>
              {texts.rollback}
            </button>
          </div>
          {packManaged && (
            <div class="content-notice content-pack-update">
              <p>{texts.packUpdateNote}</p>
              <button
                type="button"
                class="quiet-button"
                disabled={changeLocked || !available(instance.provider)}
                onClick={() =>
                  void busyWith(async () => setPackPreview(await packUpdatePreview<PackPreview>(run, { id: instance.id, beta })))
                }
              >
                {texts.updatePack}
              </button>
            </div>
          )}
          <details class="content-history">
            <summary>{texts.history}</summary>
            <ol>
              {historyShown(state.history).map((change, index) => (
                <li key={`${change.timestamp}-${index}`}>
                  <span>
                    {new Date(change.timestamp * 1000).toLocaleString(language)} · {texts[actionLabelKey(change.action)]}
                  </span>
                  <small>{change.names.join(', ')}</small>
                </li>
              ))}
            </ol>
          </details>
          <p class="settings-note content-snapshot-note">{texts.snapshotNote}</p>
        </div>
      ) : !browseProviderAvailable ? (
        <EmptyState
          className="content-provider-unavailable"
          icon={<ContentIcon name="flame" size={28} />}
          title={texts.providerUnavailable}
          description={texts.providerUnavailableSub}
        />
      ) : (
        <BrowseView
          key={`${provider}:${kind}`}
          handle={browse}
          texts={texts}
          instance={instance}
          provider={provider}
          kind={kind}
          query={query}
          offset={offset}
          setOffset={setOffset}
          world={world}
          sort={sort}
          strict={strict}
          setStrict={(on) => {
            setStrict(on);
            setOffset(0);
          }}
          beta={beta}
          setBeta={(on) => {
            setBeta(on);
            setBasket((current) => current.map((entry) => ({ ...entry, beta: on })));
            setReview(null);
          }}
          items={items}
          basket={basket}
          setBasket={setBasket}
          resolving={resolving}
          interactionLocked={interactionLocked}
          changeLocked={changeLocked}
          cancellableRequest={cancellableRequest}
          onDetails={setDetailsOpen}
          setBusy={setBusy}
          onInstallOne={(request) =>
            void busyWith(async () => {
              const [plan, withPrint] = await preview(request);
              setReview({ plans: [plan], requests: [withPrint] });
            })
          }
          onInstallBasket={() => {
            setResolving(true);
            void busyWith(async () => {
              const requests = basketRequests(basket);
              const plans = await bulkContentPreview<Plan[]>(run, { id: instance.id, requests });
              setReview({ plans, requests: requests.map((r, i) => ({ ...r, fingerprint: plans[i]?.fingerprint })) });
            }).finally(() => setResolving(false));
          }}
        />
      )}

      {activeTask && <TaskCard task={activeTask} />}
      <p class="settings-note content-restart">{texts.restart}</p>

      {confirm && (
        <ConfirmDialog
          kind={confirm}
          texts={texts}
          items={items}
          selection={selection}
          removeUnused={removeUnused}
          setRemoveUnused={setRemoveUnused}
          locked={changeLocked}
          onClose={() => setConfirm(null)}
          onConfirm={(ids) => {
            if (confirm === 'rollback')
              void busyWith(async () => {
                take(await contentRollback(run, { id: instance.id }));
                setConfirm(null);
              });
            else if (confirm === 'disableRecent') void act(additions, 'disable');
            else void act(ids, 'remove');
          }}
        />
      )}
      {review && (
        <ReviewDialog
          texts={texts}
          review={review}
          locked={interactionLocked}
          onClose={() => setReview(null)}
          onConfirm={() => {
            const current = review;
            setReview(null);
            void installReviewed(current);
          }}
        />
      )}
      {packPreview && (
        <PackUpdateDialog
          texts={texts}
          preview={packPreview}
          installedName={instance.version_name ?? ''}
          locked={changeLocked}
          onClose={() => setPackPreview(null)}
          onConfirm={() => {
            const current = packPreview;
            setPackPreview(null);
            void busyWith(async () => take(await applyPackUpdate(run, { id: instance.id, beta, fingerprint: current.fingerprint })));
          }}
        />
      )}
      {inspected && (
        <InspectionDialog
          texts={texts}
          files={inspected}
          worldSelect={worldSelect}
          hasWorlds={worlds.length > 0}
          world={world}
          locked={changeLocked}
          onClose={() => setInspected(null)}
          onAdd={importFiles}
        />
      )}
    </section>
  );
}

function ProviderSelect({ texts, value, disabled, onChange }: { texts: ContentTexts; value: string; disabled: boolean; onChange: (provider: string) => void }) {
  useStore(providerRegistry);
  const options = useMemo(() => Object.entries(providerRegistry.providers), [providerRegistry.providers.curseforge.status]);
  return (
    <GlassSelect ariaLabel={texts.provider} value={value} disabled={disabled} onChange={(e) => onChange((e.target as HTMLSelectElement).value)}>
      {options.map(([name, entry]) => (
        <option key={name} value={name}>
          {entry.name}
          {entry.status === 'available' ? '' : texts.unavailableSuffix}
        </option>
      ))}
    </GlassSelect>
  );
}
