// The instance commands: launching and stopping, editing, repairing, folders, versions and packs.
import { send, type Call, type RunOptions } from './call';

export const launchInstance = (call: Call, args: { id: string }) => send<unknown>(call, 'launch_instance', args);
export const stopInstance = (call: Call, args: { id: string | undefined; force: boolean }, options?: RunOptions) =>
  send<unknown>(call, 'stop_instance', args, options);
export const updateInstance = (call: Call, args: { instance: Record<string, unknown> }) => send<unknown>(call, 'update_instance', args);
export const prepareInstance = (call: Call, args: { id: string; repair: boolean }) => send<unknown>(call, 'prepare_instance', args);
export const deleteInstance = (call: Call, args: { id: string; confirmed: boolean }) => send<unknown>(call, 'delete_instance', args);
export const openInstanceFolder = (call: Call, args: { id: string; folder: string }) => send<unknown>(call, 'open_instance_folder', args);
export const checkModpackUpdates = (call: Call, args: { allowedProviders: string[] }) => send<unknown>(call, 'check_modpack_updates', args);
export const minecraftVersions = <T = { id: string }[]>(call: Call, options?: RunOptions) =>
  send<T>(call, 'minecraft_versions', {}, options);
export const loaderVersions = <T = unknown>(call: Call, args: { minecraft: string; loader: string }, options?: RunOptions) =>
  send<T>(call, 'loader_versions', args, options);
export const createInstance = <T = unknown>(
  call: Call,
  args: { name: string; minecraft: string; loader: string; loaderVersion: string | null; requestId: string },
  options?: RunOptions,
) => send<T>(call, 'create_instance', args, options);
export const importMrpack = <T = unknown>(
  call: Call,
  args: { path: string; name: string; expectedHash: string; requestId: string },
  options?: RunOptions,
) => send<T>(call, 'import_mrpack', args, options);
export const chooseMrpackFile = <T = unknown>(call: Call, options?: RunOptions) => send<T>(call, 'choose_mrpack_file', {}, options);
export const backendSnapshot = <T = unknown>(call: Call, args: { localOnly: boolean }) => send<T>(call, 'backend_snapshot', args);
export const installModpack = <T = unknown>(call: Call, args: Record<string, unknown>, options?: RunOptions) =>
  send<T>(call, 'install_modpack', args, options);
export const installCurseforgePack = <T = unknown>(call: Call, args: Record<string, unknown>, options?: RunOptions) =>
  send<T>(call, 'install_curseforge_pack', args, options);
