// The gesture of a visual range: it previews every value it moves through and commits once at the
// end of a gesture (pointer up, lost capture, blur, any key up, or 300 ms without a change when no
// drag is under way). A cancelled pointer returns to the outside value without committing.

interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const rangeIdleMs = 300;

export class RangeGesture {
  shown: number;
  private moved: number;
  private committed: number;
  private outside: number;
  private dragging = false;
  private timer: unknown = null;

  constructor(
    value: number,
    private readonly handlers: { preview?: (value: number) => void; commit: (value: number) => void; show: (value: number) => void },
    private readonly timers: Timers = globalThis,
  ) {
    this.shown = this.moved = this.committed = this.outside = value;
  }

  // A new value from outside shows unless a drag is under way. The echo of this control's own last
  // commit changes nothing: it can arrive after the next key has already moved the value on.
  setOutside(value: number): void {
    this.outside = value;
    if (this.dragging || value === this.committed) return;
    this.committed = value;
    this.moved = value;
    this.show(value);
  }

  pointerDown(): void {
    this.dragging = true;
  }

  change(value: number): void {
    this.moved = value;
    this.show(value);
    this.handlers.preview?.(value);
    this.dropTimer();
    if (!this.dragging) this.timer = this.timers.setTimeout(() => this.commit(), rangeIdleMs);
  }

  // Pointer up, lost capture, blur and key up all end the gesture.
  commit(): void {
    this.dragging = false;
    this.dropTimer();
    if (this.moved !== this.committed) {
      this.committed = this.moved;
      this.handlers.commit(this.moved);
    }
  }

  pointerCancel(): void {
    this.dragging = false;
    this.dropTimer();
    this.moved = this.committed;
    this.show(this.outside);
    this.handlers.preview?.(this.outside);
  }

  // The control goes away: an uncommitted preview must not linger.
  dispose(): void {
    const unfinished = this.dragging || this.timer !== null;
    this.dropTimer();
    this.dragging = false;
    if (unfinished) this.handlers.preview?.(this.outside);
  }

  private show(value: number): void {
    this.shown = value;
    this.handlers.show(value);
  }

  private dropTimer(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }
}
