import { useCallback } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { useLatestLoad } from '../data/useLatestLoad';
import type { Task, WorkspaceFilter } from '../tasks/model/taskModel';
import { listTasks, listWorkspaceTasks } from '../tasks/model/taskRepository';

export interface CalendarTasks {
  /** Null until the first answer. */
  readonly tasks: readonly Task[] | null;
  readonly failed: boolean;
  readonly retry: () => void;
}

/** The calendar's tasks; only the latest request's answer counts, and a failure keeps what was loaded. */
export function useCalendarTasks(
  adapter: DatabaseAdapter,
  workspaceFilter: WorkspaceFilter,
  reloadToken: number,
): CalendarTasks {
  const load = useCallback(
    () => (workspaceFilter === 'all' ? listTasks(adapter) : listWorkspaceTasks(adapter, workspaceFilter)),
    [adapter, workspaceFilter],
  );
  const { value, failed, retry } = useLatestLoad(load, reloadToken, 'failed to load the calendar');
  return { tasks: value, failed, retry };
}
