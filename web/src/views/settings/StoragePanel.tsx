// The Storage panel of the settings: where the data folder is and what it holds, with actions that
// take effect at once (clear the download cache, open, copy or move the folder).
import { useEffect, useState } from 'preact/hooks';

import { useBackend } from '../../bridge/BackendProvider';
import { changeStorage, chooseStorageFolder, clearDownloadCache, openStorageFolder, storageUsage } from '../../bridge/commands/settings';
import { RuntimeDialog } from '../../dialogs/RuntimeDialog';
import { gameSettingsTexts } from '../../texts/game_settings';
import { useTexts } from '../../texts/language';
import { SettingsIcon } from '../../ui/icons';
import { quiet } from './quiet';
import { gigabytes, usageLine, type StorageReport } from './storage_logic';

export function StoragePanel() {
  const texts = useTexts(gameSettingsTexts);
  const { run } = useBackend();
  const [report, setReport] = useState<StorageReport | null>(null);
  const [chosen, setChosen] = useState('');
  const [busy, setBusy] = useState(false);
  const [migrating, setMigrating] = useState(false);
  const [retained, setRetained] = useState<string[]>([]);
  const [clearing, setClearing] = useState(false);

  const reload = async () => {
    const answer = await quiet(storageUsage<StorageReport>(run));
    if (answer) setReport(answer);
  };
  useEffect(() => {
    void reload();
  }, []);

  const change = async (migrate: boolean) => {
    setBusy(true);
    setMigrating(migrate);
    try {
      const answer = await changeStorage(run, { path: chosen, migrate });
      setChosen('');
      setRetained(answer?.retained_originals ?? []);
      await reload();
    } catch {
      // The bridge shows the refusal; the dialog stays open for another choice.
    } finally {
      setBusy(false);
      setMigrating(false);
    }
  };

  const breakdown = report?.breakdown;
  return (
    <div class="settings-panel storage-panel" aria-busy={busy}>
      <h4>{texts.storageTitle}</h4>
      <p class="storage-path selectable" title={report?.path}>
        {report ? report.path : texts.readingFolder}
      </p>
      {report && <p class="settings-note storage-usage">{usageLine(report, texts)}</p>}
      {breakdown && (
        <dl class="storage-breakdown">
          {(['instances', 'cache', 'java', 'logs', 'total'] as const).map((key) => (
            <div key={key}>
              <dt>{texts[key]}</dt>
              <dd>
                {gigabytes(breakdown[key], 2)} {texts.gb}
              </dd>
            </div>
          ))}
        </dl>
      )}
      <div class="settings-actions">
        <button type="button" class="quiet-button" disabled={busy} onClick={() => setClearing(true)}>
          {texts.clearCache}
        </button>
        <button type="button" class="quiet-button" disabled={!report} onClick={() => void navigator.clipboard?.writeText(report!.path).catch(() => {})}>
          <SettingsIcon name="copy" size={16} />
          {texts.copy}
        </button>
        <button type="button" class="quiet-button" onClick={() => void quiet(openStorageFolder(run))}>
          <SettingsIcon name="folder" size={16} />
          {texts.open}
        </button>
        <button
          type="button"
          class="quiet-button"
          disabled={busy}
          onClick={async () => {
            setBusy(true);
            const path = await quiet(chooseStorageFolder(run));
            if (typeof path === 'string' && path) setChosen(path);
            setBusy(false);
          }}
        >
          {texts.chooseFolder}
        </button>
        <button type="button" class="quiet-button" disabled={busy} onClick={() => void reload()}>
          <SettingsIcon name="refresh" size={16} />
          {texts.refresh}
        </button>
      </div>
      {retained.length > 0 && (
        <p class="settings-note" role="status">
          {texts.retained} {retained.join(', ')}
        </p>
      )}
      {clearing && (
        <RuntimeDialog class="storage-dialog" title={texts.clearCache} closeLabel={texts.close} preventClose={busy} onClose={() => !busy && setClearing(false)}>
          <p>{texts.clearCacheText}</p>
          <div class="dialog-actions">
            <button
              type="button"
              class="primary-button"
              disabled={busy}
              onClick={async () => {
                setBusy(true);
                try {
                  await clearDownloadCache(run);
                  setClearing(false);
                  await reload();
                } catch {
                  // Shown by the bridge.
                } finally {
                  setBusy(false);
                }
              }}
            >
              {texts.clear}
            </button>
            <button type="button" class="quiet-button" disabled={busy} onClick={() => setClearing(false)}>
              {texts.cancel}
            </button>
          </div>
        </RuntimeDialog>
      )}
      {chosen && (
        <RuntimeDialog class="storage-dialog" title={texts.changeFolder} closeLabel={texts.close} preventClose={busy} onClose={() => !busy && setChosen('')}>
          <p class="selectable storage-chosen">{chosen}</p>
          <p>{texts.changeFolderText}</p>
          <div class="dialog-actions">
            <button type="button" class="quiet-button" disabled={busy} onClick={() => void change(false)}>
              {texts.newOnly}
            </button>
            <button type="button" class="primary-button" disabled={busy} onClick={() => void change(true)}>
              {busy && migrating ? texts.migrating : texts.migrate}
            </button>
            <button type="button" class="quiet-button" disabled={busy} onClick={() => setChosen('')}>
              {texts.cancel}
            </button>
          </div>
        </RuntimeDialog>
      )}
    </div>
  );
}
