// Full-screen switching and the window's state on the root element: F11 toggles full screen,
// Escape leaves it unless something on the page wants Escape for itself; leaving restores the
// placement the window had before.
import type { WindowApi } from '../bridge/shell';

export interface Placement {
  maximized: boolean;
  position: { x: number; y: number };
  size: { width: number; height: number };
}

export interface WindowStateDeps {
  api: WindowApi | null;
  root: HTMLElement;
  doc: Pick<Document, 'querySelector'>;
  onFailure: (error: unknown) => void;
  sleep?: (ms: number) => Promise<void>;
}

// What takes Escape before full screen does.
export const kEscapeOwners =
  'dialog[open], [role="dialog"], .instance-surface, .popover, [popover], .detail-page, .runtime-error, [role="menu"]';

export const kAckTries = 60;
export const kAckInterval = 50;

export class WindowState {
  switching = false;
  placement: Placement | null = null;
  private readonly sleep: (ms: number) => Promise<void>;

  constructor(private readonly deps: WindowStateDeps) {
    this.sleep = deps.sleep ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
    this.setTransition(false);
  }

  private setTransition(on: boolean): void {
    this.switching = on;
    this.deps.root.setAttribute('data-window-transition', String(on));
  }

  async sync(): Promise<void> {
    const api = this.deps.api;
    if (!api) return;
    const fullscreen = (await api.isFullscreen()) === true;
    const maximized = (await api.isMaximized()) === true;
    const root = this.deps.root;
    root.setAttribute('data-window-fullscreen', String(fullscreen));
    root.setAttribute('data-window-maximized', String(maximized));
    root.setAttribute('data-window-state', fullscreen ? 'fullscreen' : maximized ? 'maximized' : 'normal');
  }

  // A resize while no switch runs; a half-finished switch is never shown.
  onResize(): void {
    if (!this.switching) this.sync().catch(() => {});
  }

  private async awaitFullscreen(wanted: boolean): Promise<void> {
    for (let i = 0; i < kAckTries; i++) {
      if ((await this.deps.api!.isFullscreen()) === wanted) return;
      await this.sleep(kAckInterval);
    }
    throw new Error('Fullscreen transition was not acknowledged');
  }

  async toggleFullscreen(): Promise<void> {
    const api = this.deps.api;
    if (!api || this.switching) return;
    this.setTransition(true);
    try {
      if ((await api.isFullscreen()) === true) {
        await api.setFullscreen(false);
        await this.awaitFullscreen(false);
        const placement = this.placement;
        this.placement = null;
        if (placement) {
          if (placement.maximized) await api.maximize();
          else await api.unmaximize();
          await api.setSize(placement.size.width, placement.size.height);
          await api.setPosition(placement.position.x, placement.position.y);
        }
      } else {
        this.placement = {
          maximized: (await api.isMaximized()) === true,
          position: (await api.outerPosition()) as Placement['position'],
          size: (await api.innerSize()) as Placement['size'],
        };
        await api.setFullscreen(true);
        await this.awaitFullscreen(true);
      }
      await this.sync();
    } catch (error) {
      await this.sync().catch(() => {});
      this.deps.onFailure(error);
    } finally {
      this.setTransition(false);
    }
  }

  onKey(event: Pick<KeyboardEvent, 'key' | 'repeat' | 'defaultPrevented' | 'preventDefault'>): void {
    if (event.key === 'F11') {
      event.preventDefault();
      if (!event.repeat && !this.switching) void this.toggleFullscreen();
      return;
    }
    if (event.key !== 'Escape' || event.defaultPrevented || event.repeat) return;
    if (this.deps.doc.querySelector(kEscapeOwners)) return;
    if (this.deps.root.getAttribute('data-window-fullscreen') === 'true') void this.toggleFullscreen();
  }

  dispose(): void {
    this.setTransition(false);
  }
}
