// The dictionary's areas, one file each; adding an area's file to the dictionary is one line here.
export { frameTexts } from './frame';
export { catalogTexts } from './catalog';
export { settingsTexts } from './settings';
export { appearanceTexts } from './appearance';
export { controlsTexts } from './controls';
export { wallpapersTexts } from './wallpapers';
