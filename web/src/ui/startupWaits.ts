// What the start-up splash waits for besides the fonts and the backend. The appearance code adds the
// wallpaper and sidebar images (an image that fails counts as loaded) and the first window-material
// application here; with nothing added, both count as ready.
const images: Promise<unknown>[] = [];
const material: Promise<unknown>[] = [];

export function waitForImage(loaded: Promise<unknown>): void {
  images.push(loaded.catch(() => {}));
}

export function waitForMaterial(applied: Promise<unknown>): void {
  material.push(applied.catch(() => {}));
}

export function imagesReady(): Promise<unknown> {
  const fonts = typeof document !== 'undefined' && document.fonts ? document.fonts.ready.catch(() => {}) : Promise.resolve();
  return Promise.all([fonts, ...images]);
}

export function materialReady(): Promise<unknown> {
  return Promise.all(material);
}
