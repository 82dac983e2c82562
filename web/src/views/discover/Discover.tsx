// Discover: one provider's catalogue, page by page, with a search text, filters, a sort order and
// two card layouts. The query lives in the frame, so it survives leaving the page.
import { useState } from 'preact/hooks';

import { useAppearance } from '../../appearance';
import { useBackend } from '../../bridge/BackendProvider';
import { providerRegistry } from '../../bridge/providers';
import { useStore } from '../../ui/store';
import { GlassSelect } from '../../ui/GlassSelect';
import { GlidingCapsule } from '../../ui/GlidingCapsule';
import { EmptyState } from '../../ui/small';
import { discoverTexts, type DiscoverTexts } from '../../texts/discover';
import { localeOf, type Lookup } from '../../texts/texts';
import { useLanguage, useTexts } from '../../texts/language';
import { activeFilterCount, pageCount, queryChanges } from '../../catalog/catalog_logic';
import { useCatalogSearch } from '../../catalog/catalog_hooks';
import type { CatalogProject, ContentType, ProviderId, SortWord } from '../../catalog/client';
import { FilterPanel } from '../../catalog/FilterPanel';
import type { CatalogFlow } from '../../catalog/flow';
import { ProjectCard, type CatalogAppearance } from '../../catalog/ProjectCard';
import { discoverSource } from '../../catalog/source';
import '../../catalog/catalog.css';
import { SearchField } from '../../ui/SearchField';

const kTypes: readonly ContentType[] = ['modpack', 'mod', 'resourcepack', 'datapack', 'shader'];
const kSorts: readonly SortWord[] = ['downloads', 'relevance', 'updated', 'newest', 'follows'];
const kTagLimits = [0, 3, 6, 9, 12];

const errorTextOf = (error: unknown) => {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(error);
};

const valueOf = (event: Event) => (event.currentTarget as HTMLSelectElement | HTMLInputElement).value;

function useProviderVersion(): number {
  return useStore(providerRegistry);
}

function AppearancePanel({ texts }: { texts: DiscoverTexts }) {
  const look = useAppearance();
  const value = look.value;
  const check = (key: 'catalogDescription' | 'catalogAuthor' | 'catalogStats', label: string) => (
    <label class="editor-check">
      <input type="checkbox" checked={value[key]} onChange={(e) => look.update({ [key]: (e.currentTarget as HTMLInputElement).checked })} />
      {label}
    </label>
  );
  return (
    <div class="catalog-appearance panel" role="group" aria-label={texts.appearance}>
      <strong>{texts.appearance}</strong>
      <label class="settings-field">
        <span>{texts.layout}</span>
        <GlassSelect ariaLabel={texts.layout} value={value.catalogLayout} onChange={(e) => look.update({ catalogLayout: valueOf(e) as 'list' | 'grid' })}>
          <option value="list">{texts.list}</option>
          <option value="grid">{texts.grid}</option>
        </GlassSelect>
      </label>
      <label class="settings-field">
        <span>{texts.density}</span>
        <GlassSelect
          ariaLabel={texts.density}
          value={value.catalogDensity}
          onChange={(e) => look.update({ catalogDensity: valueOf(e) as 'comfortable' | 'compact' })}
        >
          <option value="comfortable">{texts.comfortable}</option>
          <option value="compact">{texts.compact}</option>
        </GlassSelect>
      </label>
      <label class="settings-field">
        <span>{texts.tagLimit}</span>
        <GlassSelect ariaLabel={texts.tagLimit} value={String(value.catalogTagLimit)} onChange={(e) => look.update({ catalogTagLimit: Number(valueOf(e)) })}>
          {kTagLimits.map((limit) => (
            <option key={limit} value={String(limit)}>
              {limit === 0 ? texts.all : String(limit)}
            </option>
          ))}
        </GlassSelect>
      </label>
      {check('catalogDescription', texts.description)}
      {check('catalogAuthor', texts.author)}
      {check('catalogStats', texts.statistics)}
    </div>
  );
}

export function Discover({ flow, t }: { flow: CatalogFlow; t: Lookup }) {
  const texts = useTexts(discoverTexts);
  const language = useLanguage();
  const look = useAppearance();
  // Redrawn with the snapshot, so that a new instance marks its project installed.
  useBackend();
  const providers = useProviderVersion();
  const { query, setQuery } = flow;
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [customize, setCustomize] = useState(false);
  const available = providerRegistry.isProviderAvailable(query.provider);
  const results = useCatalogSearch(
    available ? (signal) => discoverSource(flow.deps).search(query, signal) : null,
    [JSON.stringify(query), available, providers],
    { delayMs: 240 },
  );
  const errorText = results.error === null ? null : errorTextOf(results.error);

  const appearance: CatalogAppearance = look.value;
  const pages = pageCount(results.total);
  const count = activeFilterCount(query.filters);
  const sorts = kSorts.filter((sort) => sort !== 'follows' || query.provider === 'modrinth');
  const number = new Intl.NumberFormat(localeOf(language));
  const installedHere = (project: CatalogProject) => flow.installed(String(project.project_id ?? project.id ?? ''), query.provider);

  return (
    <section class="page page-discover" data-page="discover">
      <div class="discover-intro">
        <p>{texts.intro}</p>
        <label class="discover-provider">
          <span>{texts.provider}</span>
          <GlassSelect
            ariaLabel={texts.provider}
            value={query.provider}
            onChange={(e) => {
              setFiltersOpen(false);
              setQuery((q) => queryChanges.provider(q, valueOf(e) as ProviderId));
            }}
          >
            {Object.entries(providerRegistry.providers).map(([id, entry]) => (
              <option key={id} value={id}>
                {entry.name}
                {entry.status === 'available' ? '' : texts.unavailableSuffix}
              </option>
            ))}
          </GlassSelect>
        </label>
      </div>
      <div class="type-tabs" role="tablist" aria-label={texts.contentTypes}>
        {kTypes.map((type) => (
          <button
            key={type}
            type="button"
            role="tab"
            class={`choice-button type-tab${query.type === type ? ' selected' : ''}`}
            aria-selected={query.type === type}
            data-type={type}
            onClick={() => setQuery((q) => queryChanges.type(q, type))}
          >
            <span>{texts[type]}</span>
          </button>
        ))}
        <GlidingCapsule class="type-capsule" chosen={`.type-tab[data-type="${query.type}"]`} />
      </div>
      {!available ? (
        <EmptyState className="provider-unavailable" title={texts.cfUnavailable} description={texts.cfUnavailableSub} />
      ) : (
        <>
          <div class="discover-toolbar">
            <span class="discover-search">
              <SearchField label={texts.searchProjects} value={query.query} onSearch={(text) => setQuery((q) => queryChanges.text(q, text))} />
              {query.query !== '' && (
                <button type="button" class="quiet-button search-reset" onClick={() => setQuery((q) => queryChanges.text(q, ''))}>
                  {texts.reset}
                </button>
              )}
            </span>
            <span class="filters-anchor">
              <button type="button" class="quiet-button filters-button" aria-expanded={filtersOpen} onClick={() => setFiltersOpen(!filtersOpen)}>
                {texts.filters}
                {count > 0 && <span class="filter-count">{count}</span>}
              </button>
              {filtersOpen && (
                <FilterPanel
                  query={query}
                  deps={flow.deps}
                  texts={texts}
                  onChange={(filters) => setQuery((q) => queryChanges.filters(q, filters))}
                  onClose={() => setFiltersOpen(false)}
                />
              )}
            </span>
            <GlassSelect ariaLabel={texts.sort} value={query.sort} onChange={(e) => setQuery((q) => queryChanges.sort(q, valueOf(e) as SortWord))}>
              {sorts.map((sort) => (
                <option key={sort} value={sort}>
                  {texts[sort]}
                </option>
              ))}
            </GlassSelect>
          </div>
          <div class="discover-results-line">
            <span class="results-count" role="status">
              {results.loading ? texts.loading : `${texts.results} ${number.format(results.total)}`}
            </span>
            <span class="catalog-view-buttons">
              <button type="button" class="quiet-button" aria-pressed={appearance.catalogLayout === 'list'} onClick={() => look.update({ catalogLayout: 'list' })}>
                {texts.catalogList}
              </button>
              <button type="button" class="quiet-button" aria-pressed={appearance.catalogLayout === 'grid'} onClick={() => look.update({ catalogLayout: 'grid' })}>
                {texts.catalogGrid}
              </button>
              <button type="button" class="quiet-button" aria-expanded={customize} onClick={() => setCustomize(!customize)}>
                {texts.customize}
              </button>
            </span>
          </div>
          {customize && <AppearancePanel texts={texts} />}
          {results.loading ? (
            <div class="project-grid catalog-project-grid" data-layout={appearance.catalogLayout} data-density={appearance.catalogDensity} aria-busy="true">
              {Array.from({ length: 6 }, (_, i) => (
                <div key={i} class="project-card skeleton-card surface-card" aria-hidden="true" />
              ))}
            </div>
          ) : errorText !== null ? (
            <div class="catalog-error panel" role="alert">
              <p>{t('networkError')}</p>
              <button type="button" class="primary-button" onClick={results.retry}>
                {texts.retry}
              </button>
              <details class="disclosure">
                <summary>{texts.details}</summary>
                <p class="selectable">{errorText}</p>
              </details>
            </div>
          ) : results.hits.length === 0 ? (
            <EmptyState title={texts.noProjects} description={texts.noProjectsSub} />
          ) : (
            <div class="project-grid catalog-project-grid" data-layout={appearance.catalogLayout} data-density={appearance.catalogDensity}>
              {results.hits.map((project) => (
                <ProjectCard
                  key={String(project.project_id ?? project.id)}
                  project={{ ...project, provider: query.provider }}
                  type={query.type}
                  installed={installedHere(project)}
                  onOpen={flow.openProject}
                  onInstall={flow.install}
                  appearance={appearance}
                  texts={texts}
                  t={t}
                />
              ))}
            </div>
          )}
          <nav class="pagination" aria-label={texts.page}>
            <button type="button" class="quiet-button" disabled={query.page <= 1 || results.loading} onClick={() => setQuery((q) => queryChanges.page(q, q.page - 1))}>
              {texts.previous}
            </button>
            <span class="page-line">
              {texts.page} {query.page} / {pages}
            </span>
            <button type="button" class="quiet-button" disabled={query.page >= pages || results.loading} onClick={() => setQuery((q) => queryChanges.page(q, q.page + 1))}>
              {texts.next}
            </button>
          </nav>
        </>
      )}
    </section>
  );
}
