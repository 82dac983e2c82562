// The filter panel beside the Filters button: game version, loader, categories (a select for
// CurseForge, a searchable tag list for Modrinth) and the side a project runs on.
import { useEffect, useState } from 'preact/hooks';

import { useAnchoredPopover } from '../dialogs/popover';
import { GlassSelect } from '../ui/GlassSelect';
import { categoryKeys, loaderLabels } from '../texts/catalog';
import type { DiscoverTexts } from '../texts/discover';
import { tagLabel } from '../texts/texts';
import { useLanguage } from '../texts/language';
import {
  chosenCategories,
  emptyFilters,
  isAbort,
  kFallbackVersions,
  kModpackFallbackCategories,
  loadFilterSources,
  type CatalogDeps,
  type CatalogFilters,
  type CatalogQuery,
  type Environment,
} from './client';
import { SearchField } from '../ui/SearchField';

const kLoaders = ['fabric', 'forge', 'neoforge', 'quilt'];
const loaderNames = Object.keys(loaderLabels);

function fallbackCategories(type: string): { id: string; name: string }[] {
  const ids = type === 'modpack' ? kModpackFallbackCategories : Object.keys(categoryKeys).filter((id) => !loaderNames.includes(id));
  return ids.map((id) => ({ id, name: id }));
}

interface Sources {
  categories: { id: string; name: string }[];
  versions: string[];
  failed: boolean;
}

export function FilterPanel(props: {
  query: CatalogQuery;
  deps: CatalogDeps;
  texts: DiscoverTexts;
  onChange: (filters: CatalogFilters) => void;
  onClose: () => void;
}) {
  const { query, texts, onChange } = props;
  const language = useLanguage();
  const ref = useAnchoredPopover<HTMLDivElement>(420);
  const curseforge = query.provider === 'curseforge';
  const [sources, setSources] = useState<Sources>(() => ({
    categories: curseforge ? [] : fallbackCategories(query.type),
    versions: curseforge ? [] : kFallbackVersions,
    failed: false,
  }));
  const [retry, setRetry] = useState(0);
  const [search, setSearch] = useState('');

  useEffect(() => {
    const controller = new AbortController();
    loadFilterSources(props.deps, query.provider, query.type, loaderNames, controller.signal)
      .then((loaded) => {
        if (controller.signal.aborted) return;
        setSources({
          categories: loaded.categories ?? (curseforge ? [] : fallbackCategories(query.type)),
          versions: loaded.versions ?? (curseforge ? [] : kFallbackVersions),
          failed: loaded.failed,
        });
      })
      .catch((error) => {
        if (!controller.signal.aborted && !isAbort(error)) setSources((s) => ({ ...s, failed: true }));
      });
    return () => controller.abort();
  }, [query.provider, query.type, retry]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || document.querySelector('dialog[open]')) return;
      event.preventDefault();
      props.onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  const filters = query.filters;
  const set = (patch: Partial<CatalogFilters>) => onChange({ ...filters, ...patch });
  const versions = filters.game && !sources.versions.includes(filters.game) ? [filters.game, ...sources.versions] : sources.versions;
  const labelled = sources.categories
    .map((c) => ({ id: c.id, label: curseforge ? c.name : tagLabel(c.id, language) }))
    .sort((a, b) => a.label.localeCompare(b.label, language));
  const chosen = chosenCategories(filters);
  const needle = search.trim().toLowerCase();
  const matching = labelled.filter((c) => needle === '' || c.label.toLowerCase().includes(needle) || c.id.toLowerCase().includes(needle));
  const showLoader = !['resourcepack', 'shader', 'datapack'].includes(query.type);
  const showEnvironment = !curseforge && (query.type === 'mod' || query.type === 'modpack');
  const toggle = (id: string, on: boolean) =>
    set({ category: '', categories: on ? [...chosen.filter((c) => c !== id), id] : chosen.filter((c) => c !== id) });

  return (
    <div ref={ref} class="filter-panel panel" role="dialog" aria-label={texts.filters}>
      <div class="filter-head">
        <strong>{texts.filters}</strong>
        <button type="button" class="quiet-button" onClick={() => onChange(emptyFilters())}>
          {texts.reset}
        </button>
      </div>
      {sources.failed && (
        <p class="filter-failed" role="status">
          {texts.filtersFailed}{' '}
          <button type="button" class="link-button" onClick={() => setRetry((n) => n + 1)}>
            {texts.retry}
          </button>
        </p>
      )}
      <label class="settings-field">
        <span>{texts.minecraftVersion}</span>
        <GlassSelect ariaLabel={texts.minecraftVersion} value={filters.game} onChange={(e) => set({ game: (e.currentTarget as HTMLSelectElement).value })}>
          <option value="">{texts.any}</option>
          {versions.map((v) => (
            <option key={v} value={v}>
              {v}
            </option>
          ))}
        </GlassSelect>
      </label>
      {showLoader && (
        <label class="settings-field">
          <span>{texts.loader}</span>
          <GlassSelect ariaLabel={texts.loader} value={filters.loader} onChange={(e) => set({ loader: (e.currentTarget as HTMLSelectElement).value })}>
            <option value="">{texts.any}</option>
            {kLoaders.map((id) => (
              <option key={id} value={id}>
                {loaderLabels[id]}
              </option>
            ))}
          </GlassSelect>
        </label>
      )}
      {curseforge ? (
        <label class="settings-field">
          <span>{texts.category}</span>
          <GlassSelect ariaLabel={texts.category} value={filters.category} onChange={(e) => set({ category: (e.currentTarget as HTMLSelectElement).value })}>
            <option value="">{texts.any}</option>
            {labelled.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </GlassSelect>
        </label>
      ) : (
        <fieldset class="filter-tags">
          <legend>
            {texts.category}
            {chosen.length > 0 ? ` · ${chosen.length}` : ''}
          </legend>
          <SearchField label={texts.findTag} value={search} onSearch={setSearch} />
          <div class="filter-tag-list">
            {matching.length === 0 && <p class="settings-note">{texts.noTags}</p>}
            {matching.map((c) => (
              <label key={c.id} class="editor-check">
                <input type="checkbox" value={c.id} checked={chosen.includes(c.id)} onChange={(e) => toggle(c.id, (e.currentTarget as HTMLInputElement).checked)} />
                {c.label}
              </label>
            ))}
          </div>
          {chosen.length > 0 && (
            <div class="tag-row">
              {chosen.map((id) => (
                <button key={id} type="button" class="tag chosen-tag" onClick={() => toggle(id, false)}>
                  {tagLabel(id, language)} ×
                </button>
              ))}
            </div>
          )}
          <div class="filter-match" role="radiogroup" aria-label={texts.matchTags}>
            <span>{texts.matchTags}</span>
            {(['all', 'any'] as const).map((match) => (
              <button
                key={match}
                type="button"
                role="radio"
                class="choice-button"
                aria-checked={(filters.categoryMatch ?? 'all') === match}
                onClick={() => set({ categoryMatch: match })}
              >
                {match === 'all' ? texts.allSelected : texts.anySelected}
              </button>
            ))}
          </div>
        </fieldset>
      )}
      {showEnvironment && (
        <label class="settings-field">
          <span>{texts.environment}</span>
          <GlassSelect
            ariaLabel={texts.environment}
            value={filters.environment}
            onChange={(e) => set({ environment: (e.currentTarget as HTMLSelectElement).value as Environment })}
          >
            <option value="">{texts.any}</option>
            <option value="client">{texts.client}</option>
            <option value="server">{texts.serverSide}</option>
          </GlassSelect>
        </label>
      )}
    </div>
  );
}
