// The commands of the activity, log and screenshot views.
import { send, type Call } from './call';

export const clearActivity = (call: Call) => send<unknown>(call, 'clear_activity');
export const gameLogSessions = (call: Call) => send<unknown>(call, 'game_log_sessions');
export const readGameLog = (call: Call, args: { id: string; session: string }) => send<unknown>(call, 'read_game_log', args);
export const openGameLog = (call: Call, args: { id: string; session: string | undefined; crash: boolean }) =>
  send<unknown>(call, 'open_game_log', args);
export const scanScreenshots = (call: Call) => send<unknown>(call, 'scan_screenshots');
export const openScreenshot = (call: Call, args: { id: string; name: string }) => send<unknown>(call, 'open_screenshot', args);
