// The interface's layers, checked by dependency-cruiser over src/ (the CTest entry web.layers).
// Bottom to top; a module may import from its own folder and from the folders of lower layers only,
// so the folders form no cycle. Paths are relative to the folder the check runs in.
const kLayers = [
  // Leaves: the text tables and language, the host's adapter, the version, the style sheet's root.
  ['texts', 'shell-adapter', 'version.ts', 'styles.css'],
  // The store pattern, the icons, the controls, the shared style sheets and the document's start-up
  // state.
  ['ui'],
  ['errors'],
  // The backend, its typed commands and events, tasks and game logs.
  ['bridge'],
  // Pieces several features share, in three steps.
  ['appearance', 'rich', 'tasks', 'logs'],
  ['dialogs', 'wallpapers', 'presence'],
  ['accounts', 'catalog'],
  // The features, one folder each (views/<feature>/), never importing one another.
  ['views'],
  // The window that composes the features, and the entry point.
  ['frame'],
  ['main.tsx'],
];

// The path pattern of a folder (or of one file at the top of src/).
const place = (name) => (name.includes('.') ? `^src/${name.replace('.', '[.]')}$` : `^src/${name}/`);
const any = (names) => names.map(place).join('|');

const layerRules = kLayers.flatMap((layer, index) =>
  layer.flatMap((name) => {
    const above = kLayers.slice(index).flat().filter((other) => other !== name);
    const below = kLayers.slice(0, index).flat();
    if (above.length === 0) return [];
    return {
      name: `layer-${name.replace('.', '-')}`,
      comment: `${name} may import only from ${below.length ? below.join(', ') : 'nothing else in src/'}`,
      severity: 'error',
      from: { path: place(name) },
      to: { path: any(above) },
    };
  }),
);

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      comment: 'No module reaches itself through its imports.',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    ...layerRules,
    {
      name: 'feature-to-feature',
      comment: 'A feature under views/ never imports another feature; what two features share lives in a lower layer.',
      severity: 'error',
      from: { path: '^src/views/([^/]+)/' },
      to: { path: '^src/views/', pathNot: '^src/views/$1/' },
    },
    {
      name: 'shell-adapter-outside-bridge',
      comment: 'Only the bridge talks to the shell adapter.',
      severity: 'error',
      from: { path: '^src/', pathNot: '^src/(bridge|shell-adapter)/' },
      to: { path: '^src/shell-adapter/' },
    },
    {
      name: 'outside-the-layers',
      comment: 'Every module belongs to a layer, so that a new folder cannot step around the rules.',
      severity: 'error',
      from: { path: '^src/', pathNot: any(kLayers.flat()) },
      to: {},
    },
    {
      name: 'not-resolvable',
      comment: 'An import names a file that does not exist.',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs'] },
  },
};
