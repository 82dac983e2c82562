import createDOMPurify from 'dompurify';
import { JSDOM } from 'jsdom';
import { describe, expect, it, vi } from 'vitest';

import { imageAddress, openExternally, safeLink, secureLink } from '../src/rich/links';
import { renderMarkdown, sanitizeHtml } from '../src/rich/Markdown';

const purify = createDOMPurify(new JSDOM('').window as unknown as Window & typeof globalThis);
const dom = (html: string) => new JSDOM(`<body>${html}</body>`).window.document.body;

describe('safe links', () => {
  it.each<[string, string | null]>([
    ['https://modrinth.com/mod/sodium', 'https://modrinth.com/mod/sodium'],
    ['http://example.org', 'http://example.org/'],
    ['HTTPS://Example.ORG./a', 'https://example.org./a'],
    ['https://8.8.8.8/', 'https://8.8.8.8/'],
    ['https://100.63.0.1/', 'https://100.63.0.1/'],
    ['https://172.32.0.1/', 'https://172.32.0.1/'],
    ['javascript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['ftp://example.org/file', null],
    ['file:///etc/passwd', null],
    ['not a url', null],
    ['https://user@example.org/', null],
    ['https://user:pass@example.org/', null],
    ['https://exa\tmple.org/', null],
    ['https://example.org/\u0000', null],
    ['https://example.org/\u007f', null],
    ['https://localhost/', null],
    ['https://intranet/', null],
    ['https://printer.local/', null],
    ['https://a.localhost/', null],
    ['https://svc.internal/', null],
    ['https://nas.home/', null],
    ['https://router.lan/', null],
    ['https://[::1]/', null],
    ['https://[2001:db8::1]/', null],
    ['https://0.1.2.3/', null],
    ['https://10.1.2.3/', null],
    ['https://127.0.0.1/', null],
    ['https://169.254.1.1/', null],
    ['https://172.16.0.1/', null],
    ['https://172.20.0.1/', null],
    ['https://172.31.255.255/', null],
    ['https://192.168.1.1/', null],
    ['https://100.64.0.1/', null],
    ['https://100.100.0.1/', null],
    ['https://224.0.0.1/', null],
    ['https://255.255.255.255/', null],
  ])('%s', (text, expected) => {
    expect(safeLink(text)).toBe(expected);
  });

  it('takes only secure links for images, and the interface\'s own and asset addresses as they are', () => {
    expect(secureLink('http://example.org/a.png')).toBeNull();
    expect(secureLink('https://cdn.example.org/a.png')).toBe('https://cdn.example.org/a.png');
    for (const own of ['/assets/logo.png', '/branding/bird.svg', 'asset://localhost/%2Fhome%2Fa.png', 'http://asset.localhost/%2Fa.png', '/.pellix/asset/%2Fa.png'])
      expect(imageAddress(own)).toBe(own);
    expect([imageAddress(''), imageAddress(null), imageAddress('/etc/a.png'), imageAddress('http://example.org/a.png')]).toEqual([null, null, null, null]);
  });

  it('opens a safe link through the shell, or a new context without referrer in a browser; a refused one not at all', () => {
    const open = vi.fn(() => Promise.resolve());
    const win = { open: vi.fn(() => null) };
    openExternally('http://example.org/a', true, open, win);
    openExternally('https://10.0.0.1/', true, open, win);
    openExternally('https://example.org/b', false, open, win);
    expect(open.mock.calls).toEqual([['http://example.org/a']]);
    expect(win.open.mock.calls).toEqual([['https://example.org/b', '_blank', 'noopener,noreferrer']]);
  });
});

describe('sanitised rich text', () => {
  it.each<[string, string, (body: HTMLElement) => unknown, unknown]>([
    ['scripts', '<p>a</p><script>alert(1)</script>', (b) => b.querySelectorAll('script').length, 0],
    ['event handlers', '<img src="https://cdn.example.org/a.png" onerror="alert(1)"><p onclick="x()">t</p>', (b) => b.innerHTML.includes('onerror') || b.innerHTML.includes('onclick'), false],
    ['javascript: links', '<a href="javascript:alert(1)">x</a>', (b) => b.querySelector('a')?.hasAttribute('href'), false],
    ['data: links', '<a href="data:text/html,hi">x</a>', (b) => b.querySelector('a')?.hasAttribute('href'), false],
    ['data: images', '<img src="data:image/png;base64,AAAA">', (b) => b.querySelector('img')?.hasAttribute('src'), false],
    ['plain web images', '<img src="http://example.org/a.png">', (b) => b.querySelector('img')?.hasAttribute('src'), false],
    ['links to private hosts', '<a href="https://192.168.1.1/">x</a>', (b) => b.querySelector('a')?.hasAttribute('href'), false],
    ['forms and their fields', '<form action="https://example.org"><input name="q"><button>go</button></form><p>kept</p>', (b) => [b.querySelectorAll('form, input, button').length, b.textContent], [0, 'kept']],
    ['iframes', '<iframe src="https://example.org"></iframe><p>kept</p>', (b) => b.querySelectorAll('iframe').length, 0],
    ['media', '<video src="https://example.org/v.mp4"></video><audio src="https://example.org/a.mp3"></audio>', (b) => b.querySelectorAll('video, audio').length, 0],
    ['styles', '<style>body{display:none}</style><p style="color:red">t</p>', (b) => [b.querySelectorAll('style, [style]').length, b.textContent], [0, 't']],
    ['srcset', '<img src="https://cdn.example.org/a.png" srcset="https://evil.example.org/b.png 2x">', (b) => b.querySelector('img')?.hasAttribute('srcset'), false],
  ])('removes %s', (_, html, read, expected) => {
    expect(read(dom(sanitizeHtml(html, purify)))).toEqual(expected);
  });

  it('keeps safe links and secure images, marked to send no referrer', () => {
    const body = dom(sanitizeHtml('<a href="http://example.org/x">x</a><img src="https://cdn.example.org/a.png" alt="a">', purify));
    expect([body.querySelector('a')?.getAttribute('href'), body.querySelector('a')?.getAttribute('rel')]).toEqual(['http://example.org/x', 'noopener noreferrer']);
    expect([body.querySelector('img')?.getAttribute('src'), body.querySelector('img')?.getAttribute('referrerpolicy')]).toEqual(['https://cdn.example.org/a.png', 'no-referrer']);
  });

  it('renders GitHub-flavoured Markdown and drops its raw HTML', () => {
    const body = dom(
      renderMarkdown(
        ['| a | b |', '|---|---|', '| 1 | 2 |', '', '- [x] done', '', '~~old~~ https://modrinth.com', '', '<div>hidden block</div>', '', 'inline <b>bold</b> end'].join('\n'),
        purify,
      ),
    );
    expect(body.querySelectorAll('table td').length).toBe(2);
    expect(body.querySelector('input[type="checkbox"]')).toBeNull();
    expect(body.querySelector('del')?.textContent).toBe('old');
    expect(body.querySelector('a')?.getAttribute('href')).toBe('https://modrinth.com/');
    expect(body.textContent).not.toContain('hidden block');
    expect(body.querySelector('b')).toBeNull();
  });

  it('links Markdown only to safe addresses and shows images only from secure ones', () => {
    const body = dom(renderMarkdown('[a](javascript:alert(1)) [b](https://10.0.0.1/) [c](http://example.org/) ![x](http://example.org/a.png) ![y](https://cdn.example.org/y.png)', purify));
    expect([...body.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual([null, null, 'http://example.org/']);
    expect([...body.querySelectorAll('a')].every((a) => a.querySelector('.external-link-icon'))).toBe(true);
    expect([...body.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual(['https://cdn.example.org/y.png']);
    expect(body.querySelector('.markdown-image.unavailable')?.getAttribute('aria-label')).toBe('x');
  });
});
