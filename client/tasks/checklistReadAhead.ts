// A task's checklist read while its editor is still being drawn: opening a task starts the read
// beside the task's own, and the checklist section's first load takes it instead of asking again.
// A reading for another task or database, or made before a later change (another reload token),
// is not taken.
import type { DatabaseAdapter } from '../data/adapter';
import { listChecklistSteps, type ChecklistStep } from './checklistRepository';

export interface ChecklistReadAhead {
  readonly adapter: DatabaseAdapter;
  readonly taskId: string;
  readonly reloadToken: number | undefined;
  readonly items: Promise<ChecklistStep[]>;
  /** The items once they arrived, so that a section drawn after the answer starts with them. */
  readonly arrived: () => readonly ChecklistStep[] | null;
}

let held: ChecklistReadAhead | null = null;

/** Starts reading the checklist of the task being opened; the previous reading is dropped. */
export function readChecklistAhead(adapter: DatabaseAdapter, taskId: string, reloadToken: number | undefined): void {
  let arrived: ChecklistStep[] | null = null;
  const items = listChecklistSteps(adapter, taskId);
  const entry: ChecklistReadAhead = { adapter, taskId, reloadToken, items, arrived: () => arrived };
  held = entry;
  items.then(
    (list) => {
      arrived = list;
    },
    // The section reads for itself then.
    () => {
      if (held === entry) held = null;
    },
  );
}

/** The reading for this task under this token, if one is held; it stays held until `release`. */
export function checklistReadAhead(
  adapter: DatabaseAdapter,
  taskId: string,
  reloadToken: number | undefined,
): ChecklistReadAhead | null {
  const found = held;
  return found !== null && found.adapter === adapter && found.taskId === taskId && found.reloadToken === reloadToken
    ? found
    : null;
}

/** Drops the reading once a section took it. */
export function releaseChecklistReadAhead(entry: ChecklistReadAhead): void {
  if (held === entry) held = null;
}
