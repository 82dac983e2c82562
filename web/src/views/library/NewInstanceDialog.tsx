// The New instance dialog: an empty instance of a game version with an optional loader, or one
// built from a pack file the user has seen previewed. Errors stay inside the dialog.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useBackend, useLiveTasks } from '../../bridge/BackendProvider';
import { newUuid } from '../../bridge/tasks';
import { GlassSelect } from '../../ui/GlassSelect';
import { RuntimeDialog } from '../../dialogs/RuntimeDialog';
import { InlineError } from '../../errors/ErrorBlocks';
import { cancelButton } from '../../tasks/labels';
import { TaskCard } from '../../tasks/TaskCard';
import { newInstanceTexts } from '../../texts/library';
import { taskTexts } from '../../texts/tasks';
import { useTexts } from '../../texts/language';
import {
  catalogueFrom,
  checking,
  effectiveLoader,
  effectiveLoaderVersion,
  emptyCatalogue,
  kLoaders,
  megabytes,
  offeredLoaders,
  offeredLoaderVersions,
  readyToSubmit,
  submitForm,
  type FormState,
  type Loader,
  type PackPreview,
} from './new_instance_logic';
import { loaderLabel } from '../../catalog/catalog_logic';
import { chooseMrpackFile, loaderVersions, minecraftVersions } from '../../bridge/commands/instances';

const quiet = { reportError: false } as const;

export function NewInstanceDialog({ onCreated, onClose }: { onCreated: (id: string) => void; onClose: () => void }) {
  const texts = useTexts(newInstanceTexts);
  const cardTexts = useTexts(taskTexts);
  const { run, cancelTask } = useBackend();
  const tasks = useLiveTasks();
  const [versions, setVersions] = useState<string[]>([]);
  const [form, setForm] = useState<FormState>({ minecraft: '', loader: 'vanilla', loaderVersion: '', name: '', pack: null, catalogue: emptyCatalogue });
  const [creating, setCreating] = useState(false);
  const [inspecting, setInspecting] = useState(false);
  const [requestId, setRequestId] = useState('');
  const [error, setError] = useState<unknown>(null);
  const open = useRef(true);
  const guard = useRef(false);
  const loaderRound = useRef(0);
  const patch = (change: Partial<FormState>) => setForm((current) => ({ ...current, ...change }));

  useEffect(() => {
    minecraftVersions(run, quiet)
      .then((list) => {
        if (!open.current) return;
        const ids = (Array.isArray(list) ? list : []).map((v) => String(v.id));
        setVersions(ids);
        if (ids.length > 0) patch({ minecraft: ids[0] });
      })
      .catch((failure) => open.current && setError(failure));
    return () => {
      open.current = false;
    };
  }, []);

  const checkLoaders = (minecraft: string) => {
    const round = ++loaderRound.current;
    patch({ catalogue: emptyCatalogue });
    if (!minecraft) return;
    void Promise.allSettled(kLoaders.map((loader) => loaderVersions(run, { minecraft, loader }, quiet))).then((answers) => {
      if (!open.current || round !== loaderRound.current) return;
      setForm((current) => {
        if (current.minecraft !== minecraft) return current;
        const catalogue = catalogueFrom(minecraft, answers);
        const keeps = current.loader === 'vanilla' || (catalogue.versions[current.loader]?.length ?? 0) > 0;
        return { ...current, catalogue, loader: keeps ? current.loader : 'vanilla', loaderVersion: keeps ? current.loaderVersion : '' };
      });
    });
  };

  useEffect(() => checkLoaders(form.minecraft), [form.minecraft]);

  const choosePack = async () => {
    if (guard.current) return;
    guard.current = true;
    setInspecting(true);
    setError(null);
    try {
      const preview = await chooseMrpackFile<PackPreview | null>(run, quiet);
      if (open.current && preview) patch({ pack: preview, name: String(preview.name ?? '') });
    } catch (failure) {
      if (open.current) setError(failure);
    } finally {
      guard.current = false;
      if (open.current) setInspecting(false);
    }
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    if (guard.current || !readyToSubmit(form)) return;
    guard.current = true;
    const id = newUuid();
    setRequestId(id);
    setCreating(true);
    setError(null);
    try {
      const made = await submitForm<{ id: string }>(run, form, id, quiet);
      if (open.current) {
        onCreated(made?.id ?? id);
        onClose();
      }
    } catch (failure) {
      if (open.current) setError(failure);
    } finally {
      guard.current = false;
      if (open.current) {
        setCreating(false);
        setRequestId('');
      }
    }
  };

  const task = creating ? tasks.find((t) => t.operationId === requestId) : undefined;
  const cancel = task ? cancelButton(task, cardTexts) : null;
  const isChecking = checking(form);
  const loader = effectiveLoader(form);
  const offered = offeredLoaderVersions(form);
  const failedLoaders = !isChecking && form.catalogue.minecraft !== null ? form.catalogue.failed : [];
  const submitLabel = creating ? texts.preparing : form.pack ? texts.importAndPrepare : texts.create;
  const pack = form.pack;

  return (
    <RuntimeDialog title={texts.title} closeLabel={texts.close} onClose={onClose} preventClose={inspecting} class="new-instance-dialog">
      <form class="runtime-panel runtime-create" aria-busy={creating ? 'true' : undefined} onSubmit={submit}>
        <div class="runtime-create-source">
          <button type="button" class="quiet-button" disabled={creating || inspecting} onClick={choosePack}>
            {inspecting ? texts.inspecting : texts.importPack}
          </button>
          {pack && (
            <button type="button" class="quiet-button" disabled={creating} onClick={() => patch({ pack: null })}>
              {texts.emptyInstance}
            </button>
          )}
        </div>
        {pack && (
          <section class="mrpack-preview" aria-label={texts.packPreview}>
            <strong>{pack.name}</strong>
            <span>
              Minecraft {pack.minecraft} · {pack.loader} {pack.loader_version ?? ''} · {pack.version}
            </span>
            <span>
              {pack.files ?? 0} {texts.files} · {megabytes(pack.download_bytes)} {texts.megabytes}
            </span>
            <code class="mrpack-path">{pack.path}</code>
          </section>
        )}
        <label class="settings-field">
          <span>{texts.name}</span>
          <input
            class="compact-field"
            name="name"
            required
            maxLength={256}
            value={form.name}
            disabled={creating || inspecting}
            onInput={(e) => patch({ name: (e.currentTarget as HTMLInputElement).value })}
          />
        </label>
        {!pack && (
          <div class="settings-row">
            <label class="settings-field">
              <span>{texts.minecraft}</span>
              <GlassSelect
                ariaLabel={texts.minecraft}
                value={form.minecraft}
                disabled={creating || inspecting || versions.length === 0}
                onChange={(e) => patch({ minecraft: (e.target as HTMLSelectElement).value })}
              >
                {versions.map((v) => (
                  <option key={v} value={v}>
                    {v}
                  </option>
                ))}
              </GlassSelect>
            </label>
            <label class="settings-field">
              <span>{texts.loader}</span>
              <GlassSelect
                ariaLabel={texts.loader}
                value={loader}
                disabled={creating || inspecting || isChecking}
                onChange={(e) => patch({ loader: (e.target as HTMLSelectElement).value as Loader, loaderVersion: '' })}
              >
                {offeredLoaders(form).map((l) => (
                  <option key={l} value={l}>
                    {loaderLabel(l)}
                  </option>
                ))}
              </GlassSelect>
            </label>
            {loader !== 'vanilla' && (
              <label class="settings-field">
                <span>{texts.loaderVersion}</span>
                <GlassSelect
                  ariaLabel={texts.loaderVersion}
                  value={effectiveLoaderVersion(form)}
                  disabled={creating || inspecting}
                  onChange={(e) => patch({ loaderVersion: (e.target as HTMLSelectElement).value })}
                >
                  {offered.map((v) => (
                    <option key={v} value={v}>
                      {v}
                    </option>
                  ))}
                </GlassSelect>
              </label>
            )}
          </div>
        )}
        {!pack && isChecking && <p class="settings-note loader-checking">{texts.checking}</p>}
        {!pack && failedLoaders.length > 0 && (
          <div class="loader-failures" role="status">
            <p class="settings-note">{texts.loadersUnchecked.replace('{loaders}', failedLoaders.map(loaderLabel).join(', '))}</p>
            <button type="button" class="quiet-button" disabled={creating} onClick={() => checkLoaders(form.minecraft)}>
              {texts.retryLoaders}
            </button>
          </div>
        )}
        {task && (
          <div class="install-progress">
            <TaskCard task={task} offerCancel={false} />
          </div>
        )}
        {error !== null && <InlineError error={error} />}
        <div class="dialog-actions">
          {task && cancel && (
            <button type="button" class="quiet-button" disabled={cancel.disabled} onClick={() => cancelTask(task.id).catch(() => {})}>
              {cancel.label}
            </button>
          )}
          <button type="submit" class="primary-button" disabled={creating || inspecting || !readyToSubmit(form)}>
            {submitLabel}
          </button>
        </div>
      </form>
    </RuntimeDialog>
  );
}
