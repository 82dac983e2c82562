// The desktop window's transport: each call is posted to the script-message handler "pellix" as the
// JSON text {"id", "cmd", "args"} (or "bytes", base64, for a binary body); the host settles it by
// running `__pellix_ipc.reply(id, ok, text)` and delivers events by `__pellix_ipc.event(name, text)`,
// every text a JSON document that the page parses.
import type { Transport } from './page_api';

export const kAssetBase = 'asset://localhost/';

// What the host's scripts call; the bridge puts it on the window as `__pellix_ipc`.
export interface PageIpc {
  reply(id: number, ok: boolean, text: string): void;
  event(name: string, text: string): void;
}

export function toBase64(data: ArrayBuffer | ArrayBufferView): string {
  const bytes =
    data instanceof ArrayBuffer ? new Uint8Array(data) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  let text = '';
  // In slices, so that a large body does not exceed the engine's argument limit.
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000) as unknown as number[]);
  return btoa(text);
}

function isBinary(args: unknown): args is ArrayBuffer | ArrayBufferView {
  return args instanceof ArrayBuffer || ArrayBuffer.isView(args);
}

export function webkitTransport(
  post: (text: string) => void,
  deliver: (name: string, text: string) => void,
): { transport: Transport; ipc: PageIpc } {
  const pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: unknown) => void }>();
  let nextCall = 1;

  const invoke = (cmd: string, args?: unknown) =>
    new Promise<unknown>((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      const message: { id: number; cmd: string; args?: unknown; bytes?: string } = { id, cmd: String(cmd) };
      if (isBinary(args)) message.bytes = toBase64(args);
      else message.args = args === undefined ? {} : args;
      try {
        post(JSON.stringify(message));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });

  const ipc: PageIpc = Object.freeze({
    reply(id: number, ok: boolean, text: string) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      const value: unknown = JSON.parse(text);
      if (ok) call.resolve(value);
      else call.reject(value);
    },
    event(name: string, text: string) {
      deliver(name, text);
    },
  });

  // Every event reaches the page through `ipc.event`; there is nothing to subscribe to.
  return { transport: { invoke, subscribe: () => {}, assetBase: kAssetBase }, ipc };
}
