// Browse mode's list: the selection basket, the search filters, one page of hits as cards and the
// pager.
import { EmptyState } from '../../../ui/small';
import { InlineError } from '../../../errors/ErrorBlocks';
import { ProjectCard } from '../../../catalog/ProjectCard';
import type { ContentTexts } from '../../../texts/content';
import { discoverTexts } from '../../../texts/discover';
import { useLanguage, useTexts } from '../../../texts/language';
import { lookupFor } from '../../../texts/texts';
import { KindIcon } from '../../../ui/icons';
import {
  basketEntry,
  basketKey,
  hitCompatibility,
  hitInstalled,
  hitSelectable,
  kBasketLimit,
  kPageSize,
  pageRange,
  selectPage,
  toggleInBasket,
  type BasketEntry,
  type Hit,
  type InstanceFacts,
  type Item,
  type Kind,
} from './content_logic';

interface Locks {
  interactionLocked: boolean;
  changeLocked: boolean;
}

function BasketBar(props: Locks & {
  texts: ContentTexts;
  basket: BasketEntry[];
  setBasket: (basket: BasketEntry[]) => void;
  pageEntries: BasketEntry[];
  resolving: boolean;
  onInstallBasket: () => void;
}) {
  const { texts, basket } = props;
  const keys = new Set(basket.map(basketKey));
  const pageChecked = props.pageEntries.length > 0 && props.pageEntries.every((e) => keys.has(basketKey(e)));
  return (
    <div class="content-basket" role="group" aria-label={texts.basket}>
      <label>
        <input
          type="checkbox"
          checked={pageChecked}
          disabled={props.changeLocked || props.pageEntries.length === 0}
          onChange={(e) => props.setBasket(selectPage(basket, props.pageEntries, (e.currentTarget as HTMLInputElement).checked))}
        />
        {texts.selectPage}
      </label>
      <span class="content-basket-count">
        {basket.length} {texts.selected}
      </span>
      <button type="button" class="primary-button content-install-selected" disabled={props.changeLocked || basket.length === 0} onClick={props.onInstallBasket}>
        {props.resolving ? texts.resolving : texts.installSelected}
      </button>
      {basket.length > 0 && (
        <>
          <button type="button" class="quiet-button content-clear-basket" disabled={props.interactionLocked} onClick={() => props.setBasket([])}>
            {texts.clearSelection}
          </button>
          <div class="content-picked-list">
            {basket.map((entry) => (
              <button
                key={basketKey(entry)}
                type="button"
                class="content-picked"
                aria-label={texts.unselect + entry.title}
                disabled={props.interactionLocked}
                onClick={() => props.setBasket(basket.filter((e) => basketKey(e) !== basketKey(entry)))}
              >
                {entry.title}
                <span aria-hidden="true">×</span>
              </button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}

function SearchFilters(props: { texts: ContentTexts; strict: boolean; setStrict: (on: boolean) => void; beta: boolean; setBeta: (on: boolean) => void; interactionLocked: boolean }) {
  const { texts } = props;
  return (
    <div class="content-filter">
      <label>
        <input type="checkbox" checked={props.strict} onChange={(e) => props.setStrict((e.currentTarget as HTMLInputElement).checked)} />
        {texts.strict}
      </label>
      <label>
        <input
          type="checkbox"
          checked={props.beta}
          disabled={props.interactionLocked}
          onChange={(e) => props.setBeta((e.currentTarget as HTMLInputElement).checked)}
        />
        {texts.beta}
      </label>
    </div>
  );
}

function Pager(props: { texts: ContentTexts; offset: number; setOffset: (offset: number) => void; shown: number; total: number; loading: boolean }) {
  const { texts, offset, total, loading } = props;
  return (
    <div class="content-pagination">
      <button type="button" class="quiet-button" disabled={offset === 0 || loading} onClick={() => props.setOffset(Math.max(0, offset - kPageSize))}>
        {texts.previous}
      </button>
      <span class="content-range">{pageRange(offset, props.shown, total)}</span>
      <button type="button" class="quiet-button" disabled={offset + kPageSize >= total || loading} onClick={() => props.setOffset(offset + kPageSize)}>
        {texts.next}
      </button>
    </div>
  );
}

export type BrowseResultsProps = Locks & {
  texts: ContentTexts;
  instance: InstanceFacts;
  provider: string;
  kind: Kind;
  world: string;
  strict: boolean;
  setStrict: (on: boolean) => void;
  beta: boolean;
  setBeta: (on: boolean) => void;
  items: readonly Item[];
  basket: BasketEntry[];
  setBasket: (basket: BasketEntry[]) => void;
  resolving: boolean;
  onInstallBasket: () => void;
  hits: Hit[];
  total: number;
  loading: boolean;
  error: unknown;
  onRetry: () => void;
  offset: number;
  setOffset: (offset: number) => void;
  onOpen: (hit: Hit) => void;
};

export function BrowseResults(props: BrowseResultsProps) {
  const { texts, provider, kind, world, beta, items, basket, hits } = props;
  const selectableContext = { changeLocked: props.changeLocked, items, provider, kind, world, instance: props.instance };
  const entryOf = (hit: Hit) => basketEntry(hit, provider, kind, world, beta);
  const keys = new Set(basket.map(basketKey));
  const pageEntries = hits.filter((hit) => hitSelectable(hit, selectableContext)).map(entryOf);
  const cardTexts = useTexts(discoverTexts);
  const t = lookupFor(useLanguage());

  return (
    <div class="content-view content-browse-view">
      <BasketBar
        texts={texts}
        basket={basket}
        setBasket={props.setBasket}
        pageEntries={pageEntries}
        resolving={props.resolving}
        onInstallBasket={props.onInstallBasket}
        interactionLocked={props.interactionLocked}
        changeLocked={props.changeLocked}
      />
      <SearchFilters
        texts={texts}
        strict={props.strict}
        setStrict={props.setStrict}
        beta={beta}
        setBeta={props.setBeta}
        interactionLocked={props.interactionLocked}
      />
      {props.loading ? (
        <p class="content-loading" role="status">
          {texts.loading}
        </p>
      ) : props.error ? (
        <div class="content-notice content-search-error" role="alert">
          <InlineError error={props.error} />
          <button type="button" class="quiet-button" onClick={props.onRetry}>
            {texts.retry}
          </button>
        </div>
      ) : hits.length > 0 ? (
        <div class="content-project-grid">
          {hits.map((hit) => {
            const entry = entryOf(hit);
            const inBasket = keys.has(basketKey(entry));
            const canSelect = hitSelectable(hit, selectableContext);
            const compatibility = hitCompatibility(hit, provider, kind, props.instance);
            // Both the card's open and its install action lead to the project's details.
            return (
              <ProjectCard
                key={hit.project_id}
                project={{ ...hit, provider }}
                type={kind}
                installed={hitInstalled(hit, items, provider, kind, world)}
                onOpen={() => props.onOpen(hit)}
                onInstall={() => props.onOpen(hit)}
                disabled={!canSelect}
                locked={props.interactionLocked}
                compatibility={{ text: texts[compatibility], incompatible: compatibility === 'incompatible' }}
                selection={{
                  checked: inBasket,
                  label: texts.select + hit.title,
                  disabled: !canSelect || (basket.length >= kBasketLimit && !inBasket),
                  onToggle: () => props.setBasket(toggleInBasket(basket, entry)),
                }}
                fallbackIcon={<KindIcon kind={kind} size={22} />}
                texts={cardTexts}
                t={t}
              />
            );
          })}
        </div>
      ) : (
        <EmptyState className="content-no-results" title={texts.noResults} />
      )}
      <Pager texts={texts} offset={props.offset} setOffset={props.setOffset} shown={hits.length} total={props.total} loading={props.loading} />
    </div>
  );
}
