// What the content manager shows: the mode, the provider and kind, the installed view's filter and
// selection, the search shared by both modes, the browse sort and paging, the chosen world, and the
// project whose details browse mode has open (reported for presence while it is).
import { useRef, useState } from 'preact/hooks';

import { useProjectPresence } from '../../../presence/presence';
import type { BrowseHandle } from './BrowseView';
import { pruneSelection, shaderSupportQuery, type Filter, type Item, type Kind } from './content_logic';

export type Mode = 'installed' | 'browse';

export function useContentView(startInBrowse: boolean) {
  const [mode, setMode] = useState<Mode>(startInBrowse ? 'browse' : 'installed');
  const [provider, setProvider] = useState('modrinth');
  const [kind, setKind] = useState<Kind>('mod');
  const [filter, setFilter] = useState<Filter>('all');
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [query, setQuery] = useState('');
  const [world, setWorld] = useState('');
  const [offset, setOffset] = useState(0);
  const [sort, setSort] = useState('relevance');
  const [strict, setStrict] = useState(true);
  const [detailsOpen, setDetailsOpen] = useState<{ title: string } | null>(null);
  const browse = useRef<BrowseHandle | null>(null);

  useProjectPresence(detailsOpen ? { name: detailsOpen.title, provider, category: kind } : null);

  const closeDetails = () => browse.current?.closeDetails();

  return {
    mode,
    provider,
    kind,
    filter,
    selection,
    query,
    world,
    offset,
    sort,
    strict,
    detailsOpen,
    browse,
    setMode,
    setFilter,
    setSelection,
    setWorld,
    setOffset,
    setDetailsOpen,
    closeDetails,

    // After an inventory refresh only the ids that still name an item stay selected.
    keepSelected: (items: readonly Item[]) => setSelection((current) => pruneSelection(current, items)),
    clearSelection: () => setSelection(new Set()),

    chooseKind(next: Kind) {
      setKind(next);
      setOffset(0);
      closeDetails();
      setSelection(new Set());
      setQuery('');
    },

    switchMode(next: Mode) {
      closeDetails();
      setQuery('');
      setOffset(0);
      setMode(next);
    },

    chooseProvider(next: string) {
      closeDetails();
      setProvider(next);
      setMode('browse');
      setOffset(0);
    },

    search(text: string) {
      setQuery(text);
      setOffset(0);
    },

    chooseSort(next: string) {
      setSort(next);
      setOffset(0);
    },

    chooseStrict(on: boolean) {
      setStrict(on);
      setOffset(0);
    },

    // Browses for the shader loader that suits the instance's loader.
    findShaderSupport(loader: string) {
      setKind('mod');
      setMode('browse');
      setQuery(shaderSupportQuery(loader));
      setOffset(0);
      closeDetails();
    },

    // After an install: the installed view, unfiltered, with nothing selected.
    showInstalled() {
      setQuery('');
      setSelection(new Set());
      setFilter('all');
      closeDetails();
      setMode('installed');
    },
  };
}

export type ContentView = ReturnType<typeof useContentView>;
