// The Library: the user's instances as cards, played, stopped, repaired and opened from here, and the
// New instance dialog. Every change is a backend command through the bridge; the cards redraw from
// the snapshot that follows.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useAppearance } from '../../appearance';
import { useBackend } from '../../bridge/BackendProvider';
import { providerRegistry } from '../../bridge/providers';
import { GlassSelect } from '../../ui/GlassSelect';
import { EmptyState, spotlight } from '../../ui/small';
import { Icon } from '../../ui/icons';
import { ContentManager, type ContentInstance } from './content/ContentManager';
import { libraryTexts, type LibraryTexts } from '../../texts/library';
import { useLanguage, useTexts } from '../../texts/language';
import {
  cardState,
  errorLine,
  playTime,
  statusWord,
  versionLine,
  visibleInstances,
  type LibraryInstance,
  type SortOrder,
} from './library_logic';
import { InstanceEditor } from './InstanceEditor';
import { InstanceIcon } from '../../catalog/InstanceIcon';
import { NewInstanceDialog } from './NewInstanceDialog';
import './library.css';
import {
  checkModpackUpdates,
  launchInstance,
  openInstanceFolder,
  prepareInstance,
  stopInstance,
  updateInstance,
} from '../../bridge/commands/instances';
import { SearchField } from '../../ui/SearchField';
import { IconButton } from '../../ui/IconButton';

const kHighlightMs = 5000;

type SurfaceTab = 'settings' | 'content';

function InstanceCard({
  instance,
  texts,
  created,
  onOpen,
}: {
  instance: LibraryInstance;
  texts: LibraryTexts;
  created: boolean;
  onOpen: (tab: SurfaceTab) => void;
}) {
  const language = useLanguage();
  const { run, tasks } = useBackend();
  const state = cardState(instance, tasks, (name) => providerRegistry.isProviderAvailable(name));
  const word = statusWord(instance.status);
  const error = errorLine(instance.error, texts);
  const ignore = () => {};
  const play = () =>
    (state.stops ? stopInstance(run, { id: instance.id, force: false }) : launchInstance(run, { id: instance.id })).catch(ignore);
  return (
    <article
      class={`project-card instance-card surface-card${created ? ' instance-created' : ''}`}
      data-instance-id={instance.id}
      data-status={instance.status}
      onPointerMove={(e) => spotlight(e as unknown as PointerEvent)}
    >
      <div class="instance-art" aria-hidden="true">
        <InstanceIcon instance={instance} placeholder={<Icon name="library" size={26} />} />
      </div>
      <div class="instance-heading">
        <div class="instance-title">
          <strong>{instance.name}</strong>
          <span class="instance-version">{versionLine(instance)}</span>
        </div>
        <button
          type="button"
          class={`instance-favorite${instance.favorite ? ' on' : ''}`}
          aria-label={texts.favorites}
          aria-pressed={instance.favorite === true}
          data-tooltip={texts.favorites}
          onClick={() => updateInstance(run, { instance: { ...instance, favorite: !instance.favorite } }).catch(ignore)}
        >
          <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
            <path
              d="M12 20s-7-4.4-7-10a4 4 0 0 1 7-2.6A4 4 0 0 1 19 10c0 5.6-7 10-7 10Z"
              fill={instance.favorite ? 'currentColor' : 'none'}
              stroke="currentColor"
              stroke-width="1.7"
              stroke-linejoin="round"
            />
          </svg>
        </button>
      </div>
      {(word || instance.update_available) && (
        <p class="instance-status" role="status">
          {word && <span class={`instance-status-word ${word}`}>{texts[word]}</span>}
          {instance.update_available && <span class="instance-badge">{texts.updateAvailable}</span>}
        </p>
      )}
      <p class="instance-summary">
        {instance.version_name ? `${instance.version_name} · ` : ''}
        {playTime(instance.playtime, texts, language)}
      </p>
      <div class="instance-actions">
        <button
          type="button"
          class={`primary-button instance-play${state.stops ? ' stops' : ''}`}
          disabled={state.playDisabled}
          aria-label={state.stops ? texts.stopLabel : texts[state.playLabel]}
          onClick={play}
        >
          <Icon name={state.stops ? 'close' : 'play'} size={15} />
          {texts[state.playLabel]}
        </button>
        <button
          type="button"
          class={`quiet-button instance-repair${instance.error ? ' repair-needed' : ''}`}
          disabled={state.repairDisabled}
          onClick={() => prepareInstance(run, { id: instance.id, repair: true }).catch(ignore)}
        >
          <Icon name="wrench" size={15} />
          {texts.repair}
        </button>
        <button
          type="button"
          class="quiet-button instance-folder"
          disabled={state.folderDisabled}
          onClick={() => openInstanceFolder(run, { id: instance.id, folder: '' }).catch(ignore)}
        >
          {texts.openFolder}
        </button>
      </div>
      <div class="instance-links">
        <button type="button" class="link-button instance-details" onClick={() => onOpen('settings')}>
          {texts.details}
        </button>
        <button type="button" class="link-button instance-content" onClick={() => onOpen('content')}>
          {texts.content}
        </button>
      </div>
      {error && (
        <p class="instance-error" role="alert">
          <Icon name="alert" size={14} />
          {error}
        </p>
      )}
    </article>
  );
}

const kSurfaceCloseMs = 180;

// The side surface of one instance: its details editor, or its content.
function InstanceSurface({
  instance,
  tab,
  browse,
  closing,
  texts,
  onTab,
  onNew,
  onClose,
}: {
  instance: LibraryInstance;
  tab: SurfaceTab;
  browse: boolean;
  closing: boolean;
  texts: LibraryTexts;
  onTab: (tab: SurfaceTab) => void;
  onNew: () => void;
  onClose: () => void;
}) {
  return (
    <aside class={`instance-surface surface-card${closing ? ' closing' : ''}`} aria-label={`${texts.instanceSettings} — ${instance.name}`}>
      <header class="instance-surface-head">
        <div class="instance-title">
          <small>{versionLine(instance)}</small>
          <h2>{instance.name}</h2>
        </div>
        <button type="button" class="quiet-button" onClick={onNew}>
          {texts.newInstance}
        </button>
        <IconButton class="quiet-button instance-surface-close" label={texts.close} onClick={onClose}>
          <Icon name="close" />
        </IconButton>
      </header>
      <div class="instance-tabs" role="tablist">
        {(['settings', 'content'] as const).map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} class="choice-button" onClick={() => onTab(name)}>
            {name === 'settings' ? texts.instanceSettings : texts.content}
          </button>
        ))}
      </div>
      {tab === 'settings' ? (
        <InstanceEditor key={instance.id} instance={instance as never} />
      ) : (
        <ContentManager key={`${instance.id}:${browse}`} instance={instance as ContentInstance} startInBrowse={browse} />
      )}
    </aside>
  );
}

export function Library({
  openFirst = null,
  onOpenedFirst,
}: {
  openFirst?: string | null;
  onOpenedFirst?: () => void;
}) {
  const texts = useTexts(libraryTexts);
  const { snapshot, run } = useBackend();
  const look = useAppearance();
  const [search, setSearch] = useState('');
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [sort, setSort] = useState<SortOrder>('installed');
  const [creating, setCreating] = useState(false);
  const [created, setCreated] = useState<string | null>(null);
  const highlight = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (highlight.current !== null) clearTimeout(highlight.current);
  }, []);

  // `browse`: the content tab starts in browse mode (opened through the card's Content link).
  const [selected, setSelected] = useState<{ id: string; tab: SurfaceTab; browse: boolean } | null>(() =>
    openFirst ? { id: openFirst, tab: 'settings', browse: false } : null,
  );
  // The instance Home asked for opens once; later visits start at the overview.
  useEffect(() => {
    if (openFirst) onOpenedFirst?.();
  }, []);
  const [closing, setClosing] = useState(false);
  const closer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const all = (snapshot?.instances ?? []) as LibraryInstance[];
  const open = selected ? all.find((i) => i.id === selected.id) : undefined;

  const closeSurface = () => {
    if (closer.current !== null) return;
    setClosing(true);
    closer.current = setTimeout(() => {
      closer.current = null;
      setClosing(false);
      setSelected(null);
    }, kSurfaceCloseMs);
  };
  const openSurface = (id: string, tab: SurfaceTab) => {
    if (closer.current !== null) clearTimeout(closer.current);
    closer.current = null;
    setClosing(false);
    setSelected(selected?.id === id && selected.tab === tab && tab === 'settings' ? null : { id, tab, browse: tab === 'content' });
  };
  // An instance that leaves the snapshot takes its surface with it at once.
  useEffect(() => {
    if (selected && !open) setSelected(null);
  }, [selected, open]);
  // Escape closes the surface, unless a dialog is open and takes the key itself.
  useEffect(() => {
    if (!selected) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented && !document.querySelector('dialog[open]')) closeSurface();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [selected]);
  useEffect(() => () => {
    if (closer.current !== null) clearTimeout(closer.current);
  }, []);
  const shown = visibleInstances(all, { search, favoritesOnly, sort });
  const layout = look.value.instanceLayout;

  const onCreated = (id: string) => {
    setSelected(null);
    setSearch('');
    setFavoritesOnly(false);
    setSort('installed');
    setCreated(id);
    if (highlight.current !== null) clearTimeout(highlight.current);
    highlight.current = setTimeout(() => setCreated(null), kHighlightMs);
  };

  const dialog = creating && <NewInstanceDialog onCreated={onCreated} onClose={() => setCreating(false)} />;
  if (selected && open)
    return (
      <section class="page page-library" data-page="library" data-layout={layout}>
        <InstanceSurface
          instance={open}
          tab={selected.tab}
          browse={selected.browse}
          closing={closing}
          texts={texts}
          onTab={(tab) => setSelected({ id: open.id, tab, browse: false })}
          onNew={() => setCreating(true)}
          onClose={closeSurface}
        />
        {dialog}
      </section>
    );

  return (
    <section class="page page-library" data-page="library" data-layout={layout}>
      <div class="library-head">
        <h2>{texts.allInstances}</h2>
        <button type="button" class="primary-button library-new" aria-expanded={creating} onClick={() => setCreating(!creating)}>
          {texts.newInstance}
        </button>
      </div>
      <div class="library-toolbar">
        <SearchField class="library-search compact-field" label={texts.search} value={search} onSearch={setSearch} />
        <GlassSelect ariaLabel={texts.sort} value={sort} onChange={(e) => setSort((e.target as HTMLSelectElement).value as SortOrder)}>
          <option value="installed">{texts.sortInstalled}</option>
          <option value="played">{texts.sortPlayed}</option>
          <option value="name">{texts.sortName}</option>
        </GlassSelect>
        <button
          type="button"
          class="quiet-button library-updates"
          onClick={() => checkModpackUpdates(run, { allowedProviders: providerRegistry.allowedProviders }).catch(() => {})}
        >
          <Icon name="update" size={15} />
          {texts.checkUpdates}
        </button>
        <button type="button" class="quiet-button library-favorites" aria-pressed={favoritesOnly} onClick={() => setFavoritesOnly(!favoritesOnly)}>
          {texts.favorites}
        </button>
        <GlassSelect
          ariaLabel={texts.layout}
          value={layout}
          onChange={(e) => look.update({ instanceLayout: (e.target as HTMLSelectElement).value as 'comfortable' | 'compact' })}
        >
          <option value="comfortable">{texts.comfortable}</option>
          <option value="compact">{texts.compact}</option>
        </GlassSelect>
      </div>
      {shown.length === 0 ? (
        <EmptyState className="library-empty" title={texts.empty} />
      ) : (
        <div class={`project-grid library-grid ${layout}`}>
          {shown.map((instance) => (
            <InstanceCard
              key={instance.id}
              instance={instance}
              texts={texts}
              created={instance.id === created}
              onOpen={(tab) => openSurface(instance.id, tab)}
            />
          ))}
        </div>
      )}
      {dialog}
    </section>
  );
}
