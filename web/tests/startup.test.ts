import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it, vi } from 'vitest';

import { markStartupReady, pickStartupMode, showAfterTwoFrames } from '../src/ui/startup';

const html = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'index.html'), 'utf8');

// Runs the page's inline start-up script against a stand-in document and storage.
function runInlineScript(stored: string | null | Error, prefersLight: boolean) {
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  expect(scripts).toHaveLength(1);
  const attributes = new Map<string, string>();
  const documentElement = { setAttribute: (name: string, value: string) => attributes.set(name, value) };
  const window = {
    localStorage: {
      getItem: () => {
        if (stored instanceof Error) throw stored;
        return stored;
      },
    },
    matchMedia: (query: string) => ({ matches: query === '(prefers-color-scheme: light)' && prefersLight }),
  };
  new Function('window', 'document', scripts[0])(window, { documentElement });
  return attributes;
}

describe('start-up', () => {
  const cases: [string | null, boolean, string][] = [
    ['system', true, 'light'],
    ['system', false, 'dark'],
    ['light', false, 'light'],
    ['dark', true, 'dark'],
    ['amoled', true, 'amoled'],
    ['neon', true, 'amoled'],
    [null, true, 'amoled'],
  ];

  it.each(cases)('stored mode %s (prefers light: %s) becomes %s', (stored, prefersLight, mode) => {
    expect(pickStartupMode(stored, prefersLight)).toBe(mode);
    const attributes = runInlineScript(stored, prefersLight);
    expect(attributes.get('data-mode')).toBe(mode);
    expect(attributes.get('data-startup')).toBe('loading');
  });

  it('chooses amoled when storage cannot be read', () => {
    expect(runInlineScript(new Error('denied'), true).get('data-mode')).toBe('amoled');
  });

  it('carries the style-nonce placeholder once, on the inline style', () => {
    expect(html.match(/__PELLIX_STYLE_NONCE__/g)).toHaveLength(1);
    expect(html).toMatch(/<style nonce="__PELLIX_STYLE_NONCE__">/);
  });

  it('marks the start-up ready and announces it', () => {
    const attributes = new Map<string, string>();
    const doc = { documentElement: { setAttribute: (n: string, v: string) => attributes.set(n, v) } } as unknown as Document;
    const events: string[] = [];
    const win = { dispatchEvent: (e: Event) => events.push(e.type) } as unknown as Window;
    markStartupReady(doc, win);
    expect(attributes.get('data-startup')).toBe('ready');
    expect(events).toEqual(['pellix-startup-ready']);
  });

  it('shows the window only after two frames', () => {
    const frames: (() => void)[] = [];
    const show = vi.fn();
    showAfterTwoFrames(show, (callback) => frames.push(callback));
    frames.shift()!();
    expect(show).not.toHaveBeenCalled();
    frames.shift()!();
    expect(show).toHaveBeenCalledTimes(1);
  });
});
