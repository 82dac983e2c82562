// The Settings window's commands: backend settings, Java, storage, preferences and wallpapers.
import { send, type Call } from './call';

export const saveBackendSettings = (call: Call, args: { settings: object }) => send<unknown>(call, 'save_backend_settings', args);
export const resetBackendSettings = (call: Call) => send<unknown>(call, 'reset_backend_settings');
export const detectJava = <T = unknown>(call: Call) => send<T>(call, 'detect_java');
export const testJava = <T = unknown>(call: Call, args: { path: string }) => send<T>(call, 'test_java', args);
export const cleanupLogs = (call: Call) => send<unknown>(call, 'cleanup_logs');
export const exportPreferences = (call: Call) => send<unknown>(call, 'export_preferences');
export const importPreferences = (call: Call) => send<unknown>(call, 'import_preferences');
export const storageUsage = <T = unknown>(call: Call) => send<T>(call, 'storage_usage');
export const changeStorage = (call: Call, args: { path: string; migrate: boolean }) =>
  send<{ retained_originals?: string[] }>(call, 'change_storage', args);
export const openStorageFolder = (call: Call) => send<unknown>(call, 'open_storage_folder');
export const chooseStorageFolder = (call: Call) => send<string | null>(call, 'choose_storage_folder');
export const clearDownloadCache = (call: Call) => send<unknown>(call, 'clear_download_cache');
export const listWallpapers = (call: Call) => send<unknown>(call, 'list_wallpapers');
export const importWallpaper = (call: Call, args: { target: string }) => send<unknown>(call, 'import_wallpaper', args);
export const removeWallpaper = (call: Call, args: { id: string }) => send<unknown>(call, 'remove_wallpaper', args);
