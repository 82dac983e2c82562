// Which content providers the interface may use. Modrinth is always there; CurseForge only while the
// snapshot says it is configured.
import { Listeners } from '../ui/store';

type Status = 'available' | 'unavailable';

export class ProviderRegistry {
  readonly providers: Record<string, { name: string; status: Status }> = {
    modrinth: { name: 'Modrinth', status: 'available' },
    curseforge: { name: 'CurseForge', status: 'unavailable' },
  };
  allowedProviders: string[] = ['modrinth'];
  private readonly listeners = new Listeners();

  isProviderAvailable(name: string | undefined | null): boolean {
    if (!name || !Object.hasOwn(this.providers, name)) return true;
    return this.providers[name].status === 'available';
  }

  requireProvider(name: string | undefined | null): Promise<void> {
    if (this.isProviderAvailable(name)) return Promise.resolve();
    return Promise.reject({ code: 'provider_not_configured', message: 'CurseForge is unavailable' });
  }

  updateProviders(snapshotProviders: unknown): void {
    const curseforge = (snapshotProviders as { curseforge?: { configured?: unknown } } | null)?.curseforge;
    const status: Status = curseforge?.configured === true ? 'available' : 'unavailable';
    if (this.providers.curseforge.status === status) return;
    this.providers.curseforge.status = status;
    this.allowedProviders = status === 'available' ? ['modrinth', 'curseforge'] : ['modrinth'];
    this.listeners.notify();
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.subscribe(listener);
  }
}

export const providerRegistry = new ProviderRegistry();
