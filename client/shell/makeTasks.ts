// A task made from an action item or an idea card: the new-task page opens
// prefilled, and once the task is made the item is marked with it.
import type { DatabaseAdapter } from '../data/adapter';
import { reportFailure } from '../data/reportFailure';
import { linkIdeaCardTask } from '../brainstorms/brainstormRepository';
import { attachTaskToActionItem, type ActionItem } from '../meetings/actionItemRepository';
import { loadNote } from '../notes/noteRepository';
import { TaskStatus } from '../tasks/model/taskModel';
import type { NewTaskRequest } from './route';
import { cutText } from '../data/text';
import { WAITING_ON_MAX_LENGTH } from '../tasks/screens/WaitingOnSheet';

export interface TaskMaking {
  /** Settles once the task is made and the item marked; refused when the page closes without a task. */
  makeActionItemTask(item: Pick<ActionItem, 'id' | 'text' | 'owner' | 'dueDate'>, noteId: string): Promise<void>;
  makeIdeaTask(card: { id: string; text: string; workspaceId: string }): void;
}

/** The refusal of the make-task still waiting for its page; it outlives a render, so the shell holds it. */
export interface PendingMake {
  current: ((error: Error) => void) | null;
}

export function taskMaking(
  adapter: DatabaseAdapter,
  defaultWorkspaceId: string | null,
  openNewTask: (request: NewTaskRequest) => void,
  wrote: () => void,
  pending: PendingMake,
): TaskMaking {
  return {
    async makeActionItemTask(item, noteId) {
      // One new-task page at a time: the one waiting is refused before this one opens.
      const earlier = pending.current;
      pending.current = null;
      earlier?.(new Error('another Make task replaced this one'));
      const workspaceId = (await loadNote(adapter, noteId))?.workspaceId ?? defaultWorkspaceId;
      if (workspaceId === null) throw new Error('no workspace to make the task in');
      return new Promise((resolve, reject) => {
        const refuse = (error: Error) => {
          if (pending.current === refuse) pending.current = null;
          reject(error);
        };
        pending.current = refuse;
        // The page also closes after its save: only a close before the task was made is a refusal.
        let created = false;
        openNewTask({
          initialStatus: TaskStatus.backlog,
          workspaceId,
          // The owner becomes the waiting-on text, at the length the waiting-on sheet takes.
          prefill: {
            title: item.text,
            deadline: item.dueDate,
            waitingOn: item.owner === null ? null : cutText(item.owner, WAITING_ON_MAX_LENGTH),
          },
          onCreated: (taskId) => {
            created = true;
            if (pending.current === refuse) pending.current = null;
            attachTaskToActionItem(adapter, item.id, noteId, taskId).then(
              () => {
                wrote();
                resolve();
              },
              (error: unknown) => {
                reportFailure('failed to attach the new task to its action item', error);
                reject(error instanceof Error ? error : new Error(String(error)));
              },
            );
          },
          onClosed: () => {
            if (!created) refuse(new Error('the new-task page closed without a task'));
          },
        });
      });
    },
    makeIdeaTask(card) {
      openNewTask({
        initialStatus: TaskStatus.backlog,
        workspaceId: card.workspaceId,
        prefill: { title: card.text, deadline: null, waitingOn: null },
        onCreated: (taskId) => {
          linkIdeaCardTask(adapter, { cardId: card.id, workspaceId: card.workspaceId, taskId }).then(
            wrote,
            (error: unknown) => reportFailure('failed to mark the idea with its task', error),
          );
        },
      });
    },
  };
}
