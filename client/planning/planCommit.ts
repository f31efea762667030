// Committing today's plan writes plan_date on each planned task. A commit that
// fails part-way writes the old days back before it reports the failure, so a
// half-written plan never reads as committed and the user can commit again.
import type { DatabaseAdapter } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import type { BoardTask } from '../tasks/taskModel';
import { updateTaskFields } from '../tasks/taskRepository';
import { reportFailure } from '../data/reportFailure';

interface Remembered {
  readonly id: string;
  readonly workspaceId: string | null;
  readonly planDate: LocalDate | null;
}

async function writeBack(adapter: DatabaseAdapter, written: readonly Remembered[]): Promise<void> {
  for (const task of written) {
    await updateTaskFields(adapter, {
      taskId: task.id,
      workspaceId: task.workspaceId,
      changedFields: { plan_date: task.planDate },
    });
  }
}

/** Plans the tasks for the day; resolves to the undo that writes the old days back. */
export async function commitPlan(
  adapter: DatabaseAdapter,
  tasks: readonly BoardTask[],
  day: LocalDate,
): Promise<() => Promise<void>> {
  const before: Remembered[] = tasks.map((task) => ({
    id: task.id,
    workspaceId: task.workspace_id,
    planDate: task.plan_date,
  }));
  const written: Remembered[] = [];
  for (const task of before) {
    try {
      await updateTaskFields(adapter, { taskId: task.id, workspaceId: task.workspaceId, changedFields: { plan_date: day } });
    } catch (error) {
      try {
        await writeBack(adapter, written.reverse());
      } catch (restoreError) {
        reportFailure('failed to take back a part-written plan', restoreError);
      }
      throw error;
    }
    written.push(task);
  }
  return () => writeBack(adapter, before);
}
