// The wallpaper registry: the built-in pictures followed by the user's imported ones, and the reload
// of the imported part, which runs in generations so that only the newest answer is used.

export type Ambient = 'off' | 'snow' | 'sakura' | 'autumn' | 'embers';

export interface WallpaperEntry {
  id: string;
  name: string;
  ambient: Ambient;
  app?: string;
  sidebar?: string;
  thumbnail?: string;
  custom: boolean;
}

// [id, name, ambient]; each picture is /backgrounds/<id>.webp with a thumbnail of the same name.
const builtinTable: [string, string, Ambient][] = [
  ['meadow', 'Sunny Meadow', 'off'],
  ['winter-island', 'Winter Island', 'snow'],
  ['frozen-lake', 'Frozen Lake', 'snow'],
  ['night-island', 'Night Island', 'snow'],
  ['amethyst-cave', 'Amethyst Cave', 'sakura'],
  ['end-eclipse', 'End Eclipse', 'sakura'],
  ['golden-mines', 'Golden Mines', 'autumn'],
  ['diamond-cave', 'Diamond Cave', 'off'],
  ['portal-hall', 'Portal Hall', 'sakura'],
  ['lush-cave', 'Lush Cave', 'autumn'],
  ['crimson-fortress', 'Crimson Fortress', 'embers'],
  ['deep-dungeon', 'Deep Dungeon', 'off'],
  ['nether-depths', 'Nether Depths', 'embers'],
  ['ashen-horizon', 'Ashen Horizon', 'snow'],
  ['crimson-horizon', 'Crimson Horizon', 'embers'],
  ['starlit-castle', 'Starlit Castle', 'snow'],
  ['garden', 'Garden Awakens', 'autumn'],
  ['newyear', 'Minecraft New Year', 'snow'],
];

export const builtinWallpaperIds = builtinTable.map(([id]) => id);

export const builtinWallpapers: readonly WallpaperEntry[] = builtinTable.map(([id, name, ambient]) => ({
  id,
  name,
  ambient,
  app: `/backgrounds/${id}.webp`,
  sidebar: `/backgrounds/${id}.webp`,
  thumbnail: `/backgrounds/thumbnails/${id}.webp`,
  custom: false,
}));

export const fallbackWallpaper = 'meadow';
export const fallbackSidebarArt = '/backgrounds/meadow.webp';

// A record of list_wallpapers.
export interface ImportedWallpaper {
  id: string;
  name: string;
  hash: string;
  target: 'app' | 'sidebar' | 'both';
  image: string;
  thumbnail: string;
}

export function registryOf(imported: readonly WallpaperEntry[]): WallpaperEntry[] {
  return [...builtinWallpapers, ...imported];
}

export function findWallpaper(registry: readonly WallpaperEntry[], id: string): WallpaperEntry | undefined {
  return registry.find((entry) => entry.id === id);
}

// What the reload needs from the shell: the command, the path conversion and a fetch for pictures
// that must travel as object URLs.
export interface WallpaperSource {
  list(): Promise<unknown>;
  toAssetUrl(path: string): string;
  fetch(url: string): Promise<{ ok: boolean; blob(): Promise<Blob> }>;
  createObjectUrl(blob: Blob): string;
  revokeObjectUrl(url: string): void;
  setTimeout(callback: () => void, ms: number): unknown;
}

export class WallpaperReadError extends Error {
  constructor() {
    super('Cannot read imported background');
  }
}

function isRecord(value: unknown): value is ImportedWallpaper {
  if (value === null || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return ['id', 'name', 'image', 'thumbnail'].every((k) => typeof v[k] === 'string') && ['app', 'sidebar', 'both'].includes(v.target as string);
}

// The imported part of the registry. `reload` starts a new generation; an answer that arrives after a
// newer reload started, or one in which any picture fails, changes nothing and frees what it made.
export class ImportedWallpapers {
  entries: WallpaperEntry[] = [];
  ready = false;
  private generation = 0;
  private urls: string[] = [];
  private disposed = false;

  constructor(
    private readonly source: WallpaperSource,
    private readonly onChange: () => void,
  ) {}

  async reload(): Promise<void> {
    const generation = ++this.generation;
    const made: string[] = [];
    const url = async (path: string): Promise<string> => {
      const converted = this.source.toAssetUrl(path);
      if (!converted.startsWith('asset:')) return converted;
      const answer = await this.source.fetch(converted);
      if (!answer.ok) throw new WallpaperReadError();
      const objectUrl = this.source.createObjectUrl(await answer.blob());
      made.push(objectUrl);
      return objectUrl;
    };
    const release = (list: string[]) => list.forEach((u) => this.source.revokeObjectUrl(u));
    try {
      const records = await this.source.list();
      if (!Array.isArray(records)) throw new TypeError('list_wallpapers answered no list');
      const entries = await Promise.all(
        records.map(async (record): Promise<WallpaperEntry> => {
          if (!isRecord(record)) throw new TypeError('list_wallpapers answered a malformed record');
          const [image, thumbnail] = await Promise.all([url(record.image), url(record.thumbnail)]);
          return {
            id: record.id,
            name: record.name,
            ambient: 'off',
            custom: true,
            thumbnail,
            ...(record.target !== 'sidebar' ? { app: image } : {}),
            ...(record.target !== 'app' ? { sidebar: image } : {}),
          };
        }),
      );
      if (generation !== this.generation || this.disposed) {
        release(made);
        return;
      }
      const old = this.urls;
      this.entries = entries;
      this.urls = made;
      this.source.setTimeout(() => release(old), 1000);
    } catch (error) {
      release(made);
      throw error;
    } finally {
      const first = !this.ready;
      this.ready = true;
      if (!this.disposed && (first || generation === this.generation)) this.onChange();
    }
  }

  dispose(): void {
    this.disposed = true;
    this.generation++;
    this.urls.forEach((u) => this.source.revokeObjectUrl(u));
    this.urls = [];
  }
}
