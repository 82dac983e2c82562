// The content commands of one instance and the provider queries behind the catalogue. A reply whose
// shape a page declares for itself is typed by that page.
import { ask, send, type Call, type Request, type RunOptions } from './call';

type Id = { id: string };

export const contentInventory = <T = unknown>(call: Call, args: Id) => send<T>(call, 'content_inventory', args);
export const contentWorlds = <T = { name: string }[]>(call: Call, args: Id) => send<T>(call, 'content_worlds', args);
export const contentAction = <T = unknown>(call: Call, args: Id & { ids: string[]; action: string }) =>
  send<T>(call, 'content_action', args);
export const contentPreview = <T = unknown>(call: Call, args: Record<string, unknown>, options?: RunOptions) =>
  send<T>(call, 'content_preview', args, options);
export const bulkContentPreview = <T = unknown>(call: Call, args: Id & { requests: unknown[] }) =>
  send<T>(call, 'bulk_content_preview', args);
export const installContent = <T = unknown>(call: Call, args: Record<string, unknown> & { fingerprint: string }) =>
  send<T>(call, 'install_content', args);
export const bulkInstallContent = <T = unknown>(call: Call, args: Id & { requests: readonly unknown[] }) =>
  send<T>(call, 'bulk_install_content', args);
export const inspectContentFiles = <T = unknown>(call: Call, args: Id & { paths: string[] }) =>
  send<T>(call, 'inspect_content_files', args);
export const chooseContentFiles = <T = string[]>(call: Call) => send<T>(call, 'choose_content_files', {});
export const importContentFiles = <T = unknown>(call: Call, args: Id & { paths: string[]; world: string | null }) =>
  send<T>(call, 'import_content_files', args);
export const contentUpdates = <T = unknown>(call: Call, args: Id & { beta: boolean; allowedProviders: string[] }) =>
  send<T>(call, 'content_updates', args);
export const packUpdatePreview = <T = unknown>(call: Call, args: Id & { beta: boolean }) => send<T>(call, 'pack_update_preview', args);
export const applyPackUpdate = <T = unknown>(call: Call, args: Id & { beta: boolean; fingerprint: string }) =>
  send<T>(call, 'apply_pack_update', args);
export const contentRollback = <T = unknown>(call: Call, args: Id) => send<T>(call, 'content_rollback', args);

// Provider queries; with a signal they carry a request id and are cancelled when it aborts.
export const contentSearch = <T = unknown>(request: Request, args: Record<string, unknown>, signal?: AbortSignal) => ask<T>(request, 'content_search', args, signal);
export const contentProject = <T = unknown>(request: Request, args: { project: string; provider: string }, signal?: AbortSignal) => ask<T>(request, 'content_project', args, signal);
export const contentVersions = <T = unknown>(
  request: Request,
  args: Record<string, unknown> & { project: string; provider: string },
  signal?: AbortSignal,
) => ask<T>(request, 'content_versions', args, signal);
export const catalogSearch = <T = unknown>(request: Request, args: Record<string, unknown>, signal?: AbortSignal) => ask<T>(request, 'catalog_search', args, signal);
export const catalogVersions = <T = unknown>(
  request: Request,
  args: { provider: string; project: string; kind: string },
  signal?: AbortSignal,
) => ask<T>(request, 'catalog_versions', args, signal);
export const catalogFilters = <T = unknown>(request: Request, args: { kind: string; provider: string }, signal?: AbortSignal) => ask<T>(request, 'catalog_filters', args, signal);
