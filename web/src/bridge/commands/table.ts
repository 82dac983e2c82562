// The program's command table as the page sees it: the names, the arguments each command decodes,
// the replies the program's types describe, and what the bridge does around each call. Written by
// scripts/command-table.mjs from command-table.json, which the program writes; never edited by hand
// (`cmake --build --preset dev --target command-table` writes both again).

export const commandNames = [
  'apply_pack_update',
  'apply_window_material',
  'authenticate_elyby',
  'authenticate_provider',
  'backend_snapshot',
  'begin_microsoft_login',
  'bulk_content_preview',
  'bulk_install_content',
  'cancel_operation',
  'catalog_filters',
  'catalog_search',
  'catalog_versions',
  'change_storage',
  'check_modpack_updates',
  'choose_content_files',
  'choose_mrpack_file',
  'choose_storage_folder',
  'cleanup_logs',
  'clear_activity',
  'clear_download_cache',
  'content_action',
  'content_inventory',
  'content_preview',
  'content_project',
  'content_rollback',
  'content_search',
  'content_updates',
  'content_versions',
  'content_worlds',
  'create_instance',
  'create_local_account',
  'curseforge_files',
  'curseforge_project',
  'curseforge_search',
  'delete_instance',
  'detect_java',
  'discord_presence_context',
  'export_preferences',
  'game_log_sessions',
  'game_logs',
  'import_content_files',
  'import_mrpack',
  'import_preferences',
  'import_wallpaper',
  'inspect_content_files',
  'install_content',
  'install_curseforge_pack',
  'install_modpack',
  'launch_instance',
  'list_wallpapers',
  'loader_versions',
  'minecraft_versions',
  'open_game_log',
  'open_instance_folder',
  'open_screenshot',
  'open_storage_folder',
  'pack_update_preview',
  'prepare_instance',
  'read_game_log',
  'remove_account',
  'remove_wallpaper',
  'rename_local_account',
  'reset_backend_settings',
  'restore_accounts',
  'save_backend_settings',
  'scan_screenshots',
  'show_main_window',
  'stop_instance',
  'storage_usage',
  'switch_account',
  'test_java',
  'update_instance',
  'window_material_capabilities',
] as const;

export type CommandName = (typeof commandNames)[number];

// The arguments of each command; an optional one may be left out or null.
export interface CommandArgs {
  apply_pack_update: { id: string; beta: boolean; fingerprint: string; taskId?: string | null };
  apply_window_material: { requested: 'solid' | 'transparent' | 'acrylic' | 'mica' | 'mica-alt'; theme: string; tint: string; transparency: number };
  authenticate_elyby: { username: string; password: string; otp?: string | null };
  authenticate_provider: { provider: string };
  backend_snapshot: { localOnly?: boolean | null };
  begin_microsoft_login: Record<string, never>;
  bulk_content_preview: { id: string; requests: readonly object[] };
  bulk_install_content: { id: string; requests: readonly object[]; taskId?: string | null };
  cancel_operation: { id: string };
  catalog_filters: { kind: string; requestId?: string | null };
  catalog_search: { kind: string; query: string; sort: string; offset: number; limit: number; game: string; loader: string; category?: string | null; requestId?: string | null };
  catalog_versions: { project: string; kind: string; requestId?: string | null };
  change_storage: { path: string; migrate: boolean };
  check_modpack_updates: { allowedProviders?: readonly string[] | null };
  choose_content_files: Record<string, never>;
  choose_mrpack_file: Record<string, never>;
  choose_storage_folder: Record<string, never>;
  cleanup_logs: Record<string, never>;
  clear_activity: Record<string, never>;
  clear_download_cache: Record<string, never>;
  content_action: { id: string; ids: readonly string[]; action: string };
  content_inventory: { id: string };
  content_preview: { id: string; project: string; version?: string | null; kind: string; world?: string | null; beta: boolean; provider?: string | null };
  content_project: { project: string; provider?: string | null; requestId?: string | null };
  content_rollback: { id: string };
  content_search: { id: string; kind: string; query: string; sort: string; offset: number; strict: boolean; provider?: string | null; requestId?: string | null };
  content_updates: { id: string; beta: boolean; allowedProviders?: readonly string[] | null };
  content_versions: { id: string; project: string; kind: string; beta: boolean; provider?: string | null; requestId?: string | null };
  content_worlds: { id: string };
  create_instance: { name: string; minecraft: string; loader: string; loaderVersion?: string | null; requestId?: string | null; taskId?: string | null };
  create_local_account: { username: string };
  curseforge_files: { id: number };
  curseforge_project: { id: number };
  curseforge_search: { query: string; index: number };
  delete_instance: { id: string; confirmed: boolean };
  detect_java: Record<string, never>;
  discord_presence_context: { view: object; preferences: object };
  export_preferences: Record<string, never>;
  game_log_sessions: Record<string, never>;
  game_logs: { id: string };
  import_content_files: { id: string; paths: readonly string[]; world?: string | null; taskId?: string | null };
  import_mrpack: { path: string; expectedHash: string; name?: string | null; requestId: string; taskId?: string | null };
  import_preferences: Record<string, never>;
  import_wallpaper: { target: string };
  inspect_content_files: { id: string; paths: readonly string[] };
  install_content: { id: string; project: string; version?: string | null; kind: string; world?: string | null; beta: boolean; fingerprint: string; provider?: string | null; taskId?: string | null };
  install_curseforge_pack: { projectId: number; fileId: number; taskId?: string | null };
  install_modpack: { projectId: string; versionId: string; name: string; taskId?: string | null };
  launch_instance: { id: string; taskId?: string | null };
  list_wallpapers: Record<string, never>;
  loader_versions: { minecraft: string; loader: string };
  minecraft_versions: Record<string, never>;
  open_game_log: { id: string; session: string; crash?: boolean | null };
  open_instance_folder: { id: string; folder: string };
  open_screenshot: { id: string; name: string };
  open_storage_folder: Record<string, never>;
  pack_update_preview: { id: string; beta: boolean };
  prepare_instance: { id: string; repair: boolean; taskId?: string | null };
  read_game_log: { id: string; session: string };
  remove_account: { id: string };
  remove_wallpaper: { id: string };
  rename_local_account: { id: string; username: string };
  reset_backend_settings: Record<string, never>;
  restore_accounts: Record<string, never>;
  save_backend_settings: { settings: object };
  scan_screenshots: Record<string, never>;
  show_main_window: Record<string, never>;
  stop_instance: { id: string; force: boolean };
  storage_usage: Record<string, never>;
  switch_account: { id: string };
  test_java: { path: string };
  update_instance: { instance: object };
  window_material_capabilities: Record<string, never>;
}

// The success values the program's types describe; the other commands answer JSON of their own.
export interface CommandReplies {
  authenticate_provider: null;
  cancel_operation: null;
  clear_activity: null;
  delete_instance: null;
  discord_presence_context: string;
  export_preferences: null;
  game_logs: string;
  import_preferences: null;
  install_modpack: string;
  launch_instance: number;
  open_game_log: null;
  open_instance_folder: null;
  read_game_log: string;
  remove_wallpaper: null;
  rename_local_account: null;
  reset_backend_settings: null;
  save_backend_settings: null;
  stop_instance: null;
  switch_account: null;
}

export type TrackedKind = 'install' | 'launch' | 'repair' | 'update';

// The commands the page shows a task for from the moment it sends them, with the task's kind.
export const trackedCommands: Readonly<Record<string, TrackedKind>> = {
  apply_pack_update: 'update',
  bulk_install_content: 'install',
  create_instance: 'install',
  import_content_files: 'install',
  import_mrpack: 'install',
  install_content: 'install',
  install_curseforge_pack: 'install',
  install_modpack: 'install',
  launch_instance: 'launch',
  prepare_instance: 'repair',
};

// The commands whose success leaves the backend snapshot as it was: no reload follows them.
export const noRefreshCommands: ReadonlySet<string> = new Set([
  'bulk_content_preview',
  'cancel_operation',
  'catalog_filters',
  'catalog_search',
  'catalog_versions',
  'choose_content_files',
  'choose_mrpack_file',
  'choose_storage_folder',
  'content_inventory',
  'content_preview',
  'content_project',
  'content_search',
  'content_versions',
  'content_worlds',
  'detect_java',
  'game_log_sessions',
  'game_logs',
  'inspect_content_files',
  'list_wallpapers',
  'loader_versions',
  'minecraft_versions',
  'open_game_log',
  'pack_update_preview',
  'read_game_log',
  'scan_screenshots',
  'storage_usage',
  'test_java',
]);

// The commands that may be sent again after a retryable failure.
export const retryableCommands: ReadonlySet<string> = new Set([
  'bulk_install_content',
  'create_instance',
  'import_mrpack',
  'install_content',
  'install_curseforge_pack',
  'install_modpack',
  'launch_instance',
  'prepare_instance',
]);

// The provider installs of content: they reply the new content state and emit "content-changed".
export const contentInstallCommands: ReadonlySet<string> = new Set([
  'bulk_install_content',
  'install_content',
]);

// The catalogue and project queries, sent through the cancellable request, which adds their
// `requestId` and checks the provider they name.
export type ProviderRequestCommand =
  | 'catalog_filters'
  | 'catalog_search'
  | 'catalog_versions'
  | 'content_project'
  | 'content_search'
  | 'content_versions';

// The modpack installs, with the provider of the pack.
export const packInstallCommands: Readonly<Record<string, 'modrinth' | 'curseforge'>> = {
  install_curseforge_pack: 'curseforge',
  install_modpack: 'modrinth',
};
