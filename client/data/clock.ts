// Hybrid logical clock: version stamps that order changes field by field.
// A stamp is "<13-digit ms>:<6-digit counter>:<actor>"; the later stamp wins.

/** Milliseconds (13 digits), counter (6 digits) and actor id joined by ":". */
export type HlcStamp = string;

/** The scope of a synchronised record: a workspace's, or the signed-in account's. */
export type SyncScope = 'workspace' | 'owner';

export const HLC_PATTERN = /^\d{13}:\d{6}:.+$/;

const kMaxCounter = 999_999;

export interface HlcGenerator {
  readonly actorId: string;
  /** A new stamp later than every stamp this generator returned or received. */
  tick(): HlcStamp;
  /** Merges a stamp seen elsewhere; a malformed stamp is ignored, never refused. */
  receive(stamp: HlcStamp): void;
}

function malformed(stamp: string): Error {
  return new Error(`malformed HLC '${stamp}' -- expected "{13-digit ms}:{6-digit counter}:{actorId}"`);
}

/** Splits a stamp into its prefix (ms and counter) and its actor. */
export function parseHlc(stamp: HlcStamp): { prefix: string; actor: string } {
  if (typeof stamp !== 'string' || !HLC_PATTERN.test(stamp)) throw malformed(String(stamp));
  // The fixed widths put the second colon at index 20; the actor may hold colons.
  return { prefix: stamp.slice(0, 20), actor: stamp.slice(21) };
}

function compareText(a: string, b: string): -1 | 0 | 1 {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

/** The total order of stamps: time and counter, then the actor ignoring case. */
export function compareHlc(a: HlcStamp, b: HlcStamp): -1 | 0 | 1 {
  const left = parseHlc(a);
  const right = parseHlc(b);
  return compareText(left.prefix, right.prefix) || compareText(left.actor.toLowerCase(), right.actor.toLowerCase());
}

/** The merge rule: a candidate wins over no stamp and over an earlier one. */
export function hlcWins(candidate: HlcStamp, existing: HlcStamp | null): boolean {
  return existing === null || compareHlc(candidate, existing) === 1;
}

export class HybridLogicalClock implements HlcGenerator {
  readonly actorId: string;
  private readonly now: () => number;
  private lastMs = 0;
  private counter = 0;

  constructor(actorId: string, now: () => number = Date.now) {
    this.actorId = actorId;
    this.now = now;
  }

  tick(): HlcStamp {
    const now = this.now();
    if (now > this.lastMs) {
      this.lastMs = now;
      this.counter = 0;
    } else if (this.counter < kMaxCounter) {
      this.counter += 1;
    } else {
      // Six digits are all a stamp holds; a seventh would break the text order.
      this.lastMs += 1;
      this.counter = 0;
    }
    return `${String(this.lastMs).padStart(13, '0')}:${String(this.counter).padStart(6, '0')}:${this.actorId}`;
  }

  receive(stamp: HlcStamp): void {
    // A stamp read from a peer or an old row must not stop a merge; one that is not well formed
    // would also make the next tick write a stamp that is not.
    if (typeof stamp !== 'string' || !HLC_PATTERN.test(stamp)) return;
    const ms = Number(stamp.slice(0, 13));
    const counter = Number(stamp.slice(14, 20));
    if (ms > this.lastMs) {
      this.lastMs = ms;
      this.counter = counter;
    } else if (ms === this.lastMs) {
      this.counter = Math.max(this.counter, counter);
    }
  }
}

/** The clock of one actor; the wall clock can be replaced in tests. */
export function createHlcGenerator(actorId: string, now: () => number = Date.now): HlcGenerator {
  return new HybridLogicalClock(actorId, now);
}
