// Reads started before the screen that shows them asks: a move that knows what will be read next
// (opening a task, opening a note, a drag starting) prefetches it, and the screen's first load
// takes it instead of asking again. One reading is held per kind and database; a reading for
// another item, or made under another reload token (a write or a pull since), is not taken, and a
// reading that failed is dropped, so the screen reads for itself.
import type { DatabaseAdapter } from './adapter';

/** What a kind of reading answers; each kind is one value, made once beside its reader. */
export interface ReadKind<T> {
  readonly name: string;
  /** Never set: carries the answer's type. */
  readonly answer?: T;
}

export function readKind<T>(name: string): ReadKind<T> {
  return { name };
}

export interface HeldRead<T> {
  readonly id: string;
  readonly token: unknown;
  readonly answer: Promise<T>;
  /** The answer once it arrived, so that a screen drawn after it starts with it. */
  readonly arrived: () => T | null;
  /** Drops this reading, unless a newer one of its kind replaced it. */
  readonly drop: () => void;
}

const held = new WeakMap<DatabaseAdapter, Map<ReadKind<unknown>, HeldRead<unknown>>>();

function readsOf(adapter: DatabaseAdapter): Map<ReadKind<unknown>, HeldRead<unknown>> {
  let reads = held.get(adapter);
  if (reads === undefined) {
    reads = new Map();
    held.set(adapter, reads);
  }
  return reads;
}

/** Starts `read` for item `id` under `token`; the kind's earlier reading is dropped. */
export function prefetch<T>(
  adapter: DatabaseAdapter,
  kind: ReadKind<T>,
  id: string,
  token: unknown,
  read: () => Promise<T>,
): HeldRead<T> {
  let arrived: { readonly value: T } | null = null;
  const answer = read();
  const entry: HeldRead<T> = {
    id,
    token,
    answer,
    arrived: () => arrived?.value ?? null,
    drop: () => dropRead(adapter, kind, entry),
  };
  readsOf(adapter).set(kind, entry);
  answer.then(
    (value) => {
      arrived = { value };
    },
    () => entry.drop(),
  );
  return entry;
}

/** The kind's reading for item `id` under `token`, if one is held; it stays held until dropped. */
export function heldRead<T>(adapter: DatabaseAdapter, kind: ReadKind<T>, id: string, token: unknown): HeldRead<T> | null {
  const found = held.get(adapter)?.get(kind) as HeldRead<T> | undefined;
  return found !== undefined && found.id === id && found.token === token ? found : null;
}

/** Drops the kind's reading: `entry` alone when given (a newer one stays), else whatever is held. */
export function dropRead<T>(adapter: DatabaseAdapter, kind: ReadKind<T>, entry?: HeldRead<T>): void {
  const reads = held.get(adapter);
  if (entry === undefined || reads?.get(kind) === entry) reads?.delete(kind);
}

/** The kind's reading for item `id` under `token`, taken once: any reading of the kind is dropped. */
export function takeRead<T>(adapter: DatabaseAdapter, kind: ReadKind<T>, id: string, token: unknown): HeldRead<T> | null {
  const found = heldRead(adapter, kind, id, token);
  dropRead(adapter, kind);
  return found;
}

/** A whole list read once at start, before the screen that shows it asks. */
export interface StartRead<T> {
  /** Starts the reading under the reload token `token`. */
  readonly prefetch: (adapter: DatabaseAdapter, token: unknown) => void;
  /** The reading made ahead under this very token, once; else a read of its own. */
  readonly read: (adapter: DatabaseAdapter, token: unknown) => Promise<T>;
  /** The reading made ahead under `token`, when its answer has already arrived: the first draw starts with it. */
  readonly arrived: (adapter: DatabaseAdapter, token: unknown) => T | null;
}

export function startRead<T>(name: string, read: (adapter: DatabaseAdapter) => Promise<T>): StartRead<T> {
  const kind = readKind<T>(name);
  return {
    prefetch: (adapter, token) => {
      prefetch(adapter, kind, 'all', token, () => read(adapter));
    },
    read: (adapter, token) => takeRead(adapter, kind, 'all', token)?.answer ?? read(adapter),
    arrived: (adapter, token) => heldRead(adapter, kind, 'all', token)?.arrived() ?? null,
  };
}
