// @vitest-environment jsdom
// The tooltip layer: shown 180 ms after the pointer or the focus arrives, gone with the
// pointer; a press hides it, and it stays away while the pointer rests on the pressed element and the
// focus the press gave it stays, so that a click in the compact sidebar leaves no name over the page.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { TooltipLayer, tooltipDelayMs } from '../src/ui/Tooltip';

describe('tooltip layer', () => {
  let root: HTMLElement;
  let button: HTMLButtonElement;
  let icon: HTMLElement;
  let page: HTMLInputElement;
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<aside class="sidebar compact"><button data-tooltip="Library"><svg></svg></button></aside><input type="search" />';
    button = document.querySelector('button')!;
    icon = button.querySelector('svg') as unknown as HTMLElement;
    page = document.querySelector('input')!;
    root = document.createElement('div');
    document.body.append(root);
    act(() => render(h(TooltipLayer, {}), root));
  });
  afterEach(() => {
    act(() => render(null, root));
    vi.useRealTimers();
  });

  const shown = () => document.querySelector('.pellix-tooltip')?.textContent ?? null;
  const wait = (ms = tooltipDelayMs + 20) =>
    act(() => {
      vi.advanceTimersByTime(ms);
    });
  const fire = (target: EventTarget, type: string, init: Record<string, unknown> = {}) =>
    act(() => {
      const event = type.startsWith('focus') ? new FocusEvent(type, { bubbles: true, ...init }) : new MouseEvent(type, { bubbles: true, ...init });
      target.dispatchEvent(event);
    });

  it('names the element after a moment and goes when the pointer leaves', () => {
    fire(icon, 'pointerover');
    expect(shown()).toBeNull();
    wait();
    expect(shown()).toBe('Library');
    fire(icon, 'pointerout', { relatedTarget: page });
    expect(shown()).toBeNull();
  });

  it('hides on a press and stays away while the pointer rests and the focus stays', () => {
    fire(icon, 'pointerover');
    wait();
    expect(shown()).toBe('Library');
    fire(icon, 'pointerdown');
    expect(shown()).toBeNull();
    // The press focuses the button, and the pointer moves within it: still nothing.
    fire(button, 'focusin');
    fire(icon, 'pointerout', { relatedTarget: button });
    fire(button, 'pointerover');
    wait(1000);
    expect(shown()).toBeNull();
    // Once the pointer has left and comes back, the name shows again.
    fire(button, 'pointerout', { relatedTarget: page });
    fire(page, 'pointerover');
    fire(icon, 'pointerover');
    wait();
    expect(shown()).toBe('Library');
  });

  it('a press before the tooltip has shown cancels it', () => {
    fire(icon, 'pointerover');
    wait(100);
    fire(icon, 'pointerdown');
    fire(button, 'focusin');
    wait(1000);
    expect(shown()).toBeNull();
  });
});
