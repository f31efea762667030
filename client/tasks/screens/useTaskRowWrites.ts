import { useCallback, useState } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { useTranslator, type TextKey } from '../../i18n/translator';
import { useUndo } from '../../ui/undoContext';
import type { Task } from '../model/taskModel';
import { restoreTask, setTaskDone, softDeleteTask } from '../model/taskRepository';
import { reportFailure } from '../../data/reportFailure';

export interface TaskRowWrites {
  /** The last failure's text key, shown as the alert line above the filter bar. */
  readonly failure: TextKey | null;
  remove(task: Task): Promise<void>;
  /** Rejects when the write failed, so that the check box can show its former value. */
  toggleDone(task: Task, done: boolean): Promise<void>;
}

/**
 * Delete with undo and done toggling of the list screens. Every successful write is reported
 * (`onWrote`), a delete too: the root then reschedules reminders and pushes soon.
 */
export function useTaskRowWrites(
  adapter: DatabaseAdapter,
  onWrote: (() => void) | undefined,
  reload: () => void,
): TaskRowWrites {
  const { t } = useTranslator();
  const undo = useUndo();
  const [failure, setFailure] = useState<TextKey | null>(null);

  const remove = useCallback(
    async (task: Task) => {
      const ref = { id: task.id, workspaceId: task.workspace_id };
      try {
        await softDeleteTask(adapter, ref);
      } catch (error) {
        reportFailure('failed to delete the task', error);
        setFailure('taskList.deleteConfirm.error');
        return;
      }
      setFailure(null);
      undo(t('undo.taskDeleted'), () => restoreTask(adapter, ref));
      onWrote?.();
      reload();
    },
    [adapter, onWrote, reload, t, undo],
  );

  const toggleDone = useCallback(
    async (task: Task, done: boolean) => {
      try {
        await setTaskDone(adapter, { id: task.id, workspaceId: task.workspace_id, status: task.status }, done);
      } catch (error) {
        reportFailure('failed to move the task', error);
        setFailure('board.moveFailed');
        throw error;
      }
      setFailure(null);
      onWrote?.();
      reload();
    },
    [adapter, onWrote, reload],
  );

  return { failure, remove, toggleDone };
}
