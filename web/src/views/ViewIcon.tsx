// Line icons the views need beyond the frame's set, drawn the same way on the same grid.
import { Icon, LineIcon, type IconName } from '../ui/icons';

const kPaths = {
  square: 'M6 6h12v12H6z',
  trash: 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6',
  coffee: 'M4 9h12v6a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5V9ZM16 11h2a2 2 0 0 1 0 4h-2M8 3v3M12 3v3',
  search: 'M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14ZM20 20l-4-4',
  folder: 'M3 6h6l2 2h10v11H3z',
  file: 'M6 3h8l4 4v14H6zM14 3v4h4',
  arrowDown: 'M12 5v14M6 13l6 6 6-6',
  picture: 'M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4M15 9h.01',
} as const;

export type ViewIconName = keyof typeof kPaths | IconName;

export function ViewIcon({ name, size = 18 }: { name: ViewIconName; size?: number }) {
  if (!Object.hasOwn(kPaths, name)) return <Icon name={name as IconName} size={size} />;
  return <LineIcon name={name} d={kPaths[name as keyof typeof kPaths]} size={size} />;
}
