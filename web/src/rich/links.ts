// The one gate for addresses that strangers wrote: which links may be opened, which images shown,
// and how a link leaves the window for the user's browser.
import { isDesktop, openUrl } from '../bridge/shell';

const kPrivateSuffixes = ['.localhost', '.local', '.internal', '.home', '.lan'];

function privateIpv4(host: string): boolean {
  const match = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  if (!match) return false;
  const [a, b] = [Number(match[1]), Number(match[2])];
  return (
    a === 0 || a === 10 || a === 127 || a >= 224 ||
    (a === 169 && b === 254) || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168) || (a === 100 && b >= 64 && b <= 127)
  );
}

// The normalised address when it is a plain or secure web address to a public named host or public
// IPv4 address, without user info or control characters; otherwise null.
export function safeLink(text: string | null | undefined): string | null {
  if (typeof text !== 'string' || /[\u0000-\u001f\u007f]/.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.username !== '' || url.password !== '') return null;
  const host = url.hostname.toLowerCase().replace(/\.+$/, '');
  if (host.startsWith('[') || !host.includes('.')) return null;
  if (kPrivateSuffixes.some((suffix) => host.endsWith(suffix))) return null;
  if (privateIpv4(host)) return null;
  return url.href;
}

export function secureLink(text: string | null | undefined): string | null {
  const link = safeLink(text);
  return link !== null && link.startsWith('https:') ? link : null;
}

// The shell's asset protocol: the window's scheme, its web form, and the test host's path.
export function isAssetAddress(text: string): boolean {
  return /^asset:\/\/localhost\//i.test(text) || /^https?:\/\/asset\.localhost\//i.test(text) || text.startsWith('/.pellix/asset/');
}

// The interface's own files and the shell's asset addresses pass as they are; anything else must be
// a secure link.
export function imageAddress(text: string | null | undefined): string | null {
  if (typeof text !== 'string' || text === '') return null;
  if (isAssetAddress(text) || text.startsWith('/assets/') || text.startsWith('/branding/')) return text;
  return secureLink(text);
}

// Opens a safe link in the user's browser; a refused address does nothing, a failure is ignored.
export function openExternally(text: string | null | undefined, desktop = isDesktop, open = openUrl, win: Pick<Window, 'open'> | null = typeof window === 'undefined' ? null : window): void {
  const link = safeLink(text);
  if (link === null) return;
  if (desktop) {
    open(link).catch(() => {});
    return;
  }
  win?.open(link, '_blank', 'noopener,noreferrer');
}
