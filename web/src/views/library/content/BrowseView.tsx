// Browse mode of the content manager: the provider's projects of one kind for this instance, their
// details and versions, and the selection basket that installs several at once.
import { useEffect, useRef, useState } from 'preact/hooks';

import type { BackendValue } from '../../../bridge/BackendProvider';
import { GlassSelect } from '../../../ui/GlassSelect';
import { EmptyState } from '../../../ui/small';
import { InlineError } from '../../../errors/ErrorBlocks';
import { RemoteImage } from '../../../rich/RemoteImage';
import { RichText } from '../../../rich/RichText';
import type { ContentTexts } from '../../../texts/content';
import { useLanguage } from '../../../texts/language';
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
  versionInstalled,
  versionTypeLabel,
  type BasketEntry,
  type ContentInstance,
  type Hit,
  type InstallRequest,
  type Item,
  type Kind,
} from './content_logic';
import { contentProject, contentSearch, contentVersions } from '../../../bridge/commands/content';

export interface BrowseHandle {
  closeDetails: () => void;
}

interface Details {
  id: string;
  title: string;
  icon_url?: string | null;
  pellix_authors?: string[];
  description?: string;
  downloads?: number;
  body?: string;
  body_format?: string;
  gallery?: { url: string }[];
}

interface Version {
  id: string;
  name: string;
  version_type: string;
  changelog?: string | null;
}

const kSearchDelayMs = 250;

export function BrowseView(props: {
  handle: { current: BrowseHandle | null };
  texts: ContentTexts;
  instance: ContentInstance;
  provider: string;
  kind: Kind;
  query: string;
  offset: number;
  setOffset: (offset: number) => void;
  world: string;
  sort: string;
  strict: boolean;
  setStrict: (on: boolean) => void;
  beta: boolean;
  setBeta: (on: boolean) => void;
  items: readonly Item[];
  basket: BasketEntry[];
  setBasket: (basket: BasketEntry[]) => void;
  resolving: boolean;
  interactionLocked: boolean;
  changeLocked: boolean;
  cancellableRequest: BackendValue['cancellableRequest'];
  onDetails: (details: { title: string } | null) => void;
  setBusy: (busy: boolean) => void;
  onInstallOne: (request: InstallRequest) => void;
  onInstallBasket: () => void;
}) {
  const { texts, instance, provider, kind, query, offset, setOffset, world, sort, strict, beta, items, basket } = props;
  const language = useLanguage();
  const [hits, setHits] = useState<Hit[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const [details, setDetails] = useState<Details | null>(null);
  const [versions, setVersions] = useState<Version[]>([]);
  const [chosen, setChosen] = useState('');
  const [searchRound, setSearchRound] = useState(0);
  const generation = useRef(0);
  const detailsRequest = useRef<AbortController | null>(null);

  const abandonDetails = () => {
    detailsRequest.current?.abort();
    detailsRequest.current = null;
  };
  const closeDetails = () => {
    generation.current += 1;
    abandonDetails();
    setDetails(null);
    setVersions([]);
    setChosen('');
    props.onDetails(null);
  };
  props.handle.current = { closeDetails };

  // Leaving (a kind or provider change remounts this view) abandons what is pending.
  useEffect(
    () => () => {
      generation.current += 1;
      abandonDetails();
      props.onDetails(null);
      props.setBusy(false);
      props.handle.current = null;
    },
    [],
  );

  // A beta change makes the versions shown stale.
  const firstBeta = useRef(true);
  useEffect(() => {
    if (firstBeta.current) {
      firstBeta.current = false;
      return;
    }
    closeDetails();
    props.setBusy(false);
  }, [beta]);

  // The search, 250 ms after the last change; a later change abandons it at the backend.
  useEffect(() => {
    if (details) {
      setLoading(false);
      setHits([]);
      setTotal(0);
      setError(null);
      return;
    }
    setLoading(true);
    setError(null);
    setHits([]);
    const controller = new AbortController();
    let sent = false;
    const timer = setTimeout(() => {
      sent = true;
      contentSearch<{ hits?: Hit[]; total_hits?: number }>(
        props.cancellableRequest,
        { id: instance.id, kind, query, sort, offset, strict, provider },
        controller.signal,
      )
        .then((reply) => {
          if (controller.signal.aborted) return;
          setHits(Array.isArray(reply?.hits) ? reply.hits : []);
          setTotal(typeof reply?.total_hits === 'number' ? reply.total_hits : 0);
          setLoading(false);
        })
        .catch((failure) => {
          if (controller.signal.aborted) return;
          setError(failure);
          setLoading(false);
        });
    }, kSearchDelayMs);
    return () => {
      clearTimeout(timer);
      if (sent) controller.abort();
    };
  }, [details === null, instance.id, instance.minecraft, instance.loader, kind, query, sort, offset, strict, provider, searchRound]);

  const facts = { minecraft: instance.minecraft, loader: instance.loader };
  const selectableContext = { changeLocked: props.changeLocked, items, provider, kind, world, instance: facts };
  const selectable = hits.filter((hit) => hitSelectable(hit, selectableContext));
  const entryOf = (hit: Hit) => basketEntry(hit, provider, kind, world, beta);
  const keys = new Set(basket.map(basketKey));
  const pageEntries = selectable.map(entryOf);
  const pageChecked = pageEntries.length > 0 && pageEntries.every((e) => keys.has(basketKey(e)));

  const openDetails = (hit: Hit) => {
    abandonDetails();
    generation.current += 1;
    const mine = generation.current;
    const controller = new AbortController();
    detailsRequest.current = controller;
    setLoading(true);
    props.setBusy(true);
    Promise.all([
      contentProject<Details>(props.cancellableRequest, { project: hit.project_id, provider }, controller.signal),
      contentVersions<Version[]>(props.cancellableRequest, { id: instance.id, project: hit.project_id, kind, beta, provider }, controller.signal),
    ])
      .then(([project, found]) => {
        if (controller.signal.aborted || generation.current !== mine) return;
        const list = Array.isArray(found) ? found : [];
        setDetails(project);
        setVersions(list);
        setChosen(list[0]?.id ?? '');
        props.onDetails({ title: project.title });
      })
      .catch((failure) => {
        if (controller.signal.aborted || generation.current !== mine) return;
        setError(failure);
      })
      .finally(() => {
        if (generation.current !== mine) return;
        if (detailsRequest.current === controller) detailsRequest.current = null;
        setLoading(false);
        props.setBusy(false);
      });
  };

  if (details) {
    const version = versions.find((v) => v.id === chosen);
    const installedVersion = chosen !== '' && versionInstalled(chosen, items, provider, kind, world);
    const addDisabled = props.changeLocked || !chosen || (kind === 'datapack' && !world) || installedVersion;
    return (
      <div class="content-view content-detail" key={details.id}>
        <button type="button" class="quiet-button content-back" onClick={closeDetails}>
          {texts.back}
        </button>
        <div class="content-project-heading">
          <span class="content-project-icon" aria-hidden="true">
            {details.icon_url ? <RemoteImage src={details.icon_url} alt="" /> : <KindIcon kind={kind} size={26} />}
          </span>
          <div>
            <h4>{details.title}</h4>
            {details.pellix_authors && details.pellix_authors.length > 0 && <small>{details.pellix_authors.join(', ')}</small>}
            {details.description && <p>{details.description}</p>}
            {typeof details.downloads === 'number' && (
              <small>
                {details.downloads.toLocaleString(language)} {texts.downloads}
              </small>
            )}
          </div>
        </div>
        <div class="content-chips">
          <span class="chip">Minecraft {instance.minecraft}</span>
          <span class="chip">{instance.loader}</span>
          <span class={`chip ${versions.length > 0 ? 'compatible' : 'incompatible'}`}>{versions.length > 0 ? texts.compatible : texts.incompatible}</span>
        </div>
        {versions.length === 0 && (
          <InlineError
            error={{
              code: 'content_incompatible',
              message: 'No compatible release',
              context: {
                reason: 'no_release',
                name: details.title,
                required: beta ? 'any' : 'stable',
                actual: `Minecraft ${instance.minecraft} / ${instance.loader}`,
              },
            }}
          />
        )}
        <div class="content-detail-install">
          <GlassSelect
            ariaLabel={texts.versions}
            value={chosen}
            disabled={props.changeLocked || versions.length === 0}
            onChange={(e) => setChosen((e.target as HTMLSelectElement).value)}
          >
            {versions.map((v) => (
              <option key={v.id} value={v.id}>
                {v.name} · {versionTypeLabel(v.version_type, texts)}
              </option>
            ))}
          </GlassSelect>
          <button
            type="button"
            class="primary-button content-detail-add"
            disabled={addDisabled}
            onClick={() =>
              props.onInstallOne({ provider, project: details.id, version: chosen, kind, world: kind === 'datapack' && world ? world : null, beta })
            }
          >
            {installedVersion ? texts.installed : texts.add}
          </button>
        </div>
        {details.body && (
          <div class="content-body">
            <RichText source={details.body} format={details.body_format === 'html' ? 'html' : 'markdown'} />
          </div>
        )}
        {details.gallery && details.gallery.length > 0 && (
          <div class="content-gallery">
            {details.gallery.slice(0, 4).map((image) => (
              <RemoteImage key={image.url} src={image.url} alt="" />
            ))}
          </div>
        )}
        {version?.changelog && (
          <details class="content-changelog">
            <summary>{texts.changelog}</summary>
            <RichText source={version.changelog} />
          </details>
        )}
      </div>
    );
  }

  return (
    <div class="content-view content-browse-view">
      <div class="content-basket" role="group" aria-label={texts.basket}>
        <label>
          <input
            type="checkbox"
            checked={pageChecked}
            disabled={props.changeLocked || selectable.length === 0}
            onChange={(e) => props.setBasket(selectPage(basket, pageEntries, (e.currentTarget as HTMLInputElement).checked))}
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
      <div class="content-filter">
        <label>
          <input type="checkbox" checked={strict} onChange={(e) => props.setStrict((e.currentTarget as HTMLInputElement).checked)} />
          {texts.strict}
        </label>
        <label>
          <input
            type="checkbox"
            checked={beta}
            disabled={props.interactionLocked}
            onChange={(e) => props.setBeta((e.currentTarget as HTMLInputElement).checked)}
          />
          {texts.beta}
        </label>
      </div>
      {loading ? (
        <p class="content-loading" role="status">
          {texts.loading}
        </p>
      ) : error ? (
        <div class="content-notice content-search-error" role="alert">
          <InlineError error={error} />
          <button type="button" class="quiet-button" onClick={() => setSearchRound((n) => n + 1)}>
            {texts.retry}
          </button>
        </div>
      ) : hits.length > 0 ? (
        <div class="content-project-grid">
          {hits.map((hit) => {
            const entry = entryOf(hit);
            const inBasket = keys.has(basketKey(entry));
            const canSelect = hitSelectable(hit, selectableContext);
            const label = hitCompatibility(hit, provider, kind, facts);
            return (
              <HitCard
                key={hit.project_id}
                hit={hit}
                provider={provider}
                kind={kind}
                texts={texts}
                compatibility={texts[label]}
                installed={hitInstalled(hit, items, provider, kind, world)}
                selected={inBasket}
                selectDisabled={!canSelect || (basket.length >= kBasketLimit && !inBasket)}
                openDisabled={props.interactionLocked}
                installDisabled={!canSelect || props.interactionLocked}
                onSelect={() => props.setBasket(toggleInBasket(basket, entry))}
                onOpen={() => openDetails(hit)}
              />
            );
          })}
        </div>
      ) : (
        <EmptyState className="content-no-results" title={texts.noResults} />
      )}
      <div class="content-pagination">
        <button type="button" class="quiet-button" disabled={offset === 0 || loading} onClick={() => setOffset(Math.max(0, offset - kPageSize))}>
          {texts.previous}
        </button>
        <span class="content-range">{pageRange(offset, hits.length, total)}</span>
        <button type="button" class="quiet-button" disabled={offset + kPageSize >= total || loading} onClick={() => setOffset(offset + kPageSize)}>
          {texts.next}
        </button>
      </div>
    </div>
  );
}

// A compact card of one search hit, with its selection box for the basket.
function HitCard(props: {
  hit: Hit;
  provider: string;
  kind: Kind;
  texts: ContentTexts;
  compatibility: string;
  installed: boolean;
  selected: boolean;
  selectDisabled: boolean;
  openDisabled: boolean;
  installDisabled: boolean;
  onSelect: () => void;
  onOpen: () => void;
}) {
  const { hit, texts } = props;
  const icon = typeof hit.icon_url === 'string' ? hit.icon_url : null;
  const description = typeof hit.description === 'string' ? hit.description : '';
  return (
    <article
      class={`project-card compact-project-card${props.selected ? ' project-selected' : ''}`}
      data-project-id={`${props.provider}:${hit.project_id}`}
    >
      <label class="content-card-select">
        <input type="checkbox" aria-label={texts.select + hit.title} checked={props.selected} disabled={props.selectDisabled} onChange={props.onSelect} />
      </label>
      <button type="button" class="content-card-open" disabled={props.openDisabled} onClick={props.onOpen}>
        <span class="content-card-icon" aria-hidden="true">
          {icon ? <RemoteImage src={icon} alt="" /> : <KindIcon kind={props.kind} size={22} />}
        </span>
        <span class="content-card-text">
          <strong>{hit.title}</strong>
          {description && <small>{description}</small>}
        </span>
      </button>
      <div class="content-card-foot">
        <span class="chip">{props.compatibility}</span>
        <button type="button" class="quiet-button content-card-add" disabled={props.installed || props.installDisabled} onClick={props.onOpen}>
          {props.installed ? texts.installed : texts.add}
        </button>
      </div>
    </article>
  );
}
