// The content manager's browse mode: the provider's projects for this instance, or the notice that
// the chosen provider is unavailable.
import { useBackend } from '../../../bridge/BackendProvider';
import { EmptyState } from '../../../ui/small';
import type { ContentTexts } from '../../../texts/content';
import { BrowseView } from './BrowseView';
import type { ContentInstance, Item } from './content_logic';
import { ContentIcon } from '../../../ui/icons';
import type { ContentInstall } from './useContentInstall';
import type { ContentView } from './useContentView';
import type { ContentLocks } from './useContentWork';

export function BrowseMode(props: {
  texts: ContentTexts;
  instance: ContentInstance;
  providerAvailable: boolean;
  view: ContentView;
  install: ContentInstall;
  items: readonly Item[];
  locks: ContentLocks;
  setBusy: (busy: boolean) => void;
}) {
  const { texts, view, install } = props;
  const { cancellableRequest } = useBackend();
  if (!props.providerAvailable)
    return (
      <EmptyState
        className="content-provider-unavailable"
        icon={<ContentIcon name="flame" size={28} />}
        title={texts.providerUnavailable}
        description={texts.providerUnavailableSub}
      />
    );
  return (
    <BrowseView
      key={`${view.provider}:${view.kind}`}
      handle={view.browse}
      texts={texts}
      instance={props.instance}
      provider={view.provider}
      kind={view.kind}
      query={view.query}
      offset={view.offset}
      setOffset={view.setOffset}
      world={view.world}
      sort={view.sort}
      strict={view.strict}
      setStrict={view.chooseStrict}
      beta={install.beta}
      setBeta={install.chooseBeta}
      items={props.items}
      basket={install.basket}
      setBasket={install.setBasket}
      resolving={install.resolving}
      interactionLocked={props.locks.interactionLocked}
      changeLocked={props.locks.changeLocked}
      cancellableRequest={cancellableRequest}
      onDetails={view.setDetailsOpen}
      setBusy={props.setBusy}
      onInstallOne={(request) => void install.installOne(request)}
      onInstallBasket={install.installBasket}
    />
  );
}
