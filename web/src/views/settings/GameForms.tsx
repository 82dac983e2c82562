// The game and files sections: the Minecraft, Downloads and Backups & logs forms over the settings
// working copy, each ending with Save.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';

import { accountsOf } from '../../accounts/accounts_logic';
import { useBackend } from '../../bridge/BackendProvider';
import { GlassSelect } from '../../ui/GlassSelect';
import { LinesArea } from '../../ui/LinesArea';
import { Switch } from '../../ui/small';
import { MemoryControl } from '../../ui/MemoryControl';
import { gameSettingsTexts } from '../../texts/game_settings';
import { useTexts } from '../../texts/language';
import { SettingsIcon } from '../../ui/icons';
import { quiet } from './quiet';
import { javaLabel, withTested, type JavaInstallation } from './storage_logic';
import { applyMemory, linesFromField, numberFromField, savedRecord, useWorkingCopy, type BackendSettings } from './working_copy';
import {
  cleanupLogs,
  detectJava,
  exportPreferences,
  importPreferences,
  resetBackendSettings,
  saveBackendSettings,
  testJava,
} from '../../bridge/commands/settings';

type Texts = (typeof gameSettingsTexts)['en'];
type Patch = (change: Partial<BackendSettings>) => void;

function useSettingsForm() {
  const { snapshot, run, refresh } = useBackend();
  const stored = (snapshot?.settings as unknown as BackendSettings | undefined) ?? null;
  const [copy, patch, replace] = useWorkingCopy(stored && Object.keys(stored).length > 0 ? stored : null);
  const save = async () => {
    if (!copy) return;
    try {
      await saveBackendSettings(run, { settings: savedRecord(copy) });
    } catch {
      return;
    }
    // The backend may have lowered values; the form shows what it kept.
    const fresh = await refresh().catch(() => null);
    const kept = (fresh as { settings?: BackendSettings } | null)?.settings;
    if (kept) replace(kept);
  };
  return { snapshot, run, copy, patch, save };
}

function Form({ texts, copy, save, children }: { texts: Texts; copy: BackendSettings | null; save: () => void; children: ComponentChildren }) {
  if (!copy) return <p class="settings-note">{texts.prepare}</p>;
  return (
    <form
      class="settings-form"
      onSubmit={(event) => {
        event.preventDefault();
        save();
      }}
    >
      {children}
      <div class="settings-save">
        <button type="submit" class="primary-button">
          {texts.save}
        </button>
      </div>
    </form>
  );
}

function SwitchRow({ label, checked, onChange }: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <div class="toggle-setting">
      <strong>{label}</strong>
      <Switch title={label} checked={checked} onChange={onChange} />
    </div>
  );
}

function NumberField({ label, value, onChange, min = 1, max }: { label: string; value: number; onChange: (value: number) => void; min?: number; max?: number }) {
  return (
    <label class="settings-field">
      <span>{label}</span>
      <input type="number" min={min} max={max} value={value} onInput={(e) => onChange(numberFromField(e.currentTarget.value))} />
    </label>
  );
}

function LinesField({ label, value, onChange }: { label: string; value: readonly string[]; onChange: (lines: string[]) => void }) {
  return (
    <label class="settings-field">
      <span>{label}</span>
      <LinesArea rows={3} spellcheck={false} lines={value} parse={linesFromField} onLines={(lines) => onChange([...(lines ?? [])])} />
    </label>
  );
}

function JavaSection({ texts, copy, patch }: { texts: Texts; copy: BackendSettings; patch: Patch }) {
  const { run, snapshot } = useBackend();
  const [found, setFound] = useState<JavaInstallation[]>([]);
  const [detecting, setDetecting] = useState(false);
  const [testPath, setTestPath] = useState('');
  const [tested, setTested] = useState<JavaInstallation | null>(null);
  const listed = copy.java_path !== null && !found.some((java) => java.path === copy.java_path);
  return (
    <>
      <SwitchRow label={texts.automaticJava} checked={copy.automatic_java} onChange={(automatic_java) => patch({ automatic_java })} />
      <div class="settings-actions">
        <button
          type="button"
          class="quiet-button"
          disabled={detecting}
          onClick={async () => {
            setDetecting(true);
            const answer = await quiet(detectJava<JavaInstallation[]>(run));
            if (answer) setFound(answer);
            setDetecting(false);
          }}
        >
          <SettingsIcon name="refresh" size={16} />
          {texts.findJava}
        </button>
      </div>
      <label class="settings-field">
        <span>{texts.javaExecutable}</span>
        <GlassSelect ariaLabel={texts.javaExecutable} value={copy.java_path ?? ''} onChange={(e) => patch({ java_path: (e.target as HTMLSelectElement).value || null })}>
          <option value="">{texts.automaticJava}</option>
          {listed && <option value={copy.java_path!}>{copy.java_path}</option>}
          {found.map((java) => (
            <option key={java.path} value={java.path}>
              {javaLabel(java)}
            </option>
          ))}
        </GlassSelect>
      </label>
      <div class="settings-inline">
        <input aria-label={texts.javaExecutable} placeholder={texts.javaExecutable} value={testPath} onInput={(e) => setTestPath(e.currentTarget.value)} />
        <button
          type="button"
          class="quiet-button"
          onClick={async () => {
            const answer = await quiet(testJava<JavaInstallation>(run, { path: testPath }));
            if (!answer) return;
            setTested(answer);
            setFound((list) => withTested(list, answer));
            patch({ java_path: answer.path });
          }}
        >
          {texts.testJava}
        </button>
      </div>
      {tested && <p class="settings-note selectable">{[tested.vendor, tested.version, tested.architecture].join(' · ')}</p>}
      <MemoryControl
        total={snapshot?.physical_memory_mb ?? null}
        mode={copy.memory_mode}
        valueMb={copy.max_memory}
        modded
        jvmArgs={copy.jvm_args}
        onChange={(mode, maximum) => patch(applyMemory(copy, mode, maximum))}
      />
    </>
  );
}

export function MinecraftForm() {
  const texts = useTexts(gameSettingsTexts);
  const { snapshot, copy, patch, save } = useSettingsForm();
  return (
    <Form texts={texts} copy={copy} save={save}>
      {copy && (
        <>
          <h4>{texts.javaTitle}</h4>
          <JavaSection texts={texts} copy={copy} patch={patch} />
          <div class="settings-row">
            <NumberField label={texts.minRam} value={copy.min_memory} onChange={(min_memory) => patch({ min_memory })} />
            <NumberField label={texts.width} value={copy.width} onChange={(width) => patch({ width })} />
            <NumberField label={texts.height} value={copy.height} onChange={(height) => patch({ height })} />
          </div>
          <LinesField label={texts.jvmArgs} value={copy.jvm_args} onChange={(jvm_args) => patch({ jvm_args })} />
          <LinesField label={texts.gameArgs} value={copy.game_args} onChange={(game_args) => patch({ game_args })} />
          <SwitchRow label={texts.snapshots} checked={copy.snapshots} onChange={(snapshots) => patch({ snapshots })} />
          <SwitchRow label={texts.fullscreen} checked={copy.fullscreen} onChange={(fullscreen) => patch({ fullscreen })} />
          <label class="settings-field">
            <span>{texts.defaultAccount}</span>
            <GlassSelect
              ariaLabel={texts.defaultAccount}
              value={copy.active_account ?? ''}
              onChange={(e) => patch({ active_account: (e.target as HTMLSelectElement).value || null })}
            >
              <option value="">{texts.lastUsed}</option>
              {accountsOf(snapshot).map((account) => (
                <option key={account.id} value={account.id}>
                  {account.username} · {account.provider}
                </option>
              ))}
            </GlassSelect>
          </label>
        </>
      )}
    </Form>
  );
}

export function DownloadsForm() {
  const texts = useTexts(gameSettingsTexts);
  const { snapshot, copy, patch, save } = useSettingsForm();
  // Shown only while CurseForge really is not connected.
  const curseforge = (snapshot?.providers as Record<string, { configured?: boolean }> | null | undefined)?.curseforge;
  return (
    <Form texts={texts} copy={copy} save={save}>
      {copy && (
        <>
          <h4>{texts.downloadsTitle}</h4>
          <NumberField label={texts.concurrency} value={copy.concurrency} onChange={(concurrency) => patch({ concurrency })} />
          <label class="settings-check">
            <input type="checkbox" checked={copy.update_checks} onChange={(e) => patch({ update_checks: e.currentTarget.checked })} />
            {texts.updateChecks}
          </label>
          {curseforge?.configured !== true && <p class="settings-note">{texts.curseforgeMissing}</p>}
        </>
      )}
    </Form>
  );
}

export function BackupsForm() {
  const texts = useTexts(gameSettingsTexts);
  const { snapshot, run, copy, patch, save } = useSettingsForm();
  return (
    <Form texts={texts} copy={copy} save={save}>
      {copy && (
        <>
          <label class="settings-check">
            <input type="checkbox" checked={copy.backup_before_changes} onChange={(e) => patch({ backup_before_changes: e.currentTarget.checked })} />
            {texts.restorePoints}
          </label>
          <NumberField label={texts.restoreRetention} value={copy.backup_retention} min={1} max={32} onChange={(backup_retention) => patch({ backup_retention })} />
          <label class="settings-field">
            <span>{texts.logRetention}</span>
            <GlassSelect ariaLabel={texts.logRetention} value={String(copy.log_retention_days)} onChange={(e) => patch({ log_retention_days: Number((e.target as HTMLSelectElement).value) })}>
              {[7, 30, 90, 0].map((days) => (
                <option key={days} value={String(days)}>
                  {days === 0 ? texts.forever : `${days} ${texts.days}`}
                </option>
              ))}
            </GlassSelect>
          </label>
          <div class="settings-actions">
            <button type="button" class="quiet-button" onClick={() => void quiet(cleanupLogs(run))}>
              {texts.cleanLogs}
            </button>
            <button type="button" class="quiet-button" onClick={() => void quiet(exportPreferences(run))}>
              {texts.exportPrefs}
            </button>
            <button type="button" class="quiet-button" onClick={() => void quiet(importPreferences(run))}>
              {texts.importPrefs}
            </button>
            <button type="button" class="quiet-button" onClick={() => void quiet(resetBackendSettings(run))}>
              {texts.resetPrefs}
            </button>
          </div>
          <p class="settings-note">{texts.resetNote}</p>
          <p class="settings-note selectable">
            {texts.dataFolder}: {snapshot?.data_folder}
          </p>
        </>
      )}
    </Form>
  );
}
