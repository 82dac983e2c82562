// The log viewer's actions: following new output, wrapping long lines, a redacted copy of the shown
// lines, and opening the session's file or the logs folder.
import { useEffect, useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { openInstanceFolder } from '../bridge/commands/instances';
import { openGameLog } from '../bridge/commands/views';
import { redactText } from '../errors/redact';
import type { LogLine, LogSession } from '../bridge/gameLogStore';
import type { LogTexts } from '../texts/logs';
import { ViewIcon } from '../ui/icons';
import type { LogRows } from './useLogRows';
import type { LevelFilter } from './virtualRows';

export function LogActions(props: {
  texts: LogTexts;
  rows: LogRows;
  session: LogSession | null;
  shown: readonly LogLine[];
  search: string;
  level: LevelFilter;
}) {
  const { texts, rows, session, shown } = props;
  const { run } = useBackend();
  const [copied, setCopied] = useState(false);

  // The copy's confirmation lasts until the session or a filter changes.
  useEffect(() => setCopied(false), [session?.id ?? null, props.search, props.level]);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(redactText(shown.map((line) => line.raw).join('\n')));
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  return (
    <div class="log-actions">
      <label class="log-check">
        <input type="checkbox" checked={rows.autoScroll} onChange={(e) => rows.chooseAutoScroll(e.currentTarget.checked)} />
        {texts.autoScroll}
      </label>
      <label class="log-check">
        <input type="checkbox" checked={rows.wrap} onChange={(e) => rows.chooseWrap(e.currentTarget.checked)} />
        {texts.wrap}
      </label>
      <span class="log-actions-gap" />
      <button type="button" class="quiet-button log-copy" disabled={shown.length === 0} onClick={copy}>
        <ViewIcon name="copy" size={16} />
        {copied ? texts.copied : texts.copy}
      </button>
      {session?.file && (
        <button
          type="button"
          class="quiet-button"
          onClick={() => openGameLog(run, { id: session.instanceId, session: session.file, crash: false }).catch(() => {})}
        >
          <ViewIcon name="file" size={16} />
          {texts.openFile}
        </button>
      )}
      {session && (
        <button
          type="button"
          class="quiet-button"
          onClick={() => openInstanceFolder(run, { id: session.instanceId, folder: 'logs' }).catch(() => {})}
        >
          <ViewIcon name="folder" size={16} />
          {texts.openFolder}
        </button>
      )}
    </div>
  );
}
