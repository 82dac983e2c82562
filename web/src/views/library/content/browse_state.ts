// Browse mode's state: the instance's search on the chosen provider, and the project whose details
// are open with the versions that suit the instance.
import { useEffect, useRef, useState } from 'preact/hooks';

import type { Request } from '../../../bridge/commands/call';
import { useCatalogSearch, useLatestLoad } from '../../../catalog/catalog_hooks';
import { instanceSource, loadProject, type InstanceQuery } from '../../../catalog/source';
import type { ContentInstance, Hit, Kind } from './content_logic';

export interface Details {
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

export interface Version {
  id: string;
  name: string;
  version_type: string;
  changelog?: string | null;
}

const kSearchDelayMs = 250;

export interface BrowseScope {
  request: Request;
  instance: ContentInstance;
  provider: string;
  kind: Kind;
  beta: boolean;
}

export const browseSource = ({ request, instance, provider, kind, beta }: BrowseScope) =>
  instanceSource<Hit, Details, Version>(request, { instanceId: instance.id, provider, kind, beta });

// The open project: opening one abandons the request before it; a failure goes to `onFailure`.
// A change of the beta choice closes it, since its versions were chosen under the old one.
export function useBrowseDetails(
  scope: BrowseScope,
  events: { onDetails: (details: { title: string } | null) => void; setBusy: (busy: boolean) => void; onFailure: (error: unknown) => void },
) {
  const [details, setDetails] = useState<Details | null>(null);
  const [versions, setVersions] = useState<Version[]>([]);
  const [chosen, setChosen] = useState('');
  const [loading, setLoading] = useState(false);
  const load = useLatestLoad();

  const close = () => {
    load.abandon();
    setDetails(null);
    setVersions([]);
    setChosen('');
    events.onDetails(null);
  };

  const open = (hit: Hit) => {
    setLoading(true);
    events.setBusy(true);
    load.start((signal) => loadProject(browseSource(scope), hit, signal), {
      done: ([project, list]) => {
        setDetails(project);
        setVersions(list);
        setChosen(list[0]?.id ?? '');
        events.onDetails({ title: project.title });
      },
      failed: events.onFailure,
      settled: () => {
        setLoading(false);
        events.setBusy(false);
      },
    });
  };

  const firstBeta = useRef(true);
  useEffect(() => {
    if (firstBeta.current) {
      firstBeta.current = false;
      return;
    }
    close();
    events.setBusy(false);
  }, [scope.beta]);

  return { details, versions, chosen, setChosen, loading, open, close };
}

// The search, a moment after the last change; none while details are open.
export function useBrowseSearch(scope: BrowseScope, query: InstanceQuery, detailsOpen: boolean) {
  const { instance, provider, kind } = scope;
  return useCatalogSearch<Hit>(
    detailsOpen ? null : (signal) => browseSource(scope).search(query, signal),
    [detailsOpen, instance.id, instance.minecraft, instance.loader, kind, query.query, query.sort, query.offset, query.strict, provider],
    { delayMs: kSearchDelayMs, keepTotal: true },
  );
}
