// Every select of the interface is the glass select: no module but the glass select
// itself draws a native select element. This reads the sources and names each file that does.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

const src = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');
const kGlassSelect = join('ui', 'GlassSelect.tsx');

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(entry.name) ? [path] : [];
  });
}

// The native select elements a module's text draws: JSX `<select` tags and `h('select'` calls.
export function nativeSelects(text: string): number {
  return [...text.matchAll(/<select[\s>]|\b(?:h|createElement)\(\s*['"]select['"]/g)].length;
}

describe('the interface draws its own selects', () => {
  it.each([
    ['<select class="log-level" value={level}>', 1],
    ['<select\n  class="x">', 1],
    ["h('select', { value })", 1],
    ['<GlassSelect className="log-level" value={level}>', 0],
    ['const backing = useRef<HTMLSelectElement>(null);', 0],
    ["document.querySelector('select')", 0],
  ])('%s', (text, count) => {
    expect(nativeSelects(text)).toBe(count);
  });

  it('no module but the glass select draws a native select', () => {
    const all = sources(src);
    expect(all.length).toBeGreaterThan(50);
    const report = Object.fromEntries(
      all
        .map((path) => [relative(src, path).split(sep).join('/'), nativeSelects(readFileSync(path, 'utf8'))] as const)
        .filter(([path, count]) => count > 0 && path !== kGlassSelect.split(sep).join('/')),
    );
    expect(report).toEqual({});
    expect(nativeSelects(readFileSync(join(src, kGlassSelect), 'utf8'))).toBe(1);
  });
});
