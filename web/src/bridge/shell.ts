// What the rest of the interface may know of the shell besides commands and events: whether there is
// one, a local file's address, opening a link and the current window's operations.
export { assetUrl, isDesktop, openUrl, windowApi, type ShellEvent, type WindowApi } from '../shell-adapter/adapter';
