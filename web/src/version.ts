declare const __PELLIX_VERSION__: string;

// The program's version, defined by the build (see vite.config.ts).
export const version: string = __PELLIX_VERSION__;
