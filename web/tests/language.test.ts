// @vitest-environment jsdom
// The language context: the provider's choice reaches every component's texts, and a change of
// language re-renders them with the other half of their tables.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { LanguageProvider, useLanguage, useSetLanguage, useTexts } from '../src/texts/language';
import { controlsTexts } from '../src/texts/controls';
import { languageKey, type Language } from '../src/texts/texts';

const greetings = { en: { hello: 'Hello' }, ru: { hello: 'Привет' } };

let switchTo: (language: Language) => void = () => {};

function Probe() {
  const texts = useTexts(greetings);
  const language = useLanguage();
  switchTo = useSetLanguage();
  return h('p', { 'data-language': language }, `${texts.hello} / ${useTexts(controlsTexts).selectFallbackName}`);
}

describe('language context', () => {
  let root: HTMLElement;
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.lang = '';
    root = document.createElement('div');
    document.body.append(root);
  });
  afterEach(() => {
    render(null, root);
    root.remove();
  });

  const shown = () => root.querySelector('p')!;

  it('renders the stored choice and re-renders with the other table when the language changes', () => {
    localStorage.setItem(languageKey, 'en');
    act(() => render(h(LanguageProvider, null, h(Probe, null)), root));
    expect(shown().textContent).toBe(`Hello / ${controlsTexts.en.selectFallbackName}`);
    expect(shown().dataset.language).toBe('en');
    expect(document.documentElement.lang).toBe('en');

    act(() => switchTo('ru'));
    expect(shown().textContent).toBe(`Привет / ${controlsTexts.ru.selectFallbackName}`);
    expect(shown().dataset.language).toBe('ru');
    expect(document.documentElement.lang).toBe('ru');
    expect(localStorage.getItem(languageKey)).toBe('ru');

    act(() => switchTo('en'));
    expect(shown().textContent).toBe(`Hello / ${controlsTexts.en.selectFallbackName}`);
    expect(localStorage.getItem(languageKey)).toBe('en');
  });

  it('starts in Russian when Russian is the stored choice', () => {
    localStorage.setItem(languageKey, 'ru');
    act(() => render(h(LanguageProvider, null, h(Probe, null)), root));
    expect(shown().textContent).toBe(`Привет / ${controlsTexts.ru.selectFallbackName}`);
    expect(document.documentElement.lang).toBe('ru');
  });

  it('gives English to a component rendered without a provider', () => {
    act(() => render(h(Probe, null), root));
    expect(shown().textContent).toBe(`Hello / ${controlsTexts.en.selectFallbackName}`);
  });
});
