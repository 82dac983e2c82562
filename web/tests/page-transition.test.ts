// @vitest-environment jsdom
// The frame's page transition: the old page fades out before the new one rises in, and going back
// to the page still shown before the fade ends leaves that page fully shown.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { usePageTransition } from '../src/frame/page_transition';

function Probe({ page }: { page: string }) {
  const [shown, phase] = usePageTransition(page);
  return h('p', { 'data-shown': shown, 'data-phase': phase });
}

describe('page transition', () => {
  let root: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers();
    root = document.createElement('div');
    document.body.append(root);
  });
  afterEach(() => {
    render(null, root);
    root.remove();
    vi.useRealTimers();
  });

  const state = () => {
    const p = root.querySelector('p')!;
    return [p.dataset.shown, p.dataset.phase];
  };
  const show = (page: string) => act(() => render(h(Probe, { page }), root));
  const wait = (ms: number) =>
    act(() => {
      vi.advanceTimersByTime(ms);
    });

  it('fades the old page out, then shows the new one entering', () => {
    show('library');
    expect(state()).toEqual(['library', 'idle']);
    show('home');
    expect(state()).toEqual(['library', 'leaving']);
    wait(100);
    expect(state()).toEqual(['home', 'entering']);
  });

  it('keeps the shown page fully shown when the choice returns to it before the fade ends', () => {
    show('library');
    show('home');
    wait(50);
    show('library');
    wait(200);
    expect(state()).toEqual(['library', 'idle']);
  });
});
