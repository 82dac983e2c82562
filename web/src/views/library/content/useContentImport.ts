// Adding the user's own files: chosen in the native dialog or dropped on the installed view's drop
// zone, inspected by the backend, and imported once the user confirms what the inspection found.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useBackend } from '../../../bridge/BackendProvider';
import { onDragDrop, onDragEnter, onDragLeave, onDragOver } from '../../../bridge/events';
import { isDesktop } from '../../../bridge/shell';
import { chooseContentFiles, importContentFiles, inspectContentFiles } from '../../../bridge/commands/content';
import { dropHits, type InspectedFile } from './content_logic';
import type { Mode } from './useContentView';
import type { BusyWith } from './useContentWork';

export function useContentImport(options: {
  instanceId: string;
  mode: Mode;
  world: string;
  take: (reply: unknown) => void;
  busyWith: BusyWith;
  onImported: () => void;
}) {
  const { instanceId, mode, world, take, busyWith } = options;
  const { run } = useBackend();
  const [inspected, setInspected] = useState<InspectedFile[] | null>(null);
  const [dropHover, setDropHover] = useState(false);
  const dropZone = useRef<HTMLDivElement>(null);

  const inspect = async (paths: string[]) => {
    if (paths.length === 0) return;
    try {
      const reply = await inspectContentFiles<InspectedFile[]>(run, { id: instanceId, paths });
      setInspected(Array.isArray(reply) ? reply : []);
    } catch {
      // Reported by the bridge; no dialog opens.
    }
  };

  // File drags from the shell, in physical pixels; only a drop on the zone of the installed view counts.
  const dropContext = useRef({ mode, inspect });
  dropContext.current = { mode, inspect };
  useEffect(() => {
    if (!isDesktop) return;
    const over = (payload: { paths?: string[]; position?: { x: number; y: number } } | null) => {
      const zone = dropContext.current.mode === 'installed' ? dropZone.current?.getBoundingClientRect() ?? null : null;
      return dropHits(payload?.position, window.devicePixelRatio || 1, zone);
    };
    const stops = [
      onDragEnter((event) => setDropHover(over(event.payload))),
      onDragOver((event) => setDropHover(over(event.payload))),
      onDragLeave(() => setDropHover(false)),
      onDragDrop((event) => {
        const hit = over(event.payload);
        setDropHover(false);
        if (hit) void dropContext.current.inspect(event.payload?.paths ?? []);
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  return {
    inspected,
    dropHover,
    dropZone,
    closeInspection: () => setInspected(null),

    fromFile() {
      let chosen: string[] = [];
      void busyWith(async () => {
        const reply = await chooseContentFiles(run);
        chosen = Array.isArray(reply) ? reply : [];
      }).then(() => inspect(chosen));
    },

    importFiles(files: InspectedFile[]) {
      setInspected(null);
      void busyWith(async () => {
        take(await importContentFiles(run, { id: instanceId, paths: files.map((f) => f.file), world: world || null }));
        options.onImported();
      });
    },
  };
}

export type ContentImport = ReturnType<typeof useContentImport>;
