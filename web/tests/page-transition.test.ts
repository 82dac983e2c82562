// @vitest-environment jsdom
// The frame's page transition: the old page fades out before the new one rises in, and going back
// to the page still shown before the fade ends leaves that page fully shown.
import { h, options, render } from 'preact';
import { act, setupRerender } from 'preact/test-utils';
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

  // The fade's timer can fire after a render and before that render's effect runs: the effect then
  // must compare the new choice with the page the timer has just shown, not with the one its render
  // saw. Here the effects and the renders wait until the test lets them run.
  it('follows a choice made in the last moment of a fade to the page chosen last', () => {
    const rerender = setupRerender();
    const effects: (() => void)[] = [];
    const ownFrame = options.requestAnimationFrame;
    options.requestAnimationFrame = (callback) => void effects.push(callback);
    const runEffects = () => effects.splice(0).forEach((callback) => callback());
    try {
      render(h(Probe, { page: 'library' }), root);
      runEffects();
      render(h(Probe, { page: 'home' }), root);
      runEffects();
      vi.advanceTimersByTime(99);
      // Library again, drawn; its effect has not run when the fade to Home ends.
      render(h(Probe, { page: 'library' }), root);
      vi.advanceTimersByTime(1);
      rerender();
      runEffects();
      for (let i = 0; i < 4; i++) {
        vi.advanceTimersByTime(100);
        rerender();
        runEffects();
      }
      expect(state()[0]).toBe('library');
    } finally {
      options.requestAnimationFrame = ownFrame;
      options.debounceRendering = undefined;
    }
  });
});
