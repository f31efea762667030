import { useCallback, useEffect, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import type { Project } from '../../workspaces/workspaceStore';
import type { LoadState } from './loadState';
import type { Task, WorkspaceFilter } from '../model/taskModel';
import { listTasks, listWorkspaceTasks } from '../model/taskRepository';
import { reportFailure } from '../../data/reportFailure';

export interface TaskListLoad {
  readonly tasks: readonly Task[];
  readonly state: LoadState;
  /** Loads again; with `showLoading` the screen shows its loading state meanwhile. */
  reload(showLoading: boolean): void;
}

/** The archived projects among those picked in the filter, as a stable text key. */
export function archivedPickKey(projectIds: readonly string[], projects: readonly Project[]): string {
  const archived = new Set(projects.filter((project) => project.status === 'archived').map((project) => project.id));
  return [...new Set(projectIds.filter((id) => archived.has(id)))].sort().join('\n');
}

/**
 * The rows of a list screen. Every load takes a request number and only the latest answer is
 * applied, so a slow older load never overwrites a newer one. A change of adapter or workspace
 * shows the loading state; a new reload token or a change of the picked archived projects
 * reloads with the current rows left on screen.
 */
export function useTaskListLoad(
  adapter: DatabaseAdapter,
  reloadToken: number | undefined,
  workspaceFilter: WorkspaceFilter,
  archivedKey: string,
): TaskListLoad {
  const [tasks, setTasks] = useState<readonly Task[]>([]);
  const [state, setState] = useState<LoadState>('loading');
  const request = useRef(0);
  const shown = useRef<{ adapter: DatabaseAdapter; filter: WorkspaceFilter } | null>(null);

  const load = useCallback(
    (showLoading: boolean) => {
      request.current += 1;
      const mine = request.current;
      if (showLoading) setState('loading');
      const includeArchivedProjectIds = archivedKey === '' ? [] : archivedKey.split('\n');
      const options = includeArchivedProjectIds.length > 0 ? { includeArchivedProjectIds } : undefined;
      const query =
        workspaceFilter === 'all' ? listTasks(adapter, options) : listWorkspaceTasks(adapter, workspaceFilter, options);
      query.then(
        (rows) => {
          if (mine !== request.current) return;
          setTasks(rows);
          setState('loaded');
        },
        (error: unknown) => {
          if (mine !== request.current) return;
          reportFailure('failed to load the tasks', error);
          setState('error');
        },
      );
    },
    [adapter, workspaceFilter, archivedKey],
  );

  useEffect(() => {
    const last = shown.current;
    const fresh = last === null || last.adapter !== adapter || last.filter !== workspaceFilter;
    shown.current = { adapter, filter: workspaceFilter };
    load(fresh);
  }, [adapter, workspaceFilter, load, reloadToken]);

  // An answer that comes after unmount is dropped too.
  useEffect(
    () => () => {
      request.current += 1;
    },
    [],
  );

  return { tasks, state, reload: load };
}
