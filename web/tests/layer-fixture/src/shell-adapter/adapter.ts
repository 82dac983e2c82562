export const invoke = (command: string) => Promise.resolve(command);
