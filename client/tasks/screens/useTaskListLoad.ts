import { useCallback, useEffect, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import type { Project } from '../../workspaces/workspaceStore';
import type { LoadState } from '../../screens/loadState';
import { toTask, type Task, type WorkspaceFilter } from '../model/taskModel';
import { onWrittenTask, writtenRow, writtenSerial, WrittenOverlay } from '../model/writtenTasks';
import { listTasks, listWorkspaceTasks, taskListSlices } from '../model/taskRepository';
import { reportFailure } from '../../data/reportFailure';
import { keepingUnchanged, readInSlices, sameListOr, type RunSignal } from '../../data/slicedRead';
import { useLatestRun } from '../../data/useLatestLoad';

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

/** The list with task `id` as `row` (null: without it); a new row goes by its creation time, newest first. */
function withRow(list: readonly Task[], id: string, row: Task | null): readonly Task[] {
  const at = list.findIndex((task) => task.id === id);
  if (at >= 0) {
    if (row === list[at]) return list;
    const next = [...list];
    if (row === null) next.splice(at, 1);
    else next[at] = row;
    return next;
  }
  if (row === null) return list;
  const created = row.created_at ?? '';
  let index = 0;
  while (index < list.length && (list[index]!.created_at ?? '') > created) index += 1;
  return [...list.slice(0, index), row, ...list.slice(index)];
}

/**
 * The rows of a list screen. Only the latest load's answer is applied, so a slow older load never
 * overwrites a newer one. A change of adapter or workspace
 * shows the loading state; a new reload token or a change of the picked archived projects
 * reloads with the current rows left on screen. Such a reload reads in slices between frames,
 * keeps the rows that did not change as they were, and gives up when a newer one starts.
 */
export function useTaskListLoad(
  adapter: DatabaseAdapter,
  reloadToken: number | undefined,
  workspaceFilter: WorkspaceFilter,
  archivedKey: string,
): TaskListLoad {
  const [tasks, setTasks] = useState<readonly Task[]>([]);
  const [state, setState] = useState<LoadState>('loading');
  // The rows on screen, or null while the loading state shows: then one read is the quickest.
  const onScreen = useRef<readonly Task[] | null>(null);
  const [overlay] = useState(() => new WrittenOverlay<Task>());
  const load = useCallback(
    async (signal: RunSignal) => {
      const includeArchivedProjectIds = archivedKey === '' ? [] : archivedKey.split('\n');
      const options = includeArchivedProjectIds.length > 0 ? { includeArchivedProjectIds } : undefined;
      const shown = onScreen.current;
      const since = writtenSerial();
      const rows =
        shown !== null
          ? await readInSlices(adapter, keepingUnchanged(taskListSlices(workspaceFilter, options), shown), signal)
          : workspaceFilter === 'all'
            ? await listTasks(adapter, options)
            : await listWorkspaceTasks(adapter, workspaceFilter, options);
      // A save told while this read ran may be missing from the slices read before it.
      return overlay.after(since).reduce<readonly Task[]>((list, { id, row }) => withRow(list, id, row), rows);
    },
    [adapter, workspaceFilter, archivedKey, overlay],
  );

  // The editor's save shows in its row at once; the reload that follows confirms it.
  useEffect(
    () =>
      onWrittenTask(adapter, (written) => {
        const shown = onScreen.current;
        if (shown === null) return;
        const row = writtenRow(
          shown.find((task) => task.id === written.id),
          written,
          toTask,
          workspaceFilter,
        );
        if (row === undefined) return;
        overlay.add(written.id, written.serial, row);
        const next = withRow(shown, written.id, row);
        onScreen.current = next;
        setTasks(next);
      }),
    [adapter, workspaceFilter, overlay],
  );

  // Another database or workspace is not this list's: its loading state shows until it is in.
  const shown = useRef<{ adapter: DatabaseAdapter; filter: WorkspaceFilter } | null>(null);
  useEffect(() => {
    const last = shown.current;
    if (last !== null && (last.adapter !== adapter || last.filter !== workspaceFilter)) {
      onScreen.current = null;
      setState('loading');
    }
    shown.current = { adapter, filter: workspaceFilter };
  }, [adapter, workspaceFilter]);

  const { rerun } = useLatestRun(
    load,
    reloadToken,
    (rows) => {
      const next = sameListOr(onScreen.current ?? [], rows);
      onScreen.current = next;
      setTasks(next);
      setState('loaded');
    },
    (error) => {
      reportFailure('failed to load the tasks', error);
      setState('error');
    },
    { finishBeforeReload: true },
  );
  const reload = useCallback(
    (showLoading: boolean) => {
      if (showLoading) {
        onScreen.current = null;
        setState('loading');
      }
      rerun();
    },
    [rerun],
  );

  return { tasks, state, reload };
}
