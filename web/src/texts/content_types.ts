// The names of the kinds of content, shared by the catalogue's dictionary texts and Discover's.
import { defineTexts } from './define';

export const contentTypeTexts = defineTexts(
  {
    contentTypes: 'Content types',
    modpack: 'Modpacks',
    mod: 'Mods',
    resourcepack: 'Resource packs',
    datapack: 'Data packs',
    shader: 'Shaders',
    server: 'Servers',
  },
  {
    contentTypes: 'Типы контента',
    modpack: 'Сборки',
    mod: 'Моды',
    resourcepack: 'Ресурс-паки',
    datapack: 'Датапаки',
    shader: 'Шейдеры',
    server: 'Серверы',
  },
);
