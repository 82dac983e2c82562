// An instance's icon: its own picture (a local file through the asset protocol), and when it has
// none or the picture cannot be shown, the icon of the provider project it came from, looked up
// through the shared project-icon cache while that provider is available. `placeholder` stands in
// when neither shows.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { providerRegistry } from '../bridge/providers';
import { fetchProject, type CatalogDeps } from './client';
import { projectIcons, type FetchIcon } from '../rich/project_icons';
import { RemoteImage } from '../rich/RemoteImage';
import { isAssetAddress } from '../rich/links';
import { assetUrl, isDesktop } from '../bridge/shell';

export interface IconedInstance {
  icon?: string | null;
  provider?: string | null;
  project_id?: string | null;
}

// A local file path becomes an asset address; web and asset addresses stay as they are (and then
// face the image address policy like any other).
export function iconSource(icon: string | null | undefined): string | null {
  if (!icon) return null;
  if (/^(https?:|asset:|data:)/i.test(icon) || isAssetAddress(icon)) return icon;
  return assetUrl(icon);
}

const kProviders: ReadonlySet<string> = new Set(['modrinth', 'curseforge']);

function useProjectIcon(provider: string, projectId: string, wanted: boolean): string | null {
  const { cancellableRequest } = useBackend();
  const [icon, setIcon] = useState<string | null>(null);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    const deps: CatalogDeps = { desktop: isDesktop, providers: providerRegistry, cancellableRequest };
    const fetchIcon: FetchIcon = (name, id, signal) => fetchProject(deps, { project_id: id, provider: name }, signal).then((project) => project.icon_url);
    void projectIcons.lookup(provider, projectId, fetchIcon).then((found) => live && setIcon(found));
    return () => {
      live = false;
    };
  }, [wanted]);
  return icon;
}

function IconFor({ own, provider, projectId, placeholder }: { own: string | null; provider: string; projectId: string; placeholder: ComponentChildren }) {
  const [ownFailed, setOwnFailed] = useState(own === null);
  const canFallBack = projectId !== '' && kProviders.has(provider) && providerRegistry.isProviderAvailable(provider);
  const fallback = useProjectIcon(provider, projectId, ownFailed && canFallBack);
  if (!ownFailed) return <RemoteImage src={own} alt="" onUnavailable={() => setOwnFailed(true)} />;
  if (fallback !== null) return <RemoteImage src={fallback} alt="" />;
  return <>{placeholder}</>;
}

export function InstanceIcon({ instance, placeholder }: { instance: IconedInstance; placeholder: ComponentChildren }) {
  const own = iconSource(instance.icon);
  const provider = String(instance.provider ?? '');
  const projectId = String(instance.project_id ?? '');
  // Another provider, project or icon is another icon: nothing of the old one's state carries over.
  return <IconFor key={`${provider}:${projectId}:${own ?? ''}`} own={own} provider={provider} projectId={projectId} placeholder={placeholder} />;
}
