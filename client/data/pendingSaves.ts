// Edits that outlive their editors. Each item being edited (a note, a meeting) keeps its pending
// edit here under a key of its own while its editor is open and, after it closes, for as long as
// a save of it still waits; opening the item again finds the same edit, and every screen can ask
// which items wait on a refused save.
import { useSyncExternalStore } from 'react';
import type { SaveFailure } from './databaseFailure';

/** Why an item's last save failed: the cause the user can mend, or `other`. */
export type PendingFailure = SaveFailure | 'other';

/** An item whose edit waits on a refused save. */
export interface WaitingSave {
  readonly key: string;
  /** The item's own id, as lists name it. */
  readonly itemId: string;
  readonly failure: PendingFailure;
}

/** One item's kept edit and the autosave that stores it; owned by this module's map. */
export interface PendingEntry {
  readonly key: string;
  readonly itemId: string;
  /** The editor's pending edit, whatever shape that editor gives it. */
  state: object | null;
  /** The item's autosave, made by the first editor that opened it. */
  saver: unknown;
  failure: PendingFailure | null;
}

const entries = new Map<string, PendingEntry>();
const listeners = new Set<() => void>();
let waiting: readonly WaitingSave[] = [];

function publish(): void {
  waiting = [...entries.values()].flatMap((entry) =>
    entry.failure === null ? [] : [{ key: entry.key, itemId: entry.itemId, failure: entry.failure }],
  );
  for (const listener of listeners) listener();
}

/** The item's entry, made when it has none. */
export function pendingEntry(key: string, itemId: string): PendingEntry {
  let entry = entries.get(key);
  if (entry === undefined) {
    entry = { key, itemId, state: null, saver: null, failure: null };
    entries.set(key, entry);
  }
  return entry;
}

/** Forgets the item: nothing of it waits and no editor has it open. */
export function dropPendingEntry(entry: PendingEntry): void {
  if (entries.get(entry.key) !== entry) return;
  entries.delete(entry.key);
  if (entry.failure !== null) publish();
}

/** Takes the item back after it was forgotten while an editor of it opened again. */
export function keepPendingEntry(entry: PendingEntry): void {
  if (!entries.has(entry.key)) entries.set(entry.key, entry);
}

/** Records why the item's last save failed, or null once it went through. */
export function setPendingFailure(entry: PendingEntry, failure: PendingFailure | null): void {
  if (entry.failure === failure) return;
  entry.failure = failure;
  if (entries.get(entry.key) === entry) publish();
}

/** The failure of the item under `key`, or null. */
export function pendingFailure(key: string): PendingFailure | null {
  return entries.get(key)?.failure ?? null;
}

export function subscribePendingSaves(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Every item whose edit waits on a refused save, oldest first. */
export function waitingSaves(): readonly WaitingSave[] {
  return waiting;
}

/** The same, kept current for a screen. */
export function useWaitingSaves(): readonly WaitingSave[] {
  return useSyncExternalStore(subscribePendingSaves, waitingSaves, waitingSaves);
}

/**
 * The editor's pending edit for the item: the one kept from an earlier editor when a save of it
 * still waits, else a new one from `make`.
 */
export function useKeptEdit<T extends object>(key: string, itemId: string, make: () => T): T {
  const entry = pendingEntry(key, itemId);
  entry.state ??= make();
  return entry.state as T;
}
