// Putting one mod into an existing instance: choose the instance and a compatible release, review
// the plan the backend resolves (the mod and its required dependencies), then confirm it.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { GlassSelect } from '../ui/GlassSelect';
import { RuntimeDialog } from '../dialogs/RuntimeDialog';
import { InlineError } from '../errors/ErrorBlocks';
import type { DiscoverTexts } from '../texts/discover';
import { eligibleInstances, loaderLabel } from './catalog_logic';
import { isAbort, projectIdOf, providerOf, type CatalogProject, type CatalogVersion } from './client';
import { contentPreview, contentVersions, installContent } from '../bridge/commands/content';

interface PlanItem {
  name?: string;
  number?: string;
  project?: string;
  version?: string;
}
interface Plan {
  items?: PlanItem[];
  fingerprint?: string;
}

export function InstallModDialog({
  project,
  texts,
  onClose,
  onInstalled,
}: {
  project: CatalogProject;
  texts: DiscoverTexts;
  onClose: () => void;
  onInstalled: () => void;
}) {
  const { snapshot, tasks, run, cancellableRequest } = useBackend();
  const instances = eligibleInstances(snapshot?.instances ?? [], tasks);
  const [instanceId, setInstanceId] = useState('');
  const [releases, setReleases] = useState<CatalogVersion[]>([]);
  const [release, setRelease] = useState('');
  const [loading, setLoading] = useState(false);
  const [resolving, setResolving] = useState(false);
  const [plan, setPlan] = useState<Plan | null>(null);
  const [error, setError] = useState<unknown>(null);
  const request = useRef<AbortController | null>(null);
  const provider = providerOf(project);
  const projectId = projectIdOf(project);
  const title = String(project.title ?? projectId);
  const chosen = instances.find((instance) => instance.id === instanceId);

  useEffect(() => () => request.current?.abort(), []);

  const chooseInstance = (id: string) => {
    request.current?.abort();
    setInstanceId(id);
    setPlan(null);
    setReleases([]);
    setRelease('');
    setError(null);
    if (!id) return;
    const controller = new AbortController();
    request.current = controller;
    setLoading(true);
    contentVersions<CatalogVersion[]>(cancellableRequest, { id, project: projectId, kind: 'mod', beta: false, provider }, controller.signal)
      .then((list) => {
        if (controller.signal.aborted) return;
        const found = Array.isArray(list) ? list : [];
        setReleases(found);
        setRelease(found[0]?.id ?? '');
      })
      .catch((thrown) => {
        if (!controller.signal.aborted && !isAbort(thrown)) setError(thrown);
      })
      .finally(() => {
        if (!controller.signal.aborted) setLoading(false);
      });
  };

  const args = () => ({ id: instanceId, provider, project: projectId, version: release, kind: 'mod', world: null, beta: false });

  const review = async () => {
    setResolving(true);
    setError(null);
    try {
      setPlan(await contentPreview<Plan>(run, args(), { reportError: false }));
    } catch (thrown) {
      setError(thrown);
    } finally {
      setResolving(false);
    }
  };

  const confirm = () => {
    if (!plan || !chosen) return;
    installContent(run, { ...args(), fingerprint: plan.fingerprint ?? '' }).catch(() => {});
    onInstalled();
  };

  return (
    <RuntimeDialog title={texts.installMod} closeLabel={texts.close} onClose={() => !resolving && onClose()} preventClose={resolving} class="install-mod-dialog">
      <div class="install-mod">
        <strong class="install-mod-title">{title}</strong>
        {instances.length === 0 ? (
          <p class="settings-note">{texts.noEligible}</p>
        ) : (
          <label class="settings-field">
            <span>{texts.instance}</span>
            <GlassSelect ariaLabel={texts.instance} value={instanceId} onChange={(e) => chooseInstance((e.currentTarget as HTMLSelectElement).value)}>
              <option value="">{texts.chooseInstance}</option>
              {instances.map((instance) => (
                <option key={instance.id} value={instance.id}>
                  {`${instance.name} · Minecraft ${instance.minecraft ?? ''} · ${loaderLabel(instance.loader)}`}
                </option>
              ))}
            </GlassSelect>
          </label>
        )}
        {instanceId && (
          <label class="settings-field">
            <span>{texts.compatibleRelease}</span>
            <GlassSelect
              ariaLabel={texts.compatibleRelease}
              value={release}
              disabled={loading || releases.length === 0}
              onChange={(e) => {
                setRelease((e.currentTarget as HTMLSelectElement).value);
                setPlan(null);
              }}
            >
              <option value="">{loading ? texts.loadingReleases : texts.chooseRelease}</option>
              {releases.map((version) => (
                <option key={version.id} value={version.id}>
                  {version.version_number ?? version.name ?? version.id}
                </option>
              ))}
            </GlassSelect>
          </label>
        )}
        {instanceId && !loading && releases.length === 0 && error === null && <p class="settings-note">{texts.noRelease}</p>}
        {error !== null && <InlineError error={error} />}
        {plan && (
          <div class="install-plan">
            <p>{texts.planIntro}</p>
            <ul>
              {(plan.items ?? []).map((item) => (
                <li key={`${item.project}-${item.version}`}>
                  {item.name} · {item.number}
                </li>
              ))}
            </ul>
          </div>
        )}
        <div class="editor-actions">
          {plan ? (
            <button type="button" class="primary-button install-confirm" onClick={confirm}>
              {texts.confirm}
            </button>
          ) : (
            <button type="button" class="primary-button install-review" disabled={!chosen || !release || resolving} onClick={() => void review()}>
              {resolving ? texts.resolving : texts.review}
            </button>
          )}
        </div>
      </div>
    </RuntimeDialog>
  );
}
