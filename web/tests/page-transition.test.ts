// @vitest-environment jsdom
// The frame's page transition: the old page fades out before the new one rises in, and going back
// to the page still shown before the fade ends leaves that page fully shown. The page area is keyed
// by the open project or by the page name, and the page leaving keeps drawing what it drew.
import { h, options, render } from 'preact';
import { act, setupRerender } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { pageKey, usePageTransition } from '../src/frame/page_transition';

// `page` is the key; `draws` what the frame would draw for it now (by default the key in capitals).
function Probe({ page, draws }: { page: string; draws?: string }) {
  const { key, content, phase } = usePageTransition(page, draws ?? page.toUpperCase());
  return h('p', { 'data-shown': key, 'data-phase': phase }, content);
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
  const show = (page: string, draws?: string) => act(() => render(h(Probe, { page, draws }), root));
  const drawn = () => root.querySelector('p')!.textContent;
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

  it('keeps drawing the leaving page as it was, whatever the frame draws for the new key', () => {
    show('discover', 'Discover, page 2');
    expect(drawn()).toBe('Discover, page 2');
    // A project opens over Discover: the frame now draws the project, but Discover fades out first.
    show('project-modrinth-sodium', 'Sodium');
    expect(state()).toEqual(['discover', 'leaving']);
    expect(drawn()).toBe('Discover, page 2');
    wait(100);
    expect(state()).toEqual(['project-modrinth-sodium', 'entering']);
    expect(drawn()).toBe('Sodium');
    // Leaving the project for the Library: the project, closed already, is what fades out.
    show('library', 'Library');
    expect(state()).toEqual(['project-modrinth-sodium', 'leaving']);
    expect(drawn()).toBe('Sodium');
    wait(100);
    expect(state()).toEqual(['library', 'entering']);
    expect(drawn()).toBe('Library');
  });

  it('follows what the shown page draws while it stays chosen', () => {
    show('project-modrinth-sodium', 'Sodium, loading versions');
    show('project-modrinth-sodium', 'Sodium, 3 versions');
    expect(state()).toEqual(['project-modrinth-sodium', 'idle']);
    expect(drawn()).toBe('Sodium, 3 versions');
  });

  it('keys the page area by the open project, else by the page name', () => {
    expect(pageKey('discover', null)).toBe('discover');
    expect(pageKey('home', undefined)).toBe('home');
    expect(pageKey('discover', { provider: 'modrinth', project_id: 'AANobbMI' })).toBe('project-modrinth-AANobbMI');
    expect(pageKey('library', { provider: 'curseforge', project_id: 238222 })).toBe('project-curseforge-238222');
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
