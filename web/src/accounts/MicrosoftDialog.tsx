// Signing in with Microsoft: the backend opens a loopback listener and answers the address of the
// sign-in page, which opens in the system browser; the backend then reports each stage and the
// result as events. Closing the dialog while a sign-in is pending cancels it.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { RuntimeDialog } from '../dialogs/RuntimeDialog';
import { InlineError } from '../errors/ErrorBlocks';
import { normalizeError } from '../errors/normalize';
import { openUrl } from '../bridge/shell';
import { onMicrosoftAuthResult, onMicrosoftAuthStage } from '../bridge/events';
import { accountsTexts } from '../texts/accounts';
import { useTexts } from '../texts/language';
import { stageLabel } from './accounts_logic';
import { beginMicrosoftLogin, cancelOperation } from '../bridge/commands/accounts';

const kCancel = { id: 'auth-microsoft' };

export function MicrosoftDialog({ onClose }: { onClose: () => void }) {
  const texts = useTexts(accountsTexts);
  const { run, refresh } = useBackend();
  const [busy, setBusy] = useState(false);
  const [stage, setStage] = useState('browser');
  const [error, setError] = useState<unknown>(null);
  // Read by the event handlers and the unmount, which outlive any one render.
  const pending = useRef(false);
  const open = useRef(true);
  const close = useRef(onClose);
  close.current = onClose;

  const cancelBackend = () => cancelOperation(run, kCancel, { reportError: false }).catch(() => {});

  useEffect(() => {
    const stops = [
      onMicrosoftAuthStage((event) => {
        if (open.current && typeof event.payload?.stage === 'string') setStage(event.payload.stage);
      }),
      onMicrosoftAuthResult((event) => {
        if (!open.current) return;
        pending.current = false;
        setBusy(false);
        if (event.payload?.status === 'success') {
          void refresh().catch(() => {});
          close.current();
          return;
        }
        setError(event.payload?.error ?? { code: 'microsoft_auth', message: 'Microsoft sign-in failed' });
      }),
    ];
    return () => {
      open.current = false;
      stops.forEach((stop) => stop());
      if (pending.current) {
        pending.current = false;
        void cancelBackend();
      }
    };
  }, []);

  const start = async () => {
    if (pending.current) return;
    pending.current = true;
    setBusy(true);
    setError(null);
    setStage('browser');
    try {
      const answer = await beginMicrosoftLogin(run, { reportError: false });
      await openUrl(answer.url);
    } catch (thrown) {
      if (!open.current) return;
      pending.current = false;
      setBusy(false);
      setError(normalizeError(thrown));
      void cancelBackend();
    }
  };

  return (
    <RuntimeDialog title={texts.microsoftTitle} closeLabel={texts.close} onClose={onClose} class="account-dialog">
      <p>{texts.microsoftText}</p>
      <p class="settings-note">{texts.microsoftNote}</p>
      {error !== null && <InlineError error={error} />}
      <div class="dialog-actions">
        <button type="button" class="primary-button" disabled={busy} onClick={start} data-stage={busy ? stage : undefined}>
          {busy ? stageLabel(stage, texts) : texts.continueInBrowser}
        </button>
        <button type="button" class="quiet-button" onClick={onClose}>
          {texts.cancel}
        </button>
      </div>
    </RuntimeDialog>
  );
}
