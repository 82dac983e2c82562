// Signing in to Ely.by: login and password, and a six-digit code once the service asks for one. The
// password leaves the form as it is sent and is never kept.
import { useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { RuntimeDialog } from '../dialogs/RuntimeDialog';
import { InlineError } from '../errors/ErrorBlocks';
import { normalizeError } from '../errors/normalize';
import { accountsTexts } from '../texts/accounts';
import { authenticateElyby } from '../bridge/commands/accounts';
import { useTexts } from '../texts/language';

export function ElybyDialog({ onClose }: { onClose: () => void }) {
  const texts = useTexts(accountsTexts);
  const { run } = useBackend();
  const [login, setLogin] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [twoFactor, setTwoFactor] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    const sent = password;
    setPassword('');
    try {
      await authenticateElyby(run, { username: login, password: sent, otp: twoFactor ? code : null }, { reportError: false });
      onClose();
    } catch (thrown) {
      const failure = normalizeError(thrown);
      if (failure.code === 'auth_two_factor') setTwoFactor(true);
      setError(failure);
    } finally {
      setBusy(false);
      setCode('');
    }
  };

  return (
    <RuntimeDialog title={texts.signInEly} closeLabel={texts.close} onClose={onClose} class="account-dialog">
      <form class="account-form" onSubmit={submit}>
        <label class="settings-field">
          <span>{texts.login}</span>
          <input name="login" autocomplete="username" required value={login} onInput={(e) => setLogin(e.currentTarget.value)} />
        </label>
        <label class="settings-field">
          <span>{texts.password}</span>
          <input name="password" type="password" autocomplete="off" required value={password} onInput={(e) => setPassword(e.currentTarget.value)} />
        </label>
        {twoFactor && (
          <>
            <p class="settings-note">{texts.twoFactorNote}</p>
            <label class="settings-field">
              <span>{texts.twoFactorCode}</span>
              <input
                name="otp"
                inputMode="numeric"
                autocomplete="one-time-code"
                pattern="[0-9]{6}"
                maxLength={6}
                required
                value={code}
                onInput={(e) => setCode(e.currentTarget.value)}
              />
            </label>
          </>
        )}
        {error !== null && <InlineError error={error} />}
        <p class="settings-note">{texts.passwordNote}</p>
        <div class="dialog-actions">
          <button type="submit" class="primary-button" disabled={busy}>
            {busy ? texts.loading : texts.signIn}
          </button>
          <button type="button" class="quiet-button" onClick={onClose}>
            {texts.cancel}
          </button>
        </div>
      </form>
    </RuntimeDialog>
  );
}
