export const kJsonFile: string;
export const kTableFile: string;
export function generateTable(table: unknown): string;
