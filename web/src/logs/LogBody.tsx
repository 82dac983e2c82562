// The log body: the shown lines in a virtual list that renders only the rows in view, with the
// search text marked in each message, and the offer to jump to new messages.
import type { LogLine } from '../bridge/gameLogStore';
import type { LogTexts } from '../texts/logs';
import { ViewIcon } from '../ui/icons';
import type { LogRows } from './useLogRows';
import { markAt } from './virtualRows';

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

export function LogBody({ texts, rows, shown, search, reading }: { texts: LogTexts; rows: LogRows; shown: readonly LogLine[]; search: string; reading: boolean }) {
  const { offsets, start, end } = rows;
  return (
    <div class="log-output-frame">
      <div
        ref={rows.output}
        class={`log-output${rows.wrap ? ' wrap' : ''}`}
        role="log"
        aria-label={texts.output}
        aria-live="off"
        tabIndex={0}
        onScroll={rows.onScroll}
      >
        {shown.length === 0 ? (
          <p class="log-empty">{reading ? texts.reading : texts.empty}</p>
        ) : (
          <div class="log-spacer" style={{ height: `${rows.total}px` }}>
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
      {rows.showNew && (
        <button type="button" class="primary-button log-new" onClick={rows.scrollToEnd}>
          <ViewIcon name="arrowDown" size={16} />
          {texts.newMessages}
        </button>
      )}
    </div>
  );
}
