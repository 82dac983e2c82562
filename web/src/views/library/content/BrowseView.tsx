// Browse mode of the content manager: the provider's projects of one kind for this instance, their
// details and versions, and the selection basket that installs several at once.
import { useEffect, useRef } from 'preact/hooks';

import type { BackendValue } from '../../../bridge/BackendProvider';
import { BrowseDetails } from './BrowseDetails';
import { BrowseResults, type BrowseResultsProps } from './BrowseResults';
import { useBrowseDetails, useBrowseSearch } from './browse_state';
import type { ContentInstance, InstallRequest } from './content_logic';

export interface BrowseHandle {
  closeDetails: () => void;
}

// What the content manager hands down; the results' own state comes from the hooks below.
type BrowseViewProps = Omit<BrowseResultsProps, 'instance' | 'hits' | 'total' | 'loading' | 'error' | 'onRetry' | 'onOpen'> & {
  handle: { current: BrowseHandle | null };
  instance: ContentInstance;
  query: string;
  sort: string;
  cancellableRequest: BackendValue['cancellableRequest'];
  onDetails: (details: { title: string } | null) => void;
  setBusy: (busy: boolean) => void;
  onInstallOne: (request: InstallRequest) => void;
};

export function BrowseView(props: BrowseViewProps) {
  const { instance, provider, kind, query, offset, sort, strict, beta } = props;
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
        {...props}
        details={details.details}
        versions={details.versions}
        chosen={details.chosen}
        setChosen={details.setChosen}
        onBack={details.close}
      />
    );

  return (
    <BrowseResults
      {...props}
      instance={{ minecraft: instance.minecraft, loader: instance.loader }}
      hits={search.hits}
      total={search.total}
      loading={search.loading || details.loading}
      error={search.error}
      onRetry={search.retry}
      onOpen={details.open}
    />
  );
}
