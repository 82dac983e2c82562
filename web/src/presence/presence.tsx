// The frame's presence reporting, the project registration of views, and the Discord panel of the
// Settings window.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useAppearance } from '../appearance';
import { ToggleSetting } from '../ui/small';
import { isDesktop } from '../bridge/shell';
import { onDiscordPresenceStatus } from '../bridge/events';
import { presenceTexts } from '../texts/presence';
import { useTexts } from '../texts/language';
import {
  PresenceSender,
  projectPresence,
  withProject,
  type PresenceStatus,
  type PresenceView,
  type ProjectRecord,
} from './sendQueue';
import { discordPresenceContext } from '../bridge/commands/window';
import { useStore } from '../ui/store';

// Registers the project a view shows while the view is shown and gives one.
export function useProjectPresence(project: ProjectRecord | null | undefined): void {
  const owner = useRef(Symbol('project-presence')).current;
  const key = project ? JSON.stringify([project.name, project.provider, project.category]) : null;
  useEffect(() => {
    if (!project) return;
    projectPresence.set(owner, { name: project.name, provider: project.provider, category: project.category });
    return () => projectPresence.clear(owner);
  }, [key]);
}

// Sends the context whenever it changes and answers the status to show.
export function usePresenceReporting(view: PresenceView): PresenceStatus {
  const look = useAppearance();
  const [status, setStatus] = useState<PresenceStatus>(isDesktop ? 'unavailable' : 'preview');
  const sender = useRef<PresenceSender | null>(null);
  sender.current ??= new PresenceSender((context) => discordPresenceContext({ ...context }), isDesktop, setStatus);

  useStore(projectPresence);
  useEffect(() => {
    const current = sender.current!;
    const stop = isDesktop
      ? onDiscordPresenceStatus((event) => current.event(event.payload))
      : () => {};
    return () => {
      current.stop();
      try {
        stop();
      } catch {
        // A failed unsubscription changes nothing here.
      }
    };
  }, []);

  const settings = look.value;
  const context = {
    view: withProject(view, projectPresence.current()),
    preferences: {
      enabled: settings.discordEnabled !== false,
      instanceNames: settings.discordInstanceNames !== false,
      projectNames: settings.discordProjectNames !== false,
      downloads: settings.discordDownloads !== false,
      currentPage: settings.discordCurrentPage !== false,
    },
  };
  const text = JSON.stringify(context);
  useEffect(() => {
    if (isDesktop) sender.current!.offer(context);
  }, [text]);

  return context.preferences.enabled ? status : 'disabled';
}

const kSwitches = ['discordEnabled', 'discordInstanceNames', 'discordProjectNames', 'discordDownloads', 'discordCurrentPage'] as const;

export function DiscordSettingsPanel({ status }: { status: PresenceStatus }) {
  const texts = useTexts(presenceTexts);
  const look = useAppearance();
  const statusText = (texts as Record<string, string>)[`status_${status}`] ?? '';
  return (
    <section class="visual-preferences discord-settings">
      <h3>Discord Rich Presence</h3>
      <p class="settings-note" role="status" data-discord-status={status}>
        {statusText}
      </p>
      {kSwitches.map((key) => (
        <ToggleSetting
          key={key}
          title={texts[`${key}Title`]}
          description={texts[`${key}Text`]}
          checked={look.value[key] !== false}
          onChange={(checked) => look.update({ [key]: checked })}
        />
      ))}
      <p class="settings-note">{texts.closing}</p>
    </section>
  );
}
