// The Instance settings tab: the instance's name and launch overrides, each of which may be left to
// the global settings, its folders, its game logs and its deletion. The backend checks every value
// on save; failures reach the problem dialog and the typed values stay until the snapshot changes.
import { useMemo, useState } from 'preact/hooks';

import { useBackend } from '../../bridge/BackendProvider';
import { GlassSelect } from '../../ui/GlassSelect';
import { LinesArea } from '../../ui/LinesArea';
import { RuntimeDialog } from '../../dialogs/RuntimeDialog';
import { MemoryControl } from '../../ui/MemoryControl';
import { editorTexts } from '../../texts/library';
import { useTexts } from '../../texts/language';
import { GameLogViewer } from '../../logs/GameLogViewer';
import {
  applyMemory,
  editorKey,
  fullscreenValue,
  isModded,
  linesValue,
  numberValue,
  setGlobalMemory,
  textValue,
  usesGlobalMemory,
  type EditedInstance,
  type Overrides,
} from './editor_logic';
import { deleteInstance, openInstanceFolder, updateInstance } from '../../bridge/commands/instances';

interface Account {
  id: string;
  username: string;
  provider?: string;
}

const kFolders = [
  ['mods', 'mods'],
  ['saves', 'worlds'],
  ['screenshots', 'screenshots'],
  ['logs', 'logs'],
] as const;

const numberText = (value: number | null | undefined) => (typeof value === 'number' ? String(value) : '');

export function InstanceEditor({ instance }: { instance: EditedInstance }) {
  const texts = useTexts(editorTexts);
  const { snapshot, run } = useBackend();
  const key = editorKey(instance);
  const [copy, setCopy] = useState<{ key: string; value: EditedInstance }>({ key, value: instance });
  const [showLogs, setShowLogs] = useState(false);
  const [confirming, setConfirming] = useState(false);
  // A new saved state replaces the working copy, unsaved edits included.
  const working = copy.key === key ? copy.value : instance;
  if (copy.key !== key) setCopy({ key, value: instance });
  const overrides: Overrides = working.overrides ?? {};
  const edit = (change: Partial<EditedInstance>) => setCopy({ key, value: { ...working, ...change } });
  const override = (change: Overrides) => edit({ overrides: { ...overrides, ...change } });

  const settings = (snapshot?.settings ?? {}) as { max_memory?: number; jvm_args?: string[] };
  const accounts = (snapshot?.accounts ?? []) as Account[];
  const total = snapshot?.physical_memory_mb ?? null;
  const globalMemory = usesGlobalMemory(overrides);
  const jvmInForce = overrides.jvm_args ?? settings.jvm_args ?? [];
  const memoryValue = overrides.max_memory ?? settings.max_memory ?? 4096;
  const fullscreen = overrides.fullscreen === true ? 'on' : overrides.fullscreen === false ? 'off' : '';
  const ignore = () => {};
  const accountLabel = useMemo(
    () => (a: Account) => `${a.username} · ${a.provider === 'local' ? texts.local : String(a.provider ?? '')}`,
    [texts],
  );

  return (
    <>
      <form
        class="instance-editor"
        onSubmit={(e) => {
          e.preventDefault();
          updateInstance(run, { instance: working }).catch(ignore);
        }}
      >
        <label class="settings-field">
          <span>{texts.name}</span>
          <input name="name" value={working.name} onInput={(e) => edit({ name: (e.currentTarget as HTMLInputElement).value })} />
        </label>
        <div class="settings-row">
          <label class="settings-field">
            <span>{texts.java}</span>
            <input
              name="java"
              placeholder={texts.useGlobal}
              value={overrides.java ?? ''}
              onInput={(e) => override({ java: textValue((e.currentTarget as HTMLInputElement).value) })}
            />
          </label>
          <label class="settings-field">
            <span>{texts.minMemory}</span>
            <input
              name="min_memory"
              type="number"
              min={128}
              placeholder={texts.useGlobal}
              value={numberText(overrides.min_memory)}
              onInput={(e) => override({ min_memory: numberValue((e.currentTarget as HTMLInputElement).value) })}
            />
          </label>
        </div>
        <label class="editor-check">
          <input
            type="checkbox"
            name="global_memory"
            checked={globalMemory}
            onChange={(e) => edit({ overrides: setGlobalMemory(overrides, (e.currentTarget as HTMLInputElement).checked, settings.max_memory) })}
          />
          {texts.globalMemory}
        </label>
        {!globalMemory && (
          <MemoryControl
            total={total}
            mode={overrides.memory_mode ?? 'manual'}
            valueMb={memoryValue}
            modded={isModded(working)}
            jvmArgs={jvmInForce}
            onChange={(mode, maximum) => edit({ overrides: applyMemory(overrides, mode, maximum) })}
          />
        )}
        <label class="settings-field">
          <span>{texts.jvmArgs}</span>
          <LinesArea
            name="jvm_args"
            rows={3}
            placeholder={texts.useGlobal}
            lines={overrides.jvm_args ?? []}
            parse={linesValue}
            onLines={(lines) => override({ jvm_args: lines === null ? null : [...lines] })}
          />
        </label>
        <label class="settings-field">
          <span>{texts.gameArgs}</span>
          <LinesArea
            name="game_args"
            rows={3}
            placeholder={texts.useGlobal}
            lines={overrides.game_args ?? []}
            parse={linesValue}
            onLines={(lines) => override({ game_args: lines === null ? null : [...lines] })}
          />
        </label>
        <div class="settings-row">
          <label class="settings-field">
            <span>{texts.width}</span>
            <input
              name="width"
              type="number"
              placeholder={texts.useGlobal}
              value={numberText(overrides.width)}
              onInput={(e) => override({ width: numberValue((e.currentTarget as HTMLInputElement).value) })}
            />
          </label>
          <label class="settings-field">
            <span>{texts.height}</span>
            <input
              name="height"
              type="number"
              placeholder={texts.useGlobal}
              value={numberText(overrides.height)}
              onInput={(e) => override({ height: numberValue((e.currentTarget as HTMLInputElement).value) })}
            />
          </label>
        </div>
        <div class="settings-row">
          <label class="settings-field">
            <span>{texts.account}</span>
            <GlassSelect
              ariaLabel={texts.account}
              value={overrides.account ?? ''}
              onChange={(e) => override({ account: textValue((e.target as HTMLSelectElement).value) })}
            >
              <option value="">{texts.useGlobal}</option>
              {accounts.map((a) => (
                <option key={a.id} value={a.id}>
                  {accountLabel(a)}
                </option>
              ))}
            </GlassSelect>
          </label>
          <label class="settings-field">
            <span>{texts.fullscreen}</span>
            <GlassSelect
              ariaLabel={texts.fullscreen}
              value={fullscreen}
              onChange={(e) => override({ fullscreen: fullscreenValue((e.target as HTMLSelectElement).value) })}
            >
              <option value="">{texts.useGlobal}</option>
              <option value="on">{texts.on}</option>
              <option value="off">{texts.off}</option>
            </GlassSelect>
          </label>
        </div>
        <div class="editor-folders">
          {kFolders.map(([folder, label]) => (
            <button key={folder} type="button" class="quiet-button" onClick={() => openInstanceFolder(run, { id: working.id, folder }).catch(ignore)}>
              {texts[label]}
            </button>
          ))}
        </div>
        <div class="editor-actions">
          <button type="submit" class="primary-button editor-save">
            {texts.save}
          </button>
          <button type="button" class="quiet-button editor-logs" aria-pressed={showLogs} onClick={() => setShowLogs(!showLogs)}>
            {texts.logs}
          </button>
          <button type="button" class="quiet-button danger editor-delete" onClick={() => setConfirming(true)}>
            {texts.delete}
          </button>
        </div>
        {confirming && (
          <RuntimeDialog title={texts.delete} closeLabel={texts.close} onClose={() => setConfirming(false)} class="delete-instance-dialog">
            <p>{texts.deleteText}</p>
            <div class="dialog-actions">
              <button type="button" class="quiet-button" onClick={() => setConfirming(false)}>
                {texts.cancel}
              </button>
              <button
                type="button"
                class="primary-button danger"
                onClick={() => {
                  setConfirming(false);
                  deleteInstance(run, { id: working.id, confirmed: true }).catch(ignore);
                }}
              >
                {texts.confirm}
              </button>
            </div>
          </RuntimeDialog>
        )}
      </form>
      {/* Outside the form: Enter in the log search must not save the instance. */}
      {showLogs && <GameLogViewer instanceId={working.id} />}
    </>
  );
}
