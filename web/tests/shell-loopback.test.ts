import { describe, expect, it, vi } from 'vitest';

import { installBridge, type ShellWindow } from '../shell/install';
import { kLoopbackAssetBase, loopbackTransport, offerTransport, type LoopbackDeps } from '../shell/loopback_transport';
import type { PellixApi } from '../shell/page_api';

const token = 'a'.repeat(64);

function answer(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

// A fetch that answers from `reply` and records each request, and an EventSource class that
// records what it was opened on and which names were asked for.
function fakes(reply: (url: string, init: RequestInit) => Response | Promise<Response>) {
  const requests: { url: string; init: RequestInit }[] = [];
  const sources: { url: string; names: Map<string, (event: MessageEvent<string>) => void> }[] = [];
  const deps: LoopbackDeps = {
    fetch: vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
      requests.push({ url: String(url), init: init ?? {} });
      return reply(String(url), init ?? {});
    }) as unknown as typeof fetch,
    EventSource: class {
      private readonly record: (typeof sources)[number];
      constructor(url: string) {
        this.record = { url, names: new Map() };
        sources.push(this.record);
      }
      addEventListener(name: string, listener: (event: MessageEvent<string>) => void) {
        this.record.names.set(name, listener);
      }
    } as unknown as LoopbackDeps['EventSource'],
  };
  return { deps, requests, sources };
}

describe('test host transport', () => {
  it('posts a call with the token and its JSON arguments and answers with the ok value', async () => {
    const { deps, requests } = fakes(() => answer(200, { ok: { platform: 'linux' } }));
    const transport = loopbackTransport(token, deps)(() => {});
    await expect(transport.invoke('window:set_size', { width: 1, height: 2 })).resolves.toEqual({ platform: 'linux' });
    await expect(transport.invoke('show_main_window')).resolves.toEqual({ platform: 'linux' });
    expect(requests.map((r) => [r.url, r.init.method, r.init.body])).toEqual([
      ['/invoke/window%3Aset_size', 'POST', '{"width":1,"height":2}'],
      ['/invoke/show_main_window', 'POST', '{}'],
    ]);
    expect(requests[0].init.headers).toEqual({ 'X-Pellix-Token': token, 'Content-Type': 'application/json' });
    expect(transport.assetBase).toBe(kLoopbackAssetBase);
  });

  it('sends bytes as they are', async () => {
    const { deps, requests } = fakes(() => answer(200, { ok: null }));
    const bytes = new Uint8Array([1, 2, 3]);
    await expect(loopbackTransport(token, deps)(() => {}).invoke('import', bytes)).resolves.toBeNull();
    expect(requests[0].init.body).toBe(bytes);
    expect((requests[0].init.headers as Record<string, string>)['Content-Type']).toBe('application/octet-stream');
  });

  it.each([
    ['the error value of a refused command', () => answer(200, { error: 'Not allowed' }), 'Not allowed'],
    ['a refusal of the host itself', () => answer(401, 'Unauthorized'), 'test host refused the call: 401'],
    ['a request that never arrived', () => Promise.reject(new TypeError('fetch failed')), 'TypeError: fetch failed'],
  ] as const)('rejects with %s', async (_, reply, error) => {
    const { deps } = fakes(reply);
    await expect(loopbackTransport(token, deps)(() => {}).invoke('x')).rejects.toBe(error);
  });

  it('opens one event stream with the token and hands each named event on', () => {
    const { deps, sources } = fakes(() => answer(200, { ok: null }));
    const delivered: [string, string][] = [];
    const transport = loopbackTransport(token, deps)((name, text) => delivered.push([name, text]));
    expect(sources).toHaveLength(0);
    transport.subscribe('pellix://resize');
    transport.subscribe('backend-error');
    expect(sources.map((s) => s.url)).toEqual([`/events?token=${token}`]);
    sources[0].names.get('pellix://resize')!({ data: '{"width":1}' } as MessageEvent<string>);
    expect(delivered).toEqual([['pellix://resize', '{"width":1}']]);
  });

  it('is what the bridge script after it picks up', async () => {
    const { deps, requests } = fakes(() => answer(200, { ok: true }));
    const document = { baseURI: '', addEventListener: () => {} };
    const page = { fetch: deps.fetch, EventSource: deps.EventSource, document };
    offerTransport(page as unknown as Window & typeof globalThis, token);
    installBridge(page as unknown as ShellWindow);
    const api = (page as unknown as ShellWindow).__PELLIX__ as PellixApi;
    await expect(api.window.isVisible()).resolves.toBe(true);
    expect(requests[0].url).toBe('/invoke/window%3Ais_visible');
    expect(api.convertFileSrc('/x')).toBe('/.pellix/asset/%2Fx');
  });
});
