// The interface's line icons, drawn on a 24-unit grid with the current text colour.
const kPaths = {
  home: 'M3 11 12 4l9 7M5 10v10h5v-6h4v6h5V10',
  discover: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18ZM15.5 8.5l-2 5-5 2 2-5 5-2Z',
  library: 'M4 5h4v15H4zM10 5h4v15h-4zM16.5 5.5l3.5-1 3 14.5-3.6.9Z',
  downloads: 'M12 4v11M7 10l5 5 5-5M5 20h14',
  download: 'M12 4v11M7 10l5 5 5-5M5 20h14',
  screenshots: 'M4 6h16v12H4zM8 14l3-3 3 3 2-2 3 3M9 9.5h.01',
  activity: 'M3 12h4l3-7 4 14 3-7h4',
  settings:
    'M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6ZM19 12a7 7 0 0 0-.1-1.2l2-1.6-2-3.4-2.4 1a7 7 0 0 0-2-1.2L14 3h-4l-.4 2.6a7 7 0 0 0-2 1.2l-2.5-1-2 3.4 2.1 1.6a7 7 0 0 0 0 2.4l-2 1.6 2 3.4 2.4-1a7 7 0 0 0 2 1.2L10 21h4l.4-2.6a7 7 0 0 0 2-1.2l2.4 1 2-3.4-2-1.6c.1-.4.2-.8.2-1.2Z',
  copy: 'M9 9h11v11H9zM5 15H4V4h11v1',
  close: 'M6 6l12 12M18 6 6 18',
  minimize: 'M6 12h12',
  maximize: 'M6 6h12v12H6z',
  restore: 'M8 8h10v10H8zM6 16V6h10',
  alert: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18ZM12 7v6M12 16.5h.01',
  warning: 'M12 3 2 20h20L12 3ZM12 10v4M12 17h.01',
  check: 'M5 12.5 10 17l9-10',
  update: 'M20 11a8 8 0 0 0-14.5-4M4 4v4h4M4 13a8 8 0 0 0 14.5 4M20 20v-4h-4',
  wrench: 'M14.5 5.5a4 4 0 0 0 5 5L12 18a2.1 2.1 0 0 1-3-3l7.5-7.5a4 4 0 0 1-2-2Z',
  play: 'M7 4v16l13-8L7 4Z',
  network: 'M2 9a15 15 0 0 1 20 0M5.5 12.5a10 10 0 0 1 13 0M9 16a5 5 0 0 1 6 0M12 19.5h.01',
  user: 'M12 4a4 4 0 1 0 0 8 4 4 0 0 0 0-8ZM4 20a8 8 0 0 1 16 0',
  collapse: 'M15 6l-6 6 6 6',
  expand: 'M9 6l6 6-6 6',
  retry: 'M20 11a8 8 0 1 0-2.3 5.7M20 4v7h-7',
} as const;

export type IconName = keyof typeof kPaths;

// One line icon: the path `d` drawn on the 24-unit grid with the current text colour.
export function LineIcon({ name, d, size }: { name: string; d: string; size: number }) {
  return (
    <svg
      class={`icon icon-${name}`}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={d} />
    </svg>
  );
}

export function Icon({ name, size = 18 }: { name: IconName; size?: number }) {
  return <LineIcon name={name} d={kPaths[name]} size={size} />;
}
