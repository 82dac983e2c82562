// Which link clicks leave the window: a plain left click on a link with target "_blank", or a left
// click with Ctrl or Shift held, on a web, mail or telephone address. Those open in the system
// browser instead of navigating the window (which only ever shows the application's own pages).

export interface LinkClick {
  defaultPrevented: boolean;
  button: number;
  altKey: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
}

export interface ClickedLink {
  href: string;
  target: string;
}

const kExternalProtocols = ['http:', 'https:', 'mailto:', 'tel:'];

// The address to hand to the opener, or null when the click stays with the page.
export function externalLinkUrl(click: LinkClick, link: ClickedLink | null, baseUri: string): string | null {
  if (click.defaultPrevented || click.button !== 0 || click.altKey || click.metaKey) return null;
  if (!link) return null;
  if (link.target !== '_blank' && !click.ctrlKey && !click.shiftKey) return null;
  let url: URL;
  try {
    url = new URL(link.href, baseUri);
  } catch {
    return null;
  }
  return kExternalProtocols.includes(url.protocol) ? url.href : null;
}
