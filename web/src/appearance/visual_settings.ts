// The visual settings record kept under "pellix-visual": its members, the regular defaults, the
// record a first start uses, and the reading rules that turn whatever is stored into a valid record.
// Reading never fails: bad JSON gives the first-run record, a bad member its default, an
// out-of-range number its nearest bound.

export const materialStyles = ['solid', 'soft', 'vibrancy', 'glass', 'clear', 'liquid', 'transparent'] as const;
export type MaterialStyle = (typeof materialStyles)[number];

export const materialCategoryNames = ['cards', 'buttons', 'sidebar', 'popovers', 'dialogs', 'inputs', 'titlebar', 'floating'] as const;
export type MaterialCategory = (typeof materialCategoryNames)[number];

export const materialPresetNames = [
  'pellix', 'solid', 'soft', 'vibrancy', 'glass', 'clear', 'liquid', 'transparent', 'graphite', 'minimal', 'amoled',
] as const;
export type MaterialPreset = (typeof materialPresetNames)[number] | 'custom';

export const windowMaterials = ['solid', 'transparent', 'acrylic', 'mica', 'mica-alt'] as const;
export type WindowMaterialName = (typeof windowMaterials)[number];

export const ambientEffects = ['off', 'automatic', 'sakura', 'snow', 'autumn', 'embers'] as const;
export type AmbientChoice = (typeof ambientEffects)[number];

export const fonts = ['Nunito', 'Manrope', 'Plus Jakarta Sans', 'Rubik', 'Monocraft'] as const;
export type FontName = (typeof fonts)[number];

export const treatmentPositions = ['center', 'top', 'bottom', 'left', 'right'] as const;

export interface Treatment {
  brightness: number;
  saturation: number;
  overlay: number;
  vignette: number;
  zoom: number;
  position: (typeof treatmentPositions)[number];
}

export interface VisualSettings {
  sidebarBackgroundSource: 'picture' | 'theme' | 'color';
  sidebarColor: string;
  sidebarColorOpacity: number;
  catalogLayout: 'list' | 'grid';
  catalogDensity: 'comfortable' | 'compact';
  catalogDescription: boolean;
  catalogAuthor: boolean;
  catalogStats: boolean;
  catalogTagLimit: number;
  discordEnabled: boolean;
  discordInstanceNames: boolean;
  discordProjectNames: boolean;
  discordDownloads: boolean;
  discordCurrentPage: boolean;
  sidebarSide: 'left' | 'right';
  cursor: 'custom' | 'system';
  focus: boolean;
  quality: 'low' | 'balanced' | 'high';
  glass: number;
  globalTreatment: Treatment;
  sidebarTreatment: Treatment;
  sidebarIntensity: number;
  density: number;
  particleSpeed: number;
  particleOpacity: number;
  particleSize: number;
  backgroundSource: 'pellix' | 'desktop' | 'solid';
  material: WindowMaterialName;
  windowTransparency: number;
  surfaceOpacity: number;
  surfaceBlur: number;
  tint: 'neutral' | 'theme' | 'strong';
  vibrancyPreset: 'off' | 'subtle' | 'balanced' | 'glass' | 'custom';
  glassIntensity: number;
  frost: boolean;
  titlebarBranding: 'icon' | 'text' | 'icon-text' | 'hidden';
  windowControls: 'windows' | 'minimal' | 'compact' | 'traffic-lights';
  controlsPosition: 'left' | 'right';
  showHero: boolean;
  heroRotation: boolean;
  heroSpeed: number;
  effectPreset: 'off' | 'low' | 'medium' | 'high' | 'custom';
  particleWind: number;
  sidebarMode: 'attached' | 'floating';
  materialRadius: number;
  instanceLayout: 'comfortable' | 'compact';
  instanceArtwork: 'full' | 'ambient' | 'off';
  buttonDensity: 'comfortable' | 'compact';
  materialPreset: MaterialPreset;
  materialLinked: boolean;
  materialStyle: MaterialStyle;
  materialCategories: Record<MaterialCategory, MaterialStyle>;
  materialIntensity: number;
  materialSaturation: number;
  materialBrightness: number;
  materialContrast: number;
  materialHighlight: number;
  materialBorder: number;
  materialShadow: number;
  materialAccent: boolean;
  sidebarMaterialIntensity: number;
  titlebarMaterialIntensity: number;
  reduceTransparency: boolean;
  app: string;
  sidebar: string;
  intensity: number;
  blur: number;
  sidebarBlur: number;
  font: FontName;
  fontScale: number;
  minecraft: 'headings' | 'full';
  showCommunity: boolean;
  backgroundVersion: number;
  compactCardsVersion: number;
  ambient: AmbientChoice;
}

export type VisualPatch = Partial<VisualSettings>;

export const defaultTreatment: Treatment = { brightness: 100, saturation: 90, overlay: 28, vignette: 30, zoom: 100, position: 'center' };
export const defaultSidebarTreatment: Treatment = { ...defaultTreatment, overlay: 38 };

export const defaultCategories: Record<MaterialCategory, MaterialStyle> = {
  cards: 'glass',
  buttons: 'soft',
  sidebar: 'vibrancy',
  popovers: 'glass',
  dialogs: 'glass',
  inputs: 'soft',
  titlebar: 'transparent',
  floating: 'glass',
};

export const defaultVisualSettings: VisualSettings = {
  sidebarBackgroundSource: 'picture',
  sidebarColor: '#273343',
  sidebarColorOpacity: 100,
  catalogLayout: 'list',
  catalogDensity: 'comfortable',
  catalogDescription: true,
  catalogAuthor: true,
  catalogStats: true,
  catalogTagLimit: 6,
  discordEnabled: true,
  discordInstanceNames: true,
  discordProjectNames: true,
  discordDownloads: true,
  discordCurrentPage: true,
  sidebarSide: 'left',
  cursor: 'custom',
  focus: false,
  quality: 'balanced',
  glass: 22,
  globalTreatment: defaultTreatment,
  sidebarTreatment: defaultSidebarTreatment,
  sidebarIntensity: 85,
  density: 12,
  particleSpeed: 100,
  particleOpacity: 20,
  particleSize: 100,
  backgroundSource: 'pellix',
  material: 'solid',
  windowTransparency: 55,
  surfaceOpacity: 82,
  surfaceBlur: 16,
  tint: 'theme',
  vibrancyPreset: 'off',
  glassIntensity: 35,
  frost: false,
  titlebarBranding: 'icon-text',
  windowControls: 'windows',
  controlsPosition: 'right',
  showHero: false,
  heroRotation: true,
  heroSpeed: 9,
  effectPreset: 'medium',
  particleWind: 100,
  sidebarMode: 'attached',
  materialRadius: 19,
  instanceLayout: 'compact',
  instanceArtwork: 'full',
  buttonDensity: 'comfortable',
  materialPreset: 'pellix',
  materialLinked: false,
  materialStyle: 'glass',
  materialCategories: defaultCategories,
  materialIntensity: 50,
  materialSaturation: 100,
  materialBrightness: 100,
  materialContrast: 100,
  materialHighlight: 100,
  materialBorder: 100,
  materialShadow: 100,
  materialAccent: false,
  sidebarMaterialIntensity: 100,
  titlebarMaterialIntensity: 100,
  reduceTransparency: false,
  app: 'meadow',
  sidebar: 'meadow',
  intensity: 85,
  blur: 8,
  sidebarBlur: 12,
  font: 'Nunito',
  fontScale: 100,
  minecraft: 'headings',
  showCommunity: true,
  backgroundVersion: 1,
  compactCardsVersion: 1,
  ambient: 'off',
};

// A first start: opaque surfaces on the plain theme colour, system cursors, no community picks.
export const firstRunVisualSettings: VisualSettings = {
  ...defaultVisualSettings,
  backgroundSource: 'solid',
  materialPreset: 'solid',
  materialLinked: true,
  materialStyle: 'solid',
  materialIntensity: 40,
  surfaceOpacity: 100,
  surfaceBlur: 0,
  materialRadius: 14,
  cursor: 'system',
  showCommunity: false,
};

type Key = keyof VisualSettings;

export const materialGroup: readonly Key[] = [
  'materialPreset', 'materialLinked', 'materialStyle', 'materialCategories', 'materialIntensity', 'materialSaturation',
  'materialBrightness', 'materialContrast', 'materialHighlight', 'materialBorder', 'materialShadow', 'materialAccent',
  'sidebarMaterialIntensity', 'titlebarMaterialIntensity', 'reduceTransparency',
];
export const layoutGroup: readonly Key[] = ['sidebarMode', 'materialRadius', 'instanceLayout', 'instanceArtwork', 'buttonDensity'];
const catalogGroup: readonly Key[] = ['catalogLayout', 'catalogDensity', 'catalogDescription', 'catalogAuthor', 'catalogStats', 'catalogTagLimit'];
const sidebarColourGroup: readonly Key[] = ['sidebarBackgroundSource', 'sidebarColor', 'sidebarColorOpacity'];
const treatments: readonly Key[] = ['globalTreatment', 'sidebarTreatment'];

// Members whose change, outside a preset choice, turns the material preset into "custom".
export const surfaceMembers: readonly Key[] = [...materialGroup, 'surfaceOpacity', 'surfaceBlur', 'glassIntensity'];

const ranges: Partial<Record<Key, [number, number]>> = {
  sidebarColorOpacity: [20, 100],
  glass: [5, 35],
  sidebarIntensity: [0, 100],
  density: [4, 24],
  particleSpeed: [40, 180],
  particleOpacity: [5, 70],
  particleSize: [50, 160],
  windowTransparency: [0, 100],
  surfaceOpacity: [20, 100],
  surfaceBlur: [0, 32],
  glassIntensity: [0, 70],
  heroSpeed: [7, 20],
  particleWind: [0, 200],
  materialRadius: [8, 28],
  materialIntensity: [0, 100],
  materialSaturation: [50, 160],
  materialBrightness: [80, 120],
  materialContrast: [80, 120],
  materialHighlight: [0, 160],
  materialBorder: [0, 160],
  materialShadow: [0, 160],
  sidebarMaterialIntensity: [0, 150],
  titlebarMaterialIntensity: [0, 150],
  intensity: [0, 100],
  blur: [0, 32],
  sidebarBlur: [0, 20],
};

const choices: Partial<Record<Key, readonly string[]>> = {
  sidebarBackgroundSource: ['picture', 'theme', 'color'],
  catalogLayout: ['list', 'grid'],
  catalogDensity: ['comfortable', 'compact'],
  sidebarSide: ['left', 'right'],
  cursor: ['custom', 'system'],
  quality: ['low', 'balanced', 'high'],
  backgroundSource: ['pellix', 'desktop', 'solid'],
  material: windowMaterials,
  tint: ['neutral', 'theme', 'strong'],
  vibrancyPreset: ['off', 'subtle', 'balanced', 'glass', 'custom'],
  titlebarBranding: ['icon', 'text', 'icon-text', 'hidden'],
  windowControls: ['windows', 'minimal', 'compact', 'traffic-lights'],
  controlsPosition: ['left', 'right'],
  effectPreset: ['off', 'low', 'medium', 'high', 'custom'],
  sidebarMode: ['attached', 'floating'],
  instanceLayout: ['comfortable', 'compact'],
  instanceArtwork: ['full', 'ambient', 'off'],
  buttonDensity: ['comfortable', 'compact'],
  materialStyle: materialStyles,
  font: fonts,
  minecraft: ['headings', 'full'],
  ambient: ambientEffects,
};

const retiredWallpapers = new Set(['normal', 'darkblue', 'gray', 'green', 'sakura1', 'sakura2', 'axolotl', 'bees', 'pink', 'green2']);

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const sameJsonType = (a: unknown, b: unknown) =>
  typeof a === typeof b && Array.isArray(a) === Array.isArray(b) && (a === null) === (b === null);

function readTreatment(stored: unknown, fallback: Treatment): Treatment {
  const source = stored !== null && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const out: Treatment = { ...fallback };
  const bounds = { brightness: [50, 130], saturation: [0, 130], overlay: [0, 100], vignette: [0, 90], zoom: [100, 140] } as const;
  for (const name of Object.keys(bounds) as (keyof typeof bounds)[]) {
    const value = source[name];
    if (isFiniteNumber(value)) out[name] = clamp(value, bounds[name][0], bounds[name][1]);
  }
  if (treatmentPositions.includes(source.position as Treatment['position'])) out.position = source.position as Treatment['position'];
  return out;
}

// Takes one stored member: the right JSON type, a listed choice, a finite number clamped to its range.
function readMember(key: Key, stored: unknown, fallback: unknown): unknown {
  if (stored === undefined || !sameJsonType(stored, fallback)) return fallback;
  if (typeof stored === 'number') {
    if (!Number.isFinite(stored)) return fallback;
    const range = ranges[key];
    return range ? clamp(stored, range[0], range[1]) : stored;
  }
  const list = choices[key];
  if (list && !list.includes(stored as string)) return (defaultVisualSettings as unknown as Record<string, unknown>)[key];
  return stored;
}

// Turns the text stored under "pellix-visual" (null when there is none) into a valid record.
export function readVisualSettings(text: string | null): VisualSettings {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text ?? '{}');
  } catch {
    return structuredCloneRecord(firstRunVisualSettings);
  }
  return normalizeVisualSettings(parsed);
}

export function normalizeVisualSettings(parsed: unknown): VisualSettings {
  const object: Record<string, unknown> =
    parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  const empty = Object.keys(object).length === 0;
  const base = empty ? firstRunVisualSettings : defaultVisualSettings;
  const baseMembers = base as unknown as Record<string, unknown>;
  const out = structuredCloneRecord(base) as unknown as Record<string, unknown>;

  // The sidebar colour group.
  const sidebarSource = object.sidebarBackgroundSource;
  out.sidebarBackgroundSource = ['picture', 'theme', 'color'].includes(sidebarSource as string) ? sidebarSource : 'picture';
  const colour = object.sidebarColor;
  out.sidebarColor = typeof colour === 'string' && /^#[0-9a-fA-F]{6}$/.test(colour) ? colour.toLowerCase() : '#273343';
  const colourOpacity = object.sidebarColorOpacity;
  out.sidebarColorOpacity = isFiniteNumber(colourOpacity) ? clamp(colourOpacity, 20, 100) : 100;

  // The catalog group; the tag limit is a whole number.
  for (const key of catalogGroup) out[key] = readMember(key, object[key], baseMembers[key]);
  const tags = object.catalogTagLimit;
  out.catalogTagLimit = isFiniteNumber(tags) ? clamp(Math.round(tags), 0, 12) : 6;

  // The material and layout groups, then every plain member; the treatments are rebuilt apart.
  const grouped = new Set<Key>([...sidebarColourGroup, ...catalogGroup, ...treatments, 'materialCategories', 'fontScale']);
  for (const key of Object.keys(base) as Key[]) {
    if (grouped.has(key)) continue;
    out[key] = readMember(key, object[key], baseMembers[key]);
  }
  const categories = object.materialCategories;
  const storedCategories =
    categories !== null && typeof categories === 'object' && !Array.isArray(categories) ? (categories as Record<string, unknown>) : {};
  const readCategories = {} as Record<MaterialCategory, MaterialStyle>;
  for (const name of materialCategoryNames) {
    const style = storedCategories[name];
    readCategories[name] = materialStyles.includes(style as MaterialStyle) ? (style as MaterialStyle) : defaultCategories[name];
  }
  out.materialCategories = readCategories;
  const preset = out.materialPreset as string;
  if (preset !== 'custom' && !materialPresetNames.includes(preset as (typeof materialPresetNames)[number])) out.materialPreset = 'pellix';
  if (out.materialPreset === 'clear' && out.materialLinked === true && out.materialStyle === 'glass') out.materialStyle = 'clear';

  const scale = object.fontScale;
  out.fontScale = scale === 90 || scale === 100 || scale === 110 || scale === 120 ? scale : 100;
  out.globalTreatment = readTreatment(object.globalTreatment, defaultTreatment);
  out.sidebarTreatment = readTreatment(object.sidebarTreatment, defaultSidebarTreatment);

  // Records written before the background rework and before compact cards.
  const record = out as unknown as VisualSettings;
  if (!isFiniteNumber(object.backgroundVersion) || object.backgroundVersion < 1) {
    if (!empty) {
      if (record.app === 'normal' && record.backgroundSource === 'pellix') record.app = 'meadow';
      if (record.intensity === 45) record.intensity = 85;
      if (record.globalTreatment.overlay === 65) record.globalTreatment.overlay = 28;
      if (record.globalTreatment.vignette === 55) record.globalTreatment.vignette = 30;
      if (record.sidebarTreatment.overlay === 80) record.sidebarTreatment.overlay = 38;
    }
  }
  if (!empty && (!isFiniteNumber(object.compactCardsVersion) || object.compactCardsVersion < 1)) {
    if (record.instanceLayout === 'comfortable') record.instanceLayout = 'compact';
  }
  record.backgroundVersion = 1;
  record.compactCardsVersion = 1;

  if (retiredWallpapers.has(record.app)) record.app = 'meadow';
  if (retiredWallpapers.has(record.sidebar) || record.sidebar === 'default') record.sidebar = 'meadow';
  return record;
}

function structuredCloneRecord(record: VisualSettings): VisualSettings {
  return {
    ...record,
    globalTreatment: { ...record.globalTreatment },
    sidebarTreatment: { ...record.sidebarTreatment },
    materialCategories: { ...record.materialCategories },
  };
}

// Merges a committed patch. A change of a surface member that does not itself choose a preset turns
// the preset into "custom".
export function mergeVisualPatch(current: VisualSettings, patch: VisualPatch): VisualSettings {
  const next = { ...current, ...patch };
  if (!('materialPreset' in patch)) {
    const changed = surfaceMembers.some(
      (key) => key in patch && JSON.stringify(patch[key]) !== JSON.stringify(current[key]),
    );
    if (changed) next.materialPreset = 'custom';
  }
  return next;
}
