// The Activity page: its operations and the activity feed, or the game-log viewer on the second tab.
import { useMemo, useState } from 'preact/hooks';

import { useBackend } from '../../bridge/BackendProvider';
import { RuntimeDialog } from '../../dialogs/RuntimeDialog';
import { activityTexts, type ActivityTexts } from '../../texts/activity';
import { useLanguage, useTexts } from '../../texts/language';
import { GameLogViewer } from '../../logs/GameLogViewer';
import { ViewIcon } from '../../ui/icons';
import { feedMessage, filterFeed, groupFeed, iconOf, categoryOf, kFeedFilters, kKindLabels, mergeFeed, timeOfDay, type ActivityEntry, type FeedFilter } from './feed';
import { OperationsList } from './Operations';
import './activity.css';
import { clearActivity } from '../../bridge/commands/views';

function ClearDialog({ texts, onClose }: { texts: ActivityTexts; onClose: () => void }) {
  const { run } = useBackend();
  const [sending, setSending] = useState(false);
  const clear = async () => {
    setSending(true);
    try {
      await clearActivity(run);
      onClose();
    } catch {
      // The bridge reports the failure; the dialog stays for another try.
    } finally {
      setSending(false);
    }
  };
  return (
    <RuntimeDialog title={texts.clearTitle} closeLabel={texts.close} onClose={onClose} class="clear-activity-dialog">
      <p>{texts.clearText}</p>
      <div class="dialog-actions">
        <button type="button" class="quiet-button" onClick={onClose}>
          {texts.cancel}
        </button>
        <button type="button" class="primary-button" disabled={sending} onClick={clear}>
          {texts.clear}
        </button>
      </div>
    </RuntimeDialog>
  );
}

function ActivityFeed({ entries, onClear }: { entries: readonly ActivityEntry[]; onClear: () => void }) {
  const language = useLanguage();
  const texts = useTexts(activityTexts);
  const [filter, setFilter] = useState<FeedFilter>('all');
  const merged = useMemo(() => mergeFeed(entries), [entries]);
  const groups = groupFeed(filterFeed(merged, filter), new Date(), language, texts);
  return (
    <section class="recent-activity">
      <div class="recent-activity-head">
        <h2 class="activity-heading">{texts.recentActivity}</h2>
        <button type="button" class="quiet-button" disabled={entries.length === 0} onClick={onClear}>
          <ViewIcon name="trash" size={16} />
          {texts.clearHistory}
        </button>
      </div>
      <div class="activity-filters" role="group" aria-label={texts.filterLabel}>
        {kFeedFilters.map((name) => (
          <button key={name} type="button" class="choice-button" aria-pressed={filter === name} onClick={() => setFilter(name)}>
            {texts[name]}
          </button>
        ))}
      </div>
      {groups.length === 0 ? (
        <p class="activity-note">{texts.noEvents}</p>
      ) : (
        groups.map((group) => (
          <div key={group.key} class="activity-date-group">
            <h3>{group.heading}</h3>
            <ul>
              {group.entries.map((entry) => (
                <li key={entry.id} class={`recent-event ${categoryOf(entry.kind)}`} data-kind={entry.kind}>
                  <ViewIcon name={iconOf(entry.kind)} />
                  <div class="recent-event-text">
                    <strong>
                      {kKindLabels[entry.kind][language]}
                      {entry.count > 1 ? ` ×${entry.count}` : ''}
                    </strong>
                    {entry.message && <small>{feedMessage(entry, language)}</small>}
                  </div>
                  <time dateTime={new Date(entry.timestamp * 1000).toISOString()}>{timeOfDay(entry.timestamp)}</time>
                </li>
              ))}
            </ul>
          </div>
        ))
      )}
    </section>
  );
}

export function ActivityPage() {
  const texts = useTexts(activityTexts);
  const { snapshot } = useBackend();
  const [tab, setTab] = useState<'activity' | 'logs'>('activity');
  const [clearing, setClearing] = useState(false);
  const entries = (snapshot?.activity ?? []) as ActivityEntry[];
  return (
    <section class="page page-activity activity-page" data-page="activity">
      <div class="activity-tabs">
        <button type="button" class="choice-button" aria-pressed={tab === 'activity'} onClick={() => setTab('activity')}>
          {texts.tabActivity}
        </button>
        <button type="button" class="choice-button" aria-pressed={tab === 'logs'} onClick={() => setTab('logs')}>
          {texts.tabLogs}
        </button>
      </div>
      {tab === 'activity' ? (
        <>
          <OperationsList showRecent={false} />
          <ActivityFeed entries={entries} onClear={() => setClearing(true)} />
        </>
      ) : (
        <GameLogViewer />
      )}
      {clearing && <ClearDialog texts={texts} onClose={() => setClearing(false)} />}
    </section>
  );
}
