// Browse mode of the content manager: the provider's projects of one kind for this instance, their
// details and versions, and the selection basket that installs several at once.
import { useEffect, useRef } from 'preact/hooks';

import type { BackendValue } from '../bridge/BackendProvider';
import type { ContentTexts } from '../texts/content';
import { BrowseDetails } from './BrowseDetails';
import { BrowseResults } from './BrowseResults';
import { useBrowseDetails, useBrowseSearch } from './browse_state';
import type { ContentInstance } from './ContentManager';
import type { BasketEntry, InstallRequest, Item, Kind } from './content_logic';

export interface BrowseHandle {
  closeDetails: () => void;
}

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
  const { texts, instance, provider, kind, query, offset, sort, strict, beta } = props;
  const scope = { request: props.cancellableRequest, instance, provider, kind, beta };
  const reportFailure = useRef<(error: unknown) => void>(() => {});
  const details = useBrowseDetails(scope, { onDetails: props.onDetails, setBusy: props.setBusy, onFailure: (error) => reportFailure.current(error) });
  const search = useBrowseSearch(scope, { query, sort, offset, strict }, details.details !== null);
  // A details request that fails is shown where the search results would be.
  reportFailure.current = search.fail;
  props.handle.current = { closeDetails: details.close };

  // Leaving (a kind or provider change remounts this view) abandons what is pending.
  useEffect(
    () => () => {
      props.onDetails(null);
      props.setBusy(false);
      props.handle.current = null;
    },
    [],
  );

  if (details.details)
    return (
      <BrowseDetails
        key={details.details.id}
        texts={texts}
        details={details.details}
        versions={details.versions}
        chosen={details.chosen}
        setChosen={details.setChosen}
        instance={instance}
        provider={provider}
        kind={kind}
        world={props.world}
        beta={beta}
        items={props.items}
        changeLocked={props.changeLocked}
        onBack={details.close}
        onInstallOne={props.onInstallOne}
      />
    );

  return (
    <BrowseResults
      texts={texts}
      instance={{ minecraft: instance.minecraft, loader: instance.loader }}
      provider={provider}
      kind={kind}
      world={props.world}
      strict={strict}
      setStrict={props.setStrict}
      beta={beta}
      setBeta={props.setBeta}
      items={props.items}
      basket={props.basket}
      setBasket={props.setBasket}
      resolving={props.resolving}
      onInstallBasket={props.onInstallBasket}
      interactionLocked={props.interactionLocked}
      changeLocked={props.changeLocked}
      hits={search.hits}
      total={search.total}
      loading={search.loading || details.loading}
      error={search.error}
      onRetry={search.retry}
      offset={offset}
      setOffset={props.setOffset}
      onOpen={details.open}
    />
  );
}
