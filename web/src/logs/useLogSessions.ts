// The game sessions the log viewer offers, from the game-log store: listed by the backend when the
// viewer is shown and whenever the instances change, narrowed to one instance when it is given,
// and the chosen one (the newest until the user picks another), whose log file is read into the
// store when the store holds nothing of it yet.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { gameLogSessions, readGameLog } from '../bridge/commands/views';
import { gameLogStore, type LogLine, type LogSession } from '../bridge/gameLogStore';
import { useStore } from '../ui/store';

function useMounted() {
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  return mounted;
}

export function useLogSessions(instanceId: string | undefined) {
  const { snapshot, run } = useBackend();
  useStore(gameLogStore);
  const mounted = useMounted();
  const [chosen, setChosen] = useState<string | null>(null);

  // The backend lists the folders off the window's thread, so answers may come back out of order:
  // one overtaken by a later question is dropped.
  const instanceKey = (snapshot?.instances ?? []).map((i) => `${i.id}:${i.status ?? ''}`).join('|');
  const listSerial = useRef(0);
  useEffect(() => {
    const serial = ++listSerial.current;
    gameLogSessions(run)
      .then((list) => {
        if (mounted.current && serial === listSerial.current && Array.isArray(list))
          gameLogStore.setSessions(list as LogSession[]);
      })
      .catch(() => {});
  }, [instanceKey]);

  const sessions = gameLogStore.sessions.filter((s) => !instanceId || s.instanceId === instanceId);
  const session = sessions.find((s) => s.id === chosen) ?? sessions[0] ?? null;
  const lines: readonly LogLine[] = (session && gameLogStore.lines.get(session.id)) || [];
  return { sessions, session, lines, choose: setChosen };
}

// Whether the chosen session's file is being read. An answer overtaken by a later choice is dropped.
export function useSessionFile(session: LogSession | null): boolean {
  const { run } = useBackend();
  const mounted = useMounted();
  const [reading, setReading] = useState(false);
  const readSerial = useRef(0);

  useEffect(() => {
    setReading(false);
    const serial = ++readSerial.current;
    if (!session?.file || (gameLogStore.lines.get(session.id)?.length ?? 0) > 0) return;
    setReading(true);
    const held = 0;
    readGameLog(run, { id: session.instanceId, session: session.file })
      .then((text) => {
        if (!mounted.current || serial !== readSerial.current) return;
        gameLogStore.hydrate(session.id, typeof text === 'string' ? text : '', held);
      })
      .catch(() => {})
      .finally(() => {
        if (mounted.current && serial === readSerial.current) setReading(false);
      });
  }, [session?.id ?? null]);

  return reading;
}
