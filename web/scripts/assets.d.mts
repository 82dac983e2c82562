import type { Plugin } from 'vite';

export function pellixAssets(): Plugin;
