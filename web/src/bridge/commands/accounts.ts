// The account commands and the cancellation of a running operation.
import { send, type Call, type RunOptions, type Sent } from './call';

export const cancelOperation = (call: Call, args: Sent<'cancel_operation'>, options?: RunOptions) =>
  send(call, 'cancel_operation', args, options);
export const beginMicrosoftLogin = (call: Call, options?: RunOptions) => send(call, 'begin_microsoft_login', {}, options);
export const authenticateElyby = (call: Call, args: Sent<'authenticate_elyby'>, options?: RunOptions) =>
  send(call, 'authenticate_elyby', args, options);
export const switchAccount = (call: Call, args: Sent<'switch_account'>) => send(call, 'switch_account', args);
export const renameLocalAccount = (call: Call, args: Sent<'rename_local_account'>) => send(call, 'rename_local_account', args);
export const removeAccount = (call: Call, args: Sent<'remove_account'>) => send(call, 'remove_account', args);
export const createLocalAccount = (call: Call, args: Sent<'create_local_account'>) => send(call, 'create_local_account', args);
export const restoreAccounts = (call: Call) => send(call, 'restore_accounts', {});
