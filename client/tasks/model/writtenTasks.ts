// What the task editor wrote, told to the screens that show the task at once. A reload over
// 100,000 tasks takes a second or more, longer behind a pull; the editor knows the columns it
// stored, so the row on screen changes with the save (as a board move does) and the reload only
// confirms it.
import type { DatabaseAdapter, SqlRow } from '../../data/adapter';
import { TaskStatus, type WorkspaceFilter } from './taskModel';

export type WrittenColumns = Readonly<Record<string, string | null>>;

/** One stored write of one task. */
export interface WrittenTask {
  readonly id: string;
  /** The columns written; with `whole`, every column of a row the editor created. */
  readonly columns: WrittenColumns;
  readonly whole: boolean;
  /** Counts the writes told; a read begun after this one sees it. */
  readonly serial: number;
}

type Listener = (written: WrittenTask) => void;

const listeners = new WeakMap<DatabaseAdapter, Set<Listener>>();
// The rows the editor created on this page, whole, so that a later move of one (a new task
// placed in To do) tells a screen that never showed it all it needs to draw it.
const created = new WeakMap<DatabaseAdapter, Map<string, Record<string, string | null>>>();
const kMostCreatedKept = 50;
let serial = 0;

/** The serial of the latest write told: a read begun now sees every write up to it. */
export function writtenSerial(): number {
  return serial;
}

/** Tells the screens that `columns` of task `id` are stored; `whole` for a row just created. */
export function announceWrittenTask(adapter: DatabaseAdapter, id: string, columns: WrittenColumns, whole = false): void {
  let rows = created.get(adapter);
  if (rows === undefined) created.set(adapter, (rows = new Map<string, Record<string, string | null>>()));
  const known = rows.get(id);
  let told: WrittenColumns = columns;
  let isWhole = whole;
  if (whole || known !== undefined) {
    const merged = { ...known, ...columns };
    rows.delete(id);
    rows.set(id, merged);
    if (rows.size > kMostCreatedKept) rows.delete(rows.keys().next().value!);
    told = merged;
    isWhole = true;
  }
  serial += 1;
  const written: WrittenTask = { id, columns: told, whole: isWhole, serial };
  for (const listener of [...(listeners.get(adapter) ?? [])]) listener(written);
}

/** Calls `listener` with every write told for `adapter` from now on; returns the stop. */
export function onWrittenTask(adapter: DatabaseAdapter, listener: Listener): () => void {
  let set = listeners.get(adapter);
  if (set === undefined) listeners.set(adapter, (set = new Set<Listener>()));
  set.add(listener);
  return () => set.delete(listener);
}

/**
 * The row a screen shows after a write: its own row (or, for a created task, nothing) with the
 * written columns laid over it, mapped as the screen maps rows; null when it shows no such row
 * and the write is not whole, or when the task left the screen's workspace or was deleted.
 */
export function writtenRow<T extends { readonly id: string }>(
  shown: T | undefined,
  written: WrittenTask,
  map: (row: SqlRow) => T,
  workspaceFilter: WorkspaceFilter,
): T | null | undefined {
  if (shown === undefined && !written.whole) return undefined;
  const row: SqlRow = { status: TaskStatus.backlog, ...shown, ...written.columns, id: written.id };
  if (row.deleted_at !== undefined && row.deleted_at !== null) return null;
  if (workspaceFilter !== 'all' && row.workspace_id !== workspaceFilter) return null;
  return map(row);
}

/**
 * The rows a screen laid over what it showed, kept until a read begun after their write answers:
 * a read begun before it (or a slice of one) would bring the old row back.
 */
export class WrittenOverlay<T> {
  private readonly rows = new Map<string, { serial: number; row: T | null }>();

  add(id: string, serial: number, row: T | null): void {
    this.rows.delete(id);
    this.rows.set(id, { serial, row });
  }

  /** The rows written after `since`, when a read begun at `since` answers; older ones are dropped. */
  after(since: number): { id: string; row: T | null }[] {
    const out: { id: string; row: T | null }[] = [];
    for (const [id, entry] of [...this.rows]) {
      if (entry.serial <= since) this.rows.delete(id);
      else out.push({ id, row: entry.row });
    }
    return out;
  }
}
