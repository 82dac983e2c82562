// The accounts panel, in the account popover and in the Settings window: one row per account to
// switch to, rename (local profiles) or remove, a form for a new local profile, and the two
// sign-in buttons.
import { useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { SettingsIcon as Icon } from '../ui/icons';
import { isDesktop } from '../bridge/shell';
import { accountsTexts } from '../texts/accounts';
import { useLanguage, useTexts } from '../texts/language';
import { refusalReason } from '../texts/refusals';
import { accountsOf, activeAccount, localNamePattern, type Account } from './accounts_logic';
import { Avatar } from './Avatar';
import { ElybyDialog } from './ElybyDialog';
import { MicrosoftDialog } from './MicrosoftDialog';
import './accounts.css';
import { createLocalAccount, removeAccount, renameLocalAccount, switchAccount } from '../bridge/commands/accounts';
import { IconButton } from '../ui/IconButton';

type Texts = (typeof accountsTexts)['en'];

export function MicrosoftLogo() {
  return (
    <svg class="microsoft-logo" width="10" height="10" viewBox="0 0 2 2" aria-hidden="true">
      <rect x="0" y="0" width="0.92" height="0.92" fill="#f25022" />
      <rect x="1.08" y="0" width="0.92" height="0.92" fill="#7fba00" />
      <rect x="0" y="1.08" width="0.92" height="0.92" fill="#00a4ef" />
      <rect x="1.08" y="1.08" width="0.92" height="0.92" fill="#ffb900" />
    </svg>
  );
}

function providerName(provider: string, texts: Texts): string {
  if (provider === 'local') return texts.local;
  if (provider === 'elyby') return 'Ely.by';
  if (provider === 'microsoft') return 'Microsoft';
  return provider;
}

function statusText(account: Account, texts: Texts): string | null {
  if (account.provider === 'local' || account.status === 'authenticated') return null;
  if (account.status === 'unavailable') return account.provider === 'elyby' ? texts.elyUnavailable : texts.microsoftUnavailable;
  return texts.signInAgain;
}

function NameField({ texts, value, onInput, placeholder }: { texts: Texts; value: string; onInput: (v: string) => void; placeholder?: string }) {
  return (
    <input
      aria-label={texts.username}
      placeholder={placeholder}
      autocomplete="off"
      spellcheck={false}
      minLength={3}
      maxLength={16}
      pattern={localNamePattern}
      required
      value={value}
      onInput={(e) => onInput(e.currentTarget.value)}
    />
  );
}

export function AccountsPanel() {
  const texts = useTexts(accountsTexts);
  const { snapshot, run } = useBackend();
  const accounts = accountsOf(snapshot);
  const active = activeAccount(snapshot);
  const [newName, setNewName] = useState('');
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  const [dialog, setDialog] = useState<'elyby' | 'microsoft' | null>(null);
  const microsoft = ((snapshot?.providers as Record<string, { configured?: boolean; requirement?: string }> | null)?.microsoft ?? null);
  const microsoftReady = microsoft?.configured === true;
  // What the build needs for Microsoft sign-in, in the window's language where it is a fixed text.
  const language = useLanguage();
  const requirement = microsoft?.requirement && (refusalReason(microsoft.requirement, language) ?? microsoft.requirement);

  // Failures are the bridge's current error; the form or confirmation stays open.
  const quietly = (work: Promise<unknown>, then: () => void) => work.then(then, () => {});

  return (
    <div class="accounts-panel">
      {accounts.length > 0 && (
        <ul class="account-list">
          {accounts.map((account) => {
            const status = statusText(account, texts);
            const isActive = active?.id === account.id;
            return (
              <li key={account.id} class="account-row" data-account={account.username}>
                <div class="account-row-main">
                  <button type="button" class="account-switch" aria-current={isActive ? 'true' : undefined} onClick={() => void switchAccount(run, { id: account.id }).catch(() => {})}>
                    <Avatar avatar={account.avatar} size={32} />
                    <span class="account-names">
                      <strong>{account.username}</strong>
                      <small class="account-provider">
                        {account.provider === 'microsoft' && <MicrosoftLogo />}
                        {providerName(account.provider, texts)}
                        {status && <span class="account-status">{status}</span>}
                      </small>
                      {account.provider === 'elyby' && account.uuid && <small class="account-uuid">{account.uuid}</small>}
                    </span>
                  </button>
                  {isActive && (
                    <span class="account-check" aria-label={texts.active} role="img">
                      <Icon name="check" />
                    </span>
                  )}
                  {account.provider === 'local' && (
                    <button
                      type="button"
                      class="quiet-button icon-only"
                      aria-label={texts.rename}
                      data-tooltip={texts.rename}
                      onClick={() => setRenaming({ id: account.id, name: account.username })}
                    >
                      <Icon name="pencil" />
                    </button>
                  )}
                  <button
                    type="button"
                    class="quiet-button icon-only"
                    aria-label={account.provider === 'elyby' ? texts.signOutRemove : texts.remove}
                    data-tooltip={account.provider === 'elyby' ? texts.signOutRemove : texts.remove}
                    onClick={() => setRemoving(account.id)}
                  >
                    <Icon name="trash" />
                  </button>
                </div>
                {renaming?.id === account.id && (
                  <form
                    class="account-inline-form"
                    onSubmit={(event) => {
                      event.preventDefault();
                      if (!(event.currentTarget as HTMLFormElement).checkValidity()) return;
                      void quietly(renameLocalAccount(run, { id: account.id, username: renaming.name }), () => setRenaming(null));
                    }}
                  >
                    <NameField texts={texts} value={renaming.name} onInput={(name) => setRenaming({ id: account.id, name })} />
                    <button type="submit" class="primary-button">
                      {texts.save}
                    </button>
                    <IconButton class="quiet-button icon-only" label={texts.cancel} onClick={() => setRenaming(null)}>
                      <Icon name="close" />
                    </IconButton>
                  </form>
                )}
                {removing === account.id && (
                  <div class="account-confirm" role="group" aria-label={texts.remove}>
                    <span>
                      {texts.remove} {account.username}?
                    </span>
                    <button
                      type="button"
                      class="primary-button danger"
                      onClick={() =>
                        void quietly(removeAccount(run, { id: account.id }), () => {
                          setRemoving(null);
                          if (renaming?.id === account.id) setRenaming(null);
                        })
                      }
                    >
                      {texts.confirm}
                    </button>
                    <button type="button" class="quiet-button" onClick={() => setRemoving(null)}>
                      {texts.cancel}
                    </button>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
      <form
        class="account-new"
        onSubmit={(event) => {
          event.preventDefault();
          if (!(event.currentTarget as HTMLFormElement).checkValidity()) return;
          void quietly(createLocalAccount(run, { username: newName }), () => setNewName(''));
        }}
      >
        <NameField texts={texts} value={newName} onInput={setNewName} placeholder="MinecraftPlayer" />
        <button type="submit" class="primary-button" disabled={!isDesktop || newName.trim() === ''}>
          <Icon name="plus" />
          {texts.createLocal}
        </button>
      </form>
      <p class="settings-note">{texts.localNote}</p>
      <div class="account-sign-in">
        <button type="button" class="quiet-button" onClick={() => setDialog('elyby')}>
          {texts.signInEly}
        </button>
        <button
          type="button"
          class="quiet-button"
          disabled={!microsoftReady}
          data-tooltip={microsoftReady ? undefined : requirement || undefined}
          onClick={() => setDialog('microsoft')}
        >
          <MicrosoftLogo />
          {texts.microsoft}
          {!microsoftReady && <span class="badge">{texts.unavailable}</span>}
        </button>
      </div>
      {dialog === 'elyby' && <ElybyDialog onClose={() => setDialog(null)} />}
      {dialog === 'microsoft' && <MicrosoftDialog onClose={() => setDialog(null)} />}
    </div>
  );
}
