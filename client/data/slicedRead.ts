// A read of every row of a large table in slices of its rowid, each slice its own host call with a
// frame drawn between them. One reply of 100,000 rows holds the host for a second and its parse
// the page for a quarter of one; a slice holds either for a few dozen milliseconds. Each slice
// comes sorted by the query's own order and is merged into those before it, so the whole read
// answers the rows in the order one statement would.
import { callTimeOf } from '../host';
import type { DatabaseAdapter, SqlRow, SqlStatement } from './adapter';

/** What a run of a load is told: whether a newer run (a newer reload token) took its place. */
export interface RunSignal {
  superseded(): boolean;
}

/** A run that nothing supersedes. */
export const kNeverSuperseded: RunSignal = { superseded: () => false };

export interface SlicedQuery<T> {
  /** Answers the table's highest rowid as `top`: the slices end there. */
  readonly top: SqlStatement;
  /** The query over the rowids above `after` up to `upTo`, in the query's order. */
  slice(after: number, upTo: number): SqlStatement;
  map(row: SqlRow): T;
  /** The query's order, as its statement sorts each slice; without it the rows come in rowid order. */
  compare?(a: T, b: T): number;
  /** Work the mapping needs done first, in steps; it runs while the host reads the first slice. */
  prepare?(): Promise<void>;
}

/** The rejection of a sliced read that a newer run superseded; the latest-run rule drops it. */
export class SupersededRead extends Error {
  constructor() {
    super('a newer read took this one’s place');
    this.name = 'SupersededRead';
  }
}

// The time a slice should take (the host's reply, its parse and mapping), and the spans of rowids
// the first slice takes and that any slice may take.
const kSliceTargetMs = 24;
const kFirstSpan = 2000;
const kMinSpan = 200;
const kMaxSpan = 50_000;

/** Resolves once a frame has been drawn, or after 50 ms when none comes (a hidden page draws none). */
export function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      resolve();
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(finish, 0));
    setTimeout(finish, 50);
  });
}

/** Merges two lists each sorted by `compare`; on a tie the first list's row comes first. */
export function mergeSorted<T>(a: readonly T[], b: readonly T[], compare: (x: T, y: T) => number): T[] {
  if (a.length === 0) return [...b];
  if (b.length === 0) return [...a];
  // Rows made later have the later rowids: a slice often lies wholly after or before the rest.
  if (compare(a[a.length - 1]!, b[0]!) <= 0) return [...a, ...b];
  if (compare(b[b.length - 1]!, a[0]!) < 0) return [...b, ...a];
  const out = new Array<T>(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) out[k++] = compare(b[j]!, a[i]!) < 0 ? b[j++]! : a[i++]!;
  while (i < a.length) out[k++] = a[i++]!;
  while (j < b.length) out[k++] = b[j++]!;
  return out;
}

/**
 * A slice's own time before its mapping: the host's time and the page's read of its reply, when
 * the host tells its time. The time from the call to its answer also holds the wait behind other
 * calls (a pull, the reminder scan), and spans sized by it shrink the busier the host is. Not the
 * merge either, which grows with the rows read.
 */
function sliceTime(slice: readonly SqlRow[], untilAnswered: number): number {
  const time = callTimeOf(slice);
  return time === null ? untilAnswered : time.hostMs + time.readMs;
}

/**
 * Every row of the query, read slice by slice with a frame between slices; each slice's span is
 * sized from the time the one before took. Rejects with `SupersededRead` as soon as the signal
 * says a newer run took its place, so a superseded read stops asking the host.
 */
export async function readInSlices<T>(
  adapter: DatabaseAdapter,
  query: SlicedQuery<T>,
  signal: RunSignal,
  { betweenSlices = afterNextFrame, firstSpan = kFirstSpan, minSpan = kMinSpan, maxSpan = kMaxSpan } = {},
): Promise<T[]> {
  const prepared = query.prepare?.();
  const top = Number((await adapter.select(query.top.sql, query.top.params))[0]?.top ?? 0);
  let rows: T[] = [];
  let after = 0;
  let span = firstSpan;
  while (after < top) {
    if (signal.superseded()) throw new SupersededRead();
    const began = performance.now();
    const upTo = Math.min(top, after + span);
    const statement = query.slice(after, upTo);
    const slice = await adapter.select(statement.sql, statement.params);
    const answered = performance.now();
    if (signal.superseded()) throw new SupersededRead();
    await prepared;
    const mapStarted = performance.now();
    const mapped = slice.map(query.map);
    const took = Math.max(1, sliceTime(slice, answered - began) + performance.now() - mapStarted);
    rows = query.compare === undefined ? rows.concat(mapped) : mergeSorted(rows, mapped, query.compare);
    after = upTo;
    span = Math.min(maxSpan, Math.max(minSpan, Math.round((span * kSliceTargetMs) / took)));
    if (after < top) await betweenSlices();
  }
  return rows;
}

const kIndexStep = 5000;

/** True when the two flat rows hold the same value under every key. */
export function sameRow(a: object, b: object): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  if (keys.length !== Object.keys(y).length) return false;
  for (const key of keys) if (x[key] !== y[key]) return false;
  return true;
}

/**
 * Reads rows keeping the objects of `previous` whose fields did not change, so that a list drawn
 * again finds its unchanged rows identical and skips them.
 */
export function keepingUnchanged<T extends { readonly id: string }>(
  query: SlicedQuery<T>,
  previous: readonly T[],
): SlicedQuery<T> {
  let byId: Map<string, T> | null = null;
  // The rows by id, a few thousand at a time: indexing 100,000 at once costs a frame.
  const index = async () => {
    const found = new Map<string, T>();
    for (let start = 0; start < previous.length; start += kIndexStep) {
      if (start > 0) await new Promise((resolve) => setTimeout(resolve, 0));
      const end = Math.min(previous.length, start + kIndexStep);
      for (let i = start; i < end; i++) found.set(previous[i]!.id, previous[i]!);
    }
    byId = found;
  };
  return {
    ...query,
    prepare: index,
    map(row) {
      if (byId === null) byId = new Map(previous.map((item) => [item.id, item]));
      const next = query.map(row);
      const before = byId.get(next.id);
      return before !== undefined && sameRow(before, next) ? before : next;
    },
  };
}

/** `previous` itself when `next` holds the same objects in the same order, else `next`. */
export function sameListOr<T>(previous: readonly T[], next: readonly T[]): readonly T[] {
  if (previous.length !== next.length) return next;
  for (let i = 0; i < next.length; i++) if (previous[i] !== next[i]) return next;
  return previous;
}

/** `previous` itself when every list of `next` holds what its list there does; else `next`, keeping each such list. */
export function sameListsOr<R extends Readonly<Record<string, readonly unknown[]>>>(previous: R, next: R): R {
  let changed = false;
  const out: Record<string, readonly unknown[]> = { ...next };
  for (const key of Object.keys(next)) {
    const before = previous[key];
    const kept = before === undefined ? next[key]! : sameListOr(before, next[key]!);
    if (kept !== before) changed = true;
    out[key] = kept;
  }
  return changed ? (out as R) : previous;
}
