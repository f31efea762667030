// A task's checklist read beside the task's own when the task is opened: the opening waits a
// moment for it, and the checklist section's first load takes it instead of asking again.
// A reading for another task or database, or made before a later change (another reload token),
// is not taken.
import type { DatabaseAdapter } from '../../data/adapter';
import { heldRead, prefetch, readKind, type HeldRead } from '../../data/readAhead';
import { listChecklistSteps, type ChecklistStep } from './checklistRepository';

export type ChecklistReadAhead = HeldRead<ChecklistStep[]>;

const kChecklist = readKind<ChecklistStep[]>('checklist');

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
  const { answer } = prefetch(adapter, kChecklist, taskId, reloadToken, () => listChecklistSteps(adapter, taskId));
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, kWaitForStepsMs);
    const settled = () => {
      clearTimeout(timer);
      resolve();
    };
    answer.then(settled, settled);
  });
}

/** The reading for this task under this token, if one is held; it stays held until `release`. */
export function checklistReadAhead(
  adapter: DatabaseAdapter,
  taskId: string,
  reloadToken: number | undefined,
): ChecklistReadAhead | null {
  return heldRead(adapter, kChecklist, taskId, reloadToken);
}

/** Drops the reading once a section took it. */
export function releaseChecklistReadAhead(entry: ChecklistReadAhead): void {
  entry.drop();
}
