// Build-time assets of the interface, emitted into the bundle's output by a Vite plugin: the font
// files under the names the style sheet uses (copied from openly licensed npm font packages, with
// their licences), the cursor set drawn by cursors.mjs, and the dark product mark derived from the
// light one.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

import { cursorFiles } from './cursors.mjs';
import { decodePng, encodePng } from './png.mjs';

const require = createRequire(import.meta.url);

// [package, family file prefix, [[weight folder, output suffix], ...]]
const fontTable = [
  ['nunito', 'Nunito', [['400Regular', 'Regular'], ['500Medium', 'Medium'], ['600SemiBold', 'SemiBold'], ['700Bold', 'Bold']]],
  ['manrope', 'Manrope', [['400Regular', 'Regular'], ['600SemiBold', 'SemiBold'], ['700Bold', 'Bold']]],
  ['plus-jakarta-sans', 'PlusJakartaSans', [['400Regular', 'Regular'], ['600SemiBold', 'SemiBold'], ['700Bold', 'Bold']]],
  ['rubik', 'Rubik', [['400Regular', 'Regular'], ['600SemiBold', 'SemiBold'], ['700Bold', 'Bold']]],
  ['pixelify-sans', 'PixelifySans', [['400Regular', 'Regular'], ['500Medium', 'Medium'], ['600SemiBold', 'SemiBold'], ['700Bold', 'Bold']]],
];

export function fontFiles() {
  const files = [];
  for (const [pkg, prefix, weights] of fontTable) {
    const root = dirname(require.resolve(`@expo-google-fonts/${pkg}/package.json`));
    const base = prefix === 'PlusJakartaSans' ? 'PlusJakartaSans' : prefix;
    for (const [folder, suffix] of weights) {
      files.push({ fileName: `${prefix}-${suffix}.ttf`, source: readFileSync(join(root, folder, `${base}_${folder}.ttf`)) });
    }
    files.push({ fileName: `licenses/${prefix}-OFL.txt`, source: readFileSync(join(root, 'LICENSE_FONT')) });
  }
  return files;
}

// The product mark with its light glyph turned dark, for light surfaces.
export function darkMark(lightPng) {
  const { width, height, rgba } = decodePng(lightPng);
  const out = new Uint8Array(rgba);
  for (let i = 0; i < out.length; i += 4) {
    const [r, g, b] = [out[i], out[i + 1], out[i + 2]];
    const lightness = Math.min(r, g, b);
    const spread = Math.max(r, g, b) - lightness;
    // Glyph pixels are near white; their edges blend into the tile, so mix by how white they are.
    const t = Math.max(0, Math.min(1, (lightness - 150) / 90)) * Math.max(0, 1 - spread / 60);
    out[i] = Math.round(r + (17 - r) * t);
    out[i + 1] = Math.round(g + (17 - g) * t);
    out[i + 2] = Math.round(b + (17 - b) * t);
  }
  return encodePng(width, height, out);
}

export function pellixAssets() {
  return {
    name: 'pellix-assets',
    apply: 'build',
    generateBundle() {
      const light = readFileSync(new URL('../public/branding/pellix-bird-white.png', import.meta.url));
      const files = [...fontFiles(), ...cursorFiles(), { fileName: 'branding/pellix-bird-black.png', source: darkMark(light) }];
      for (const file of files) this.emitFile({ type: 'asset', fileName: file.fileName, source: file.source });
    },
  };
}
