// The page's command table (src/bridge/commands/table.ts) is generated from the table the program
// writes out (command-table.json, held to the program's own output by the CTest entry
// web.command_table); here the generated file is held to the JSON, so a hand edit or a JSON written
// without its table fails.
import { readFileSync } from 'node:fs';

import { describe, expect, it } from 'vitest';

import { generateTable, kJsonFile, kTableFile } from '../scripts/command-table.mjs';

describe('the command table', () => {
  it("is generated from the program's table as it stands", () => {
    expect(readFileSync(kTableFile, 'utf8')).toBe(generateTable(JSON.parse(readFileSync(kJsonFile, 'utf8'))));
  });
});
