// Accounts as the interface reads them from the snapshot: which one plays, the local name rule, the
// avatar's source and the labels of the Microsoft sign-in's stages.
export interface Account {
  id: string;
  provider: string;
  uuid?: string;
  username: string;
  avatar?: string | null;
  status?: string;
  last_used?: number | null;
}

interface SnapshotLike {
  accounts?: unknown[];
  settings?: { [member: string]: unknown };
}

export function accountsOf(snapshot: SnapshotLike | null | undefined): Account[] {
  return ((snapshot?.accounts ?? []) as Account[]).filter((a) => a && typeof a.id === 'string');
}

// The account the settings name, or else the most recently used (the later one on a tie).
export function activeAccount(snapshot: SnapshotLike | null | undefined): Account | null {
  if (!snapshot) return null;
  const accounts = accountsOf(snapshot);
  const chosen = snapshot.settings?.active_account;
  if (typeof chosen === 'string' && chosen) return accounts.find((a) => a.id === chosen) ?? null;
  let best: Account | null = null;
  for (const account of accounts) {
    const used = typeof account.last_used === 'number' ? account.last_used : 0;
    if (!best || used >= (typeof best.last_used === 'number' ? best.last_used : 0)) best = account;
  }
  return best;
}

// 3 to 16 of A–Z, a–z, 0–9 and underscore, as the backend accepts.
export const localNamePattern = '[A-Za-z0-9_]{3,16}';
const kLocalName = new RegExp(`^${localNamePattern}$`);

export function isValidLocalName(name: string): boolean {
  return kLocalName.test(name);
}

// A web address, an asset or data URL is used as it is; anything else is a local file shown through
// the shell's asset protocol.
export function avatarSource(avatar: string | null | undefined, toAssetUrl: (path: string) => string): string | null {
  if (!avatar) return null;
  if (/^(https?:|asset:|data:)/i.test(avatar)) return avatar;
  return toAssetUrl(avatar);
}

export type StageKey =
  | 'stageBrowser'
  | 'stageOauth'
  | 'stageXbox'
  | 'stageXsts'
  | 'stageMinecraft'
  | 'stageOwnership'
  | 'stageProfile';

const kStages: Record<string, StageKey> = {
  browser: 'stageBrowser',
  microsoft_oauth: 'stageOauth',
  xbox_auth: 'stageXbox',
  xsts_auth: 'stageXsts',
  minecraft_auth: 'stageMinecraft',
  minecraft_ownership: 'stageOwnership',
  minecraft_profile: 'stageProfile',
};

// The busy button's text for a stage: its label and "…", the browser stage's label (which ends in
// "…" already) as it is, and the browser stage for any stage not known.
export function stageLabel(stage: string, labels: Record<StageKey, string>): string {
  const key = kStages[stage] ?? 'stageBrowser';
  return key === 'stageBrowser' ? labels.stageBrowser : `${labels[key]}…`;
}
