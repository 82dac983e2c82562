// The test host's transport (pellix-testhost, never the desktop window): a call is a POST to
// /invoke/<command> with the run's token, answered {"ok": value} or {"error": value}; events arrive
// through one EventSource on /events, one listener per event name.
import type { Transport, TransportFactory } from './page_api';

export const kLoopbackAssetBase = '/.pellix/asset/';

export interface LoopbackDeps {
  fetch: typeof fetch;
  EventSource: new (url: string) => Pick<EventSource, 'addEventListener'>;
}

export function loopbackTransport(token: string, deps: LoopbackDeps): TransportFactory {
  return (deliver) => {
    let source: Pick<EventSource, 'addEventListener'> | null = null;

    async function invoke(cmd: string, args?: unknown): Promise<unknown> {
      const binary = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      let response: Response;
      try {
        response = await deps.fetch('/invoke/' + encodeURIComponent(String(cmd)), {
          method: 'POST',
          headers: {
            'X-Pellix-Token': token,
            'Content-Type': binary ? 'application/octet-stream' : 'application/json',
          },
          body: binary ? (args as BodyInit) : JSON.stringify(args === undefined ? {} : args),
        });
      } catch (error) {
        throw String(error);
      }
      if (!response.ok) throw 'test host refused the call: ' + response.status;
      const answer = (await response.json()) as { ok?: unknown; error?: unknown };
      if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
      throw answer.error;
    }

    function subscribe(name: string): void {
      source ??= new deps.EventSource('/events?token=' + encodeURIComponent(token));
      source.addEventListener(name, (event) => deliver(name, (event as MessageEvent<string>).data));
    }

    const transport: Transport = { invoke, subscribe, assetBase: kLoopbackAssetBase };
    return transport;
  };
}

// Leaves the transport for the bridge script that follows this one.
export function offerTransport(win: Window & typeof globalThis, token: string): void {
  Object.defineProperty(win, '__pellix_transport', {
    value: loopbackTransport(token, { fetch: win.fetch.bind(win), EventSource: win.EventSource }),
    configurable: true,
  });
}
