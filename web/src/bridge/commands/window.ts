// The commands sent straight to the shell, outside the bridge's tasks and reloads: the window, its
// material and the Discord presence. In browser mode they fail with the adapter's BrowserModeError.
import { invoke } from '../../shell-adapter/adapter';
import { send, type Call, type Sent } from './call';

// The shell adapter's own invoke, for the commands that bypass the bridge's tasks and reloads.
export const shellCall: Call = (command, args) => invoke(command, args);

export const showMainWindow = (call: Call = shellCall) => send(call, 'show_main_window');
export const windowMaterialCapabilities = (call: Call = shellCall) => send(call, 'window_material_capabilities');
export const applyWindowMaterial = (call: Call, args: Sent<'apply_window_material'>) => send(call, 'apply_window_material', args);
export const discordPresenceContext = (args: Sent<'discord_presence_context'>, call: Call = shellCall) =>
  send(call, 'discord_presence_context', args);
