// The account commands and the cancellation of a running operation.
import { send, type Call, type RunOptions } from './call';

export const cancelOperation = (call: Call, args: { id: string }, options?: RunOptions) =>
  send<unknown>(call, 'cancel_operation', args, options);
export const beginMicrosoftLogin = (call: Call, options?: RunOptions) =>
  send<{ id: string; url: string }>(call, 'begin_microsoft_login', {}, options);
export const authenticateElyby = (call: Call, args: { username: string; password: string; otp: string | null }, options?: RunOptions) =>
  send<unknown>(call, 'authenticate_elyby', args, options);
export const switchAccount = (call: Call, args: { id: string }) => send<unknown>(call, 'switch_account', args);
export const renameLocalAccount = (call: Call, args: { id: string; username: string }) => send<unknown>(call, 'rename_local_account', args);
export const removeAccount = (call: Call, args: { id: string }) => send<unknown>(call, 'remove_account', args);
export const createLocalAccount = (call: Call, args: { username: string }) => send<unknown>(call, 'create_local_account', args);
export const restoreAccounts = (call: Call) => send<unknown>(call, 'restore_accounts', {});
