// Where the appearance provider sits in the tree, between the bridge and the start-up gate: it
// sets the look's root attributes and draws the wallpaper behind the frame. Until it arrives the
// page keeps the colour mode the start-up script chose.
import type { ComponentChildren } from 'preact';

export function AppearanceSlot({ children }: { children: ComponentChildren }) {
  return <>{children}</>;
}
