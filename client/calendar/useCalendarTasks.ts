import { useCallback, useEffect, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { Task, WorkspaceFilter } from '../tasks/taskModel';
import { listTasks, listWorkspaceTasks } from '../tasks/taskRepository';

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
  const [tasks, setTasks] = useState<readonly Task[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [retries, setRetries] = useState(0);
  const request = useRef(0);
  useEffect(() => {
    request.current += 1;
    const mine = request.current;
    const query = workspaceFilter === 'all' ? listTasks(adapter) : listWorkspaceTasks(adapter, workspaceFilter);
    query.then(
      (rows) => {
        if (mine !== request.current) return;
        setTasks(rows);
        setFailed(false);
      },
      (error: unknown) => {
        if (mine !== request.current) return;
        console.warn('failed to load the calendar', error);
        setFailed(true);
      },
    );
  }, [adapter, workspaceFilter, reloadToken, retries]);
  const retry = useCallback(() => setRetries((n) => n + 1), []);
  return { tasks, failed, retry };
}
