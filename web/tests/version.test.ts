import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

import { aboutMarkdown } from '../src/views/settings/about';
import { lookupFor } from '../src/texts/texts';
import { version } from '../src/version';

const cmake = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'CMakeLists.txt'), 'utf8');

describe('version', () => {
  it('is the project version of the root CMakeLists.txt and shows in the About text', () => {
    expect(version).toMatch(/^\d+\.\d+\.\d+$/);
    expect(cmake).toContain(`project(pellix VERSION ${version} `);
    expect(aboutMarkdown(lookupFor('en'))).toContain(` ${version} `);
    expect(aboutMarkdown(lookupFor('ru'))).toContain(` ${version} `);
  });
});
