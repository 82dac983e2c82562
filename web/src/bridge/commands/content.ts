// The content commands of one instance and the provider queries behind the catalogue. A reply whose
// shape a page declares for itself is typed by that page.
import { ask, replyAs, send, type Asked, type Call, type Request, type RunOptions, type Sent } from './call';

export const contentInventory = <T = unknown>(call: Call, args: Sent<'content_inventory'>) =>
  replyAs<T>(send(call, 'content_inventory', args));
export const contentWorlds = (call: Call, args: Sent<'content_worlds'>) => send(call, 'content_worlds', args);
export const contentAction = <T = unknown>(call: Call, args: Sent<'content_action'>) =>
  replyAs<T>(send(call, 'content_action', args));
export const contentPreview = <T = unknown>(call: Call, args: Sent<'content_preview'>, options?: RunOptions) =>
  replyAs<T>(send(call, 'content_preview', args, options));
export const bulkContentPreview = <T = unknown>(call: Call, args: Sent<'bulk_content_preview'>) =>
  replyAs<T>(send(call, 'bulk_content_preview', args));
export const installContent = <T = unknown>(call: Call, args: Sent<'install_content'>) =>
  replyAs<T>(send(call, 'install_content', args));
export const bulkInstallContent = <T = unknown>(call: Call, args: Sent<'bulk_install_content'>) =>
  replyAs<T>(send(call, 'bulk_install_content', args));
export const inspectContentFiles = <T = unknown>(call: Call, args: Sent<'inspect_content_files'>) =>
  replyAs<T>(send(call, 'inspect_content_files', args));
export const chooseContentFiles = (call: Call) => send(call, 'choose_content_files', {});
export const importContentFiles = <T = unknown>(call: Call, args: Sent<'import_content_files'>) =>
  replyAs<T>(send(call, 'import_content_files', args));
export const contentUpdates = <T = unknown>(call: Call, args: Sent<'content_updates'>) =>
  replyAs<T>(send(call, 'content_updates', args));
export const packUpdatePreview = <T = unknown>(call: Call, args: Sent<'pack_update_preview'>) =>
  replyAs<T>(send(call, 'pack_update_preview', args));
export const applyPackUpdate = <T = unknown>(call: Call, args: Sent<'apply_pack_update'>) =>
  replyAs<T>(send(call, 'apply_pack_update', args));
export const contentRollback = <T = unknown>(call: Call, args: Sent<'content_rollback'>) =>
  replyAs<T>(send(call, 'content_rollback', args));

// Provider queries; with a signal they carry a request id and are cancelled when it aborts.
export const contentSearch = <T = unknown>(request: Request, args: Asked<'content_search'>, signal?: AbortSignal) =>
  replyAs<T>(ask(request, 'content_search', args, signal));
export const contentProject = <T = unknown>(request: Request, args: Asked<'content_project'>, signal?: AbortSignal) =>
  replyAs<T>(ask(request, 'content_project', args, signal));
export const contentVersions = <T = unknown>(request: Request, args: Asked<'content_versions'>, signal?: AbortSignal) =>
  replyAs<T>(ask(request, 'content_versions', args, signal));
export const catalogSearch = <T = unknown>(request: Request, args: Asked<'catalog_search'>, signal?: AbortSignal) =>
  replyAs<T>(ask(request, 'catalog_search', args, signal));
export const catalogVersions = <T = unknown>(request: Request, args: Asked<'catalog_versions'>, signal?: AbortSignal) =>
  replyAs<T>(ask(request, 'catalog_versions', args, signal));
export const catalogFilters = <T = unknown>(request: Request, args: Asked<'catalog_filters'>, signal?: AbortSignal) =>
  replyAs<T>(ask(request, 'catalog_filters', args, signal));
