// The store as the component tree sees it: a context and a hook that re-renders on every change.
import { createContext, type ComponentChildren } from 'preact';
import { useContext } from 'preact/hooks';

import { useStore } from '../ui/store';
import type { VisualSettingsStore } from './store';

export const AppearanceContext = createContext<VisualSettingsStore | null>(null);

export function AppearanceProvider({ store, children }: { store: VisualSettingsStore; children: ComponentChildren }) {
  return <AppearanceContext.Provider value={store}>{children}</AppearanceContext.Provider>;
}

export function useAppearance(): VisualSettingsStore {
  const store = useContext(AppearanceContext);
  if (!store) throw new Error('useAppearance outside the appearance provider');
  useStore(store);
  return store;
}
