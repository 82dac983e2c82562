// Rich text that strangers wrote, Markdown (GitHub flavour) or HTML, cleaned before it reaches the
// page: no scripts, handlers, frames, forms, media or styles; links only to safe addresses, images
// only from secure ones. Loaded on demand as its own chunk, so the main bundle stays small.
import DOMPurify, { type Config } from 'dompurify';
import { Marked, Renderer } from 'marked';

import { openExternally, safeLink, secureLink } from './links';

const kForbiddenTags = ['form', 'input', 'button', 'iframe', 'video', 'audio', 'style'];
const kForbiddenAttributes = ['style', 'srcset'];
// Drawn by the style sheet; the sanitiser allows no inline SVG.
const kExternalIcon = '<span class="external-link-icon" aria-hidden="true"></span>';

// A forbidden element goes with everything inside it: a form's button text or a frame's fallback
// must not stay behind as loose text.
const prepared = new WeakSet<object>();
function prepare(purify: typeof DOMPurify): void {
  if (prepared.has(purify)) return;
  prepared.add(purify);
  purify.addHook('uponSanitizeElement', (node, data) => {
    if (kForbiddenTags.includes(data.tagName)) node.textContent = '';
  });
}

// Cleans HTML and rechecks every link and image address the sanitiser let through.
export function sanitizeHtml(html: string, purify = DOMPurify): string {
  prepare(purify);
  const config: Config = { USE_PROFILES: { html: true }, FORBID_TAGS: kForbiddenTags, FORBID_ATTR: kForbiddenAttributes };
  const fragment = purify.sanitize(html, { ...config, RETURN_DOM_FRAGMENT: true }) as DocumentFragment;
  for (const link of fragment.querySelectorAll('a')) {
    const href = safeLink(link.getAttribute('href'));
    if (href === null) link.removeAttribute('href');
    else link.setAttribute('href', href);
    link.setAttribute('rel', 'noopener noreferrer');
  }
  for (const image of fragment.querySelectorAll('img')) {
    const src = secureLink(image.getAttribute('src'));
    if (src === null) image.removeAttribute('src');
    else image.setAttribute('src', src);
    image.setAttribute('referrerpolicy', 'no-referrer');
    image.setAttribute('loading', 'lazy');
  }
  const holder = fragment.ownerDocument.createElement('div');
  holder.append(fragment);
  return holder.innerHTML;
}

const escapeAttribute = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// Markdown with raw HTML dropped; links carry their checked address (and the address as written,
// which a click opens), images only a secure address. The result still goes through the sanitiser.
export function renderMarkdown(source: string, purify = DOMPurify): string {
  const renderer = new Renderer();
  renderer.html = () => '';
  renderer.link = function ({ href, title, tokens }) {
    const text = this.parser.parseInline(tokens);
    const safe = safeLink(href);
    const target = safe === null ? '' : ` href="${escapeAttribute(safe)}" data-href="${escapeAttribute(href)}"`;
    const tip = title ? ` title="${escapeAttribute(title)}"` : '';
    return `<a${target}${tip}>${text}${kExternalIcon}</a>`;
  };
  renderer.image = ({ href, text }) => {
    const src = secureLink(href);
    if (src === null) return `<span class="remote-image markdown-image unavailable" role="img" aria-label="${escapeAttribute(text ?? '')}"></span>`;
    return `<img class="markdown-image" src="${escapeAttribute(src)}" alt="${escapeAttribute(text ?? '')}" loading="lazy" referrerpolicy="no-referrer" draggable="false">`;
  };
  const marked = new Marked({ gfm: true, async: false, renderer });
  return sanitizeHtml(marked.parse(source) as string, purify);
}

// A click inside a link never navigates the window; the link opens in the user's browser.
function onClick(event: MouseEvent): void {
  const link = (event.target as Element | null)?.closest?.('a');
  if (!link) return;
  event.preventDefault();
  openExternally(link.getAttribute('data-href') ?? link.getAttribute('href'));
}

export default function Markdown({ source, format = 'markdown' }: { source: string; format?: 'markdown' | 'html' }) {
  const html = format === 'html' ? sanitizeHtml(source) : renderMarkdown(source);
  return <div class="markdown selectable" onClick={onClick} dangerouslySetInnerHTML={{ __html: html }} />;
}
