// The instance commands: launching and stopping, editing, repairing, folders, versions and packs.
import { replyAs, send, type Call, type RunOptions, type Sent } from './call';

// A pack install's version (and, for CurseForge, its file) may come from the `prepare` step. Its
// `name` and `versionId` are the title and version of the page's own task; the program reads only
// the keys its table declares.
type PackInstall<N extends 'install_modpack' | 'install_curseforge_pack'> = Partial<Sent<N>> & {
  name?: string;
  versionId?: string;
};

export const launchInstance = (call: Call, args: Sent<'launch_instance'>) => send(call, 'launch_instance', args);
// The page may send a stop before it knows the instance; the program then refuses the missing id.
export const stopInstance = (call: Call, args: { id: string | undefined; force: boolean }, options?: RunOptions) =>
  send(call, 'stop_instance', args, options);
export const updateInstance = (call: Call, args: Sent<'update_instance'>) => send(call, 'update_instance', args);
export const prepareInstance = (call: Call, args: Sent<'prepare_instance'>) => send(call, 'prepare_instance', args);
export const deleteInstance = (call: Call, args: Sent<'delete_instance'>) => send(call, 'delete_instance', args);
export const openInstanceFolder = (call: Call, args: Sent<'open_instance_folder'>) => send(call, 'open_instance_folder', args);
export const checkModpackUpdates = (call: Call, args: Sent<'check_modpack_updates'>) => send(call, 'check_modpack_updates', args);
export const minecraftVersions = (call: Call, options?: RunOptions) => send(call, 'minecraft_versions', {}, options);
export const loaderVersions = <T = unknown>(call: Call, args: Sent<'loader_versions'>, options?: RunOptions) =>
  replyAs<T>(send(call, 'loader_versions', args, options));
export const createInstance = <T = unknown>(call: Call, args: Sent<'create_instance'>, options?: RunOptions) =>
  replyAs<T>(send(call, 'create_instance', args, options));
export const importMrpack = <T = unknown>(call: Call, args: Sent<'import_mrpack'>, options?: RunOptions) =>
  replyAs<T>(send(call, 'import_mrpack', args, options));
export const chooseMrpackFile = <T = unknown>(call: Call, options?: RunOptions) =>
  replyAs<T>(send(call, 'choose_mrpack_file', {}, options));
export const backendSnapshot = <T = unknown>(call: Call, args: Sent<'backend_snapshot'>) =>
  replyAs<T>(send(call, 'backend_snapshot', args));
export const installModpack = <T = unknown>(call: Call, args: PackInstall<'install_modpack'>, options?: RunOptions) =>
  replyAs<T>(send(call, 'install_modpack', args, options));
export const installCurseforgePack = <T = unknown>(call: Call, args: PackInstall<'install_curseforge_pack'>, options?: RunOptions) =>
  replyAs<T>(send(call, 'install_curseforge_pack', args, options));
