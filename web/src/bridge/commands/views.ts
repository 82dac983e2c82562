// The commands of the activity, log and screenshot views.
import { send, type Call, type Sent } from './call';

export const clearActivity = (call: Call) => send(call, 'clear_activity');
export const gameLogSessions = (call: Call) => send(call, 'game_log_sessions');
export const readGameLog = (call: Call, args: Sent<'read_game_log'>) => send(call, 'read_game_log', args);
// The page may not know the session yet; the program then refuses the call for its missing key.
export const openGameLog = (call: Call, args: { id: string; session: string | undefined; crash: boolean }) =>
  send(call, 'open_game_log', args);
export const scanScreenshots = (call: Call) => send(call, 'scan_screenshots');
export const openScreenshot = (call: Call, args: Sent<'open_screenshot'>) => send(call, 'open_screenshot', args);
