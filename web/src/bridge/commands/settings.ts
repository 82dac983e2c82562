// The Settings window's commands: backend settings, Java, storage, preferences and wallpapers.
import { replyAs, send, type Call, type Sent } from './call';

export const saveBackendSettings = (call: Call, args: Sent<'save_backend_settings'>) => send(call, 'save_backend_settings', args);
export const resetBackendSettings = (call: Call) => send(call, 'reset_backend_settings');
export const detectJava = <T = unknown>(call: Call) => replyAs<T>(send(call, 'detect_java'));
export const testJava = <T = unknown>(call: Call, args: Sent<'test_java'>) => replyAs<T>(send(call, 'test_java', args));
export const cleanupLogs = (call: Call) => send(call, 'cleanup_logs');
export const exportPreferences = (call: Call) => send(call, 'export_preferences');
export const importPreferences = (call: Call) => send(call, 'import_preferences');
export const storageUsage = <T = unknown>(call: Call) => replyAs<T>(send(call, 'storage_usage'));
export const changeStorage = (call: Call, args: Sent<'change_storage'>) => send(call, 'change_storage', args);
export const openStorageFolder = (call: Call) => send(call, 'open_storage_folder');
export const chooseStorageFolder = (call: Call) => send(call, 'choose_storage_folder');
export const clearDownloadCache = (call: Call) => send(call, 'clear_download_cache');
export const listWallpapers = (call: Call) => send(call, 'list_wallpapers');
export const importWallpaper = (call: Call, args: Sent<'import_wallpaper'>) => send(call, 'import_wallpaper', args);
export const removeWallpaper = (call: Call, args: Sent<'remove_wallpaper'>) => send(call, 'remove_wallpaper', args);
