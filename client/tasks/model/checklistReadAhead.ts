// A task's checklist read beside the task's own when the task is opened: the opening waits a
// moment for it, and the checklist section's first load takes it instead of asking again.
// A reading for another task or database, or made before a later change (another reload token),
// is not taken.
import type { DatabaseAdapter } from '../../data/adapter';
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

// How long an opening waits for its steps: steps read by then are drawn with the editor, in one
// render and layout of the dialog instead of a second one for them; slower ones follow it.
const kWaitForStepsMs = 150;

/**
 * Starts reading the checklist of the task being opened; the previous reading is dropped.
 * Resolves once the steps arrived or the read failed, or after the wait.
 */
export function readChecklistAhead(
  adapter: DatabaseAdapter,
  taskId: string,
  reloadToken: number | undefined,
): Promise<void> {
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
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, kWaitForStepsMs);
    const settled = () => {
      clearTimeout(timer);
      resolve();
    };
    items.then(settled, settled);
  });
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
