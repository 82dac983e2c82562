// The appearance provider's place in the tree, between the bridge and the start-up gate: it gives
// the components the visual settings store, draws the window-wide layers (the wallpaper backdrop or
// the window veil, the ambient particles, the tooltip and the text menu) behind and around the
// frame, and connects the store to the bridge for the imported wallpapers.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect } from 'preact/hooks';

import { appearance, AppearanceProvider, connectBridge } from '../appearance';
import { AppearanceLayers } from '../appearance/Layers';
import { useBackend } from '../bridge/BackendProvider';

export function AppearanceSlot({ children }: { children: ComponentChildren }) {
  const { run } = useBackend();
  useLayoutEffect(() => connectBridge((command, args) => run(command, args)), []);
  return (
    <AppearanceProvider store={appearance}>
      <AppearanceLayers />
      {children}
    </AppearanceProvider>
  );
}
