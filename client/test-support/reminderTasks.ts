// Test support: reminder records for the pure rules and the runner, every column given.
import type { ReminderTask } from '../reminders/reminderEngine';

/** A to-do task titled `id`, in no workspace, with no times or reminder, changed by `fields`. */
export function reminderTask(id: string, fields: Partial<ReminderTask> = {}): ReminderTask {
  return {
    id,
    workspaceId: null,
    title: id,
    projectId: null,
    status: 'todo',
    deletedAt: null,
    startInstant: null,
    endInstant: null,
    reminderOffsetMin: null,
    reminderAtInstant: null,
    snoozedUntil: null,
    snoozeKind: null,
    reminderAckedTrigger: null,
    ...fields,
  };
}
