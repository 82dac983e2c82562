import { describe } from '../errors/describe';

export const label = (code: string) => `[${describe(code)}]`;
