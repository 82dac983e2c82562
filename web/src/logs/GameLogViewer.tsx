// One game session's console at a time, from the game-log store: level and text filters, a
// virtual list that renders only the rows in view, following of new output, a redacted copy and
// the crash actions.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { redactText } from '../errors/redact';
import { gameLogStore, type LogLine, type LogSession } from '../bridge/gameLogStore';
import { useStore } from '../ui/store';
import { logTexts } from '../texts/logs';
import { useLanguage, useTexts } from '../texts/language';
import { ViewIcon } from '../ui/icons';
import {
  isAtEnd,
  kUnmeasured,
  markAt,
  renderedRange,
  rowOffsets,
  visibleLines,
  type LevelFilter,
} from './virtualRows';
import './logs.css';
import { openInstanceFolder } from '../bridge/commands/instances';
import { gameLogSessions, openGameLog, readGameLog } from '../bridge/commands/views';

const kLevels: readonly LevelFilter[] = ['all', 'ERROR', 'WARN', 'INFO', 'DEBUG', 'TRACE'];

function useStoreRevision(): number {
  useStore(gameLogStore);
  return gameLogStore.revision;
}

function sessionLabel(session: LogSession, locale: string): string {
  const started = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }).format(
    new Date(session.startedAt * 1000),
  );
  return `${session.title} · Minecraft ${session.minecraft} · ${started}`;
}

function Message({ text, search }: { text: string; search: string }) {
  const at = markAt(text, search);
  if (at < 0) return <span class="log-message">{text}</span>;
  return (
    <span class="log-message">
      {text.slice(0, at)}
      <mark>{text.slice(at, at + search.length)}</mark>
      {text.slice(at + search.length)}
    </span>
  );
}

export function GameLogViewer({ instanceId }: { instanceId?: string }) {
  const texts = useTexts(logTexts);
  const locale = useLanguage() === 'ru' ? 'ru-RU' : 'en-US';
  const { snapshot, run } = useBackend();
  useStoreRevision();

  const [chosen, setChosen] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [level, setLevel] = useState<LevelFilter>('all');
  const [autoScroll, setAutoScroll] = useState(true);
  const [wrap, setWrap] = useState(false);
  const [copied, setCopied] = useState(false);
  const [reading, setReading] = useState(false);
  const [showNew, setShowNew] = useState(false);
  const [scrollTop, setScrollTop] = useState(0);
  const [size, setSize] = useState(kUnmeasured);
  const [measuredVersion, setMeasuredVersion] = useState(0);
  const [jumpTarget, setJumpTarget] = useState<number | null>(null);

  const output = useRef<HTMLDivElement>(null);
  const atEnd = useRef(true);
  const measured = useRef(new Map<number, number>());
  const mounted = useRef(true);
  const readSerial = useRef(0);
  const measureFrame = useRef<number | null>(null);

  useEffect(
    () => () => {
      mounted.current = false;
      if (measureFrame.current !== null) cancelAnimationFrame(measureFrame.current);
    },
    [],
  );

  // The session list, asked for on showing and whenever the instances change. The backend lists
  // the folders off the window's thread, so answers may come back out of order: one overtaken by a
  // later question is dropped.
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
  const allLines: readonly LogLine[] = (session && gameLogStore.lines.get(session.id)) || [];
  const shown = useMemo(() => visibleLines(allLines, level, search), [allLines, level, search]);

  // A newly selected session starts at the top, following, and is read from its file when the
  // store holds nothing of it yet; an answer overtaken by a later choice is dropped.
  const sessionId = session?.id ?? null;
  useEffect(() => {
    measured.current.clear();
    if (output.current) output.current.scrollTop = 0;
    setScrollTop(0);
    atEnd.current = true;
    setShowNew(false);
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
  }, [sessionId]);

  useEffect(() => setCopied(false), [sessionId, search, level]);

  const offsets = useMemo(
    () => rowOffsets(shown, wrap, size.width, measured.current),
    [shown, wrap, size.width, measuredVersion],
  );
  const total = offsets[offsets.length - 1];
  const [start, end] = renderedRange(offsets, scrollTop, size.height);

  // The area's size drives the row arithmetic; a new width invalidates measured heights.
  useEffect(() => {
    const element = output.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      measured.current.clear();
      setSize({ width: element.clientWidth, height: element.clientHeight });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // With wrapping, the rendered rows report their heights; one recomputation per frame.
  useLayoutEffect(() => {
    if (!wrap || !output.current) return;
    let changed = false;
    for (const row of output.current.querySelectorAll<HTMLElement>('[data-line-id]')) {
      const id = Number(row.dataset.lineId);
      const height = Math.ceil(row.getBoundingClientRect().height);
      if (measured.current.get(id) !== height) {
        measured.current.set(id, height);
        changed = true;
      }
    }
    if (changed && measureFrame.current === null)
      measureFrame.current = requestAnimationFrame(() => {
        measureFrame.current = null;
        setMeasuredVersion((n) => n + 1);
      });
  });

  const scrollToEnd = () => {
    const element = output.current;
    if (!element) return;
    element.scrollTop = element.scrollHeight;
    atEnd.current = true;
    setScrollTop(element.scrollTop);
    setShowNew(false);
  };

  const lastLineId = allLines.at(-1)?.id ?? 0;
  useEffect(() => {
    if (autoScroll && atEnd.current) scrollToEnd();
    else if (allLines.length > 0) setShowNew(true);
  }, [lastLineId, total, autoScroll]);

  // The jump waits until the filters are cleared, then puts the error line at the top.
  useEffect(() => {
    if (jumpTarget === null || level !== 'all' || search !== '') return;
    const index = shown.findIndex((line) => line.id === jumpTarget);
    setJumpTarget(null);
    if (index < 0 || !output.current) return;
    output.current.scrollTop = offsets[index];
    setScrollTop(output.current.scrollTop);
  }, [jumpTarget, level, search, shown, offsets]);

  const onScroll = () => {
    const element = output.current!;
    setScrollTop(element.scrollTop);
    atEnd.current = isAtEnd(element.scrollTop, element.clientHeight, element.scrollHeight);
    if (atEnd.current) setShowNew(false);
  };

  const jumpToFirstError = () => {
    const first = allLines.find((line) => line.level === 'ERROR');
    if (!first) return;
    atEnd.current = false;
    setLevel('all');
    setSearch('');
    setJumpTarget(first.id);
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(redactText(shown.map((line) => line.raw).join('\n')));
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  const choose = (id: string) => {
    setChosen(id);
    setSearch('');
    setLevel('all');
  };

  const status = session?.status === 'playing' ? texts.playing : session?.status === 'crashed' ? texts.crashed : texts.finished;

  return (
    <section class="game-log-viewer" data-session={sessionId ?? ''}>
      <div class="log-head">
        <h2>{texts.heading}</h2>
        {session && (
          <span class={`log-status ${session.status}`} role="status">
            {status}
          </span>
        )}
      </div>
      {sessions.length === 0 ? (
        <p class="log-note">{texts.noSessions}</p>
      ) : (
        <select class="log-session" aria-label={texts.session} value={sessionId ?? ''} onChange={(e) => choose(e.currentTarget.value)}>
          {sessions.map((s) => (
            <option key={s.id} value={s.id}>
              {sessionLabel(s, locale)}
            </option>
          ))}
        </select>
      )}
      {session?.status === 'crashed' && (
        <div class="log-crash" role="alert">
          <ViewIcon name="alert" />
          <strong>{texts.crashTitle}</strong>
          <button type="button" class="quiet-button log-jump" onClick={jumpToFirstError}>
            {texts.jump}
          </button>
          {session.crashReport && (
            <button
              type="button"
              class="quiet-button"
              onClick={() => openGameLog(run, { id: session.instanceId, session: session.crashReport, crash: true }).catch(() => {})}
            >
              {texts.openCrash}
            </button>
          )}
        </div>
      )}
      <div class="log-toolbar">
        <label class="log-search">
          <ViewIcon name="search" size={16} />
          <input
            type="search"
            aria-label={texts.search}
            placeholder={texts.search}
            value={search}
            onInput={(e) => setSearch(e.currentTarget.value)}
          />
        </label>
        <select class="log-level" aria-label={texts.level} value={level} onChange={(e) => setLevel(e.currentTarget.value as LevelFilter)}>
          {kLevels.map((name) => (
            <option key={name} value={name}>
              {texts[name]}
            </option>
          ))}
        </select>
      </div>
      <p class="log-note">{texts.privacy}</p>
      <div class="log-actions">
        <label class="log-check">
          <input
            type="checkbox"
            checked={autoScroll}
            onChange={(e) => {
              const on = e.currentTarget.checked;
              setAutoScroll(on);
              if (on) scrollToEnd();
            }}
          />
          {texts.autoScroll}
        </label>
        <label class="log-check">
          <input
            type="checkbox"
            checked={wrap}
            onChange={(e) => {
              measured.current.clear();
              setWrap(e.currentTarget.checked);
            }}
          />
          {texts.wrap}
        </label>
        <span class="log-actions-gap" />
        <button type="button" class="quiet-button log-copy" disabled={shown.length === 0} onClick={copy}>
          <ViewIcon name="copy" size={16} />
          {copied ? texts.copied : texts.copy}
        </button>
        {session?.file && (
          <button
            type="button"
            class="quiet-button"
            onClick={() => openGameLog(run, { id: session.instanceId, session: session.file, crash: false }).catch(() => {})}
          >
            <ViewIcon name="file" size={16} />
            {texts.openFile}
          </button>
        )}
        {session && (
          <button
            type="button"
            class="quiet-button"
            onClick={() => openInstanceFolder(run, { id: session.instanceId, folder: 'logs' }).catch(() => {})}
          >
            <ViewIcon name="folder" size={16} />
            {texts.openFolder}
          </button>
        )}
      </div>
      <div class="log-output-frame">
        <div
          ref={output}
          class={`log-output${wrap ? ' wrap' : ''}`}
          role="log"
          aria-label={texts.output}
          aria-live="off"
          tabIndex={0}
          onScroll={onScroll}
        >
          {shown.length === 0 ? (
            <p class="log-empty">{reading ? texts.reading : texts.empty}</p>
          ) : (
            <div class="log-spacer" style={{ height: `${total}px` }}>
              <div class="log-rows" style={{ transform: `translateY(${offsets[start]}px)` }}>
                {shown.slice(start, end).map((line) => (
                  <div key={line.id} class={`log-line ${line.level.toLowerCase()}`} data-line-id={line.id}>
                    <span class="log-time">{line.time}</span>
                    <span class="log-level-tag">{line.level}</span>
                    <Message text={line.message} search={search} />
                  </div>
                ))}
              </div>
            </div>
          )}
        </div>
        {showNew && (
          <button type="button" class="primary-button log-new" onClick={scrollToEnd}>
            <ViewIcon name="arrowDown" size={16} />
            {texts.newMessages}
          </button>
        )}
      </div>
      <p class="log-footer">
        {shown.length.toLocaleString(locale)} / {allLines.length.toLocaleString(locale)} {texts.lines}
      </p>
    </section>
  );
}
