// The "content-changed" events this page caused itself. While an install of ours changes an
// instance's content the event for that instance is ours, and is skipped: the install's reply, or
// the reload after it, already carries the new state. Installs are counted per instance, so one that
// ends leaves another still running on the same instance marked.
export class OwnContentChanges {
  private readonly counts = new Map<string, number>();

  // Marks `id` as changed by us until the answered function is called.
  begin(id: string): () => void {
    this.counts.set(id, (this.counts.get(id) ?? 0) + 1);
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      const left = (this.counts.get(id) ?? 1) - 1;
      if (left > 0) this.counts.set(id, left);
      else this.counts.delete(id);
    };
  }

  // Runs `send` with `id` marked for as long as it takes.
  async during<T>(id: string, send: () => Promise<T>): Promise<T> {
    const end = this.begin(id);
    try {
      return await send();
    } finally {
      end();
    }
  }

  // Whether a "content-changed" for `id` is one of ours.
  isOwn(id: unknown): boolean {
    return this.counts.has(String(id));
  }
}
