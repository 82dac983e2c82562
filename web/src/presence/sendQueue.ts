// What the interface tells the backend's presence worker: the view the user sees and what may be
// shared. Sends are strictly one at a time and only the newest unsent context is kept; a status
// event that arrives while a call is in flight wins over that call's answer.
import { createStore, type Listener } from '../ui/store';

export type PresenceStatus = 'connected' | 'unavailable' | 'disabled' | 'preview';
export type ViewKind = 'idle' | 'home' | 'discover' | 'project' | 'library' | 'settings';

export interface PresenceView {
  kind: ViewKind;
  locale: 'en' | 'ru';
  projectName: string;
  provider: string;
  category: string;
}

export interface PresencePreferences {
  enabled: boolean;
  instanceNames: boolean;
  projectNames: boolean;
  downloads: boolean;
  currentPage: boolean;
}

export interface PresenceContext {
  view: PresenceView;
  preferences: PresencePreferences;
}

export interface ProjectRecord {
  name: string;
  provider: string;
  category: string;
}

const kAnswers: ReadonlySet<string> = new Set(['disabled', 'unavailable', 'connected']);

export function viewKindFor(page: string, settingsOpen: boolean, projectOpen: boolean): ViewKind {
  if (settingsOpen) return 'settings';
  if (projectOpen) return 'project';
  if (page === 'home' || page === 'discover' || page === 'library') return page;
  return 'idle';
}

// A registered project turns any view but the Settings window into that project's view.
export function withProject(view: PresenceView, project: ProjectRecord | null): PresenceView {
  if (!project || view.kind === 'settings') return view;
  return { ...view, kind: 'project', projectName: project.name, provider: project.provider, category: project.category };
}

export class PresenceSender {
  status: PresenceStatus;
  private pending: PresenceContext | null = null;
  private running = false;
  private events = 0;
  private mounted = true;
  private lastText: string | null = null;

  constructor(
    private readonly send: (context: PresenceContext) => Promise<unknown>,
    desktop: boolean,
    private readonly onStatus: (status: PresenceStatus) => void = () => {},
  ) {
    this.status = desktop ? 'unavailable' : 'preview';
  }

  // A status word from the worker's event, taken as received.
  event(status: unknown): void {
    if (!this.mounted) return;
    this.events++;
    this.set(String(status) as PresenceStatus);
  }

  // Queues the context when it differs from the last one offered.
  offer(context: PresenceContext): void {
    const text = JSON.stringify(context);
    if (text === this.lastText) return;
    this.lastText = text;
    this.pending = context;
    if (!this.running) void this.loop();
  }

  stop(): void {
    this.mounted = false;
  }

  private set(status: PresenceStatus): void {
    this.status = status;
    this.onStatus(status);
  }

  private async loop(): Promise<void> {
    this.running = true;
    try {
      while (this.pending && this.mounted) {
        const context = this.pending;
        this.pending = null;
        const eventsBefore = this.events;
        try {
          const answer = await this.send(context);
          if (this.mounted && this.events === eventsBefore && typeof answer === 'string' && kAnswers.has(answer))
            this.set(answer as PresenceStatus);
        } catch {
          if (this.mounted) this.set('unavailable');
        }
      }
    } finally {
      this.running = false;
    }
  }
}

// The project a view shows, kept outside any component; owned by the registration that set it last.
const registered = createStore<{ owner: symbol; project: ProjectRecord } | null>(null);

export const projectPresence = {
  current: (): ProjectRecord | null => registered.get()?.project ?? null,
  set(owner: symbol, project: ProjectRecord): void {
    registered.set({ owner, project });
  },
  clear(owner: symbol): void {
    if (registered.get()?.owner !== owner) return;
    registered.set(null);
  },
  subscribe: (reader: Listener): (() => void) => registered.subscribe(reader),
};
