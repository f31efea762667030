// What the phone list and the desktop grid share: the filter and grouping the user picked,
// the rows loaded for them, the row writes (done, delete with undo) and their failure line.
import { useState } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { useTranslator, type TextKey } from '../../i18n/translator';
import type { Project } from '../../workspaces/workspaceStore';
import { EMPTY_TASK_FILTER, type TaskFilter, type TaskGroupBy } from '../model/taskFilter';
import type { WorkspaceFilter } from '../model/taskModel';
import { archivedPickKey, useTaskListLoad, type TaskListLoad } from './useTaskListLoad';
import { useTaskRowWrites, type TaskRowWrites } from './useTaskRowWrites';

export interface TaskListRows extends TaskListLoad {
  readonly filter: TaskFilter;
  setFilter(filter: TaskFilter): void;
  readonly groupBy: TaskGroupBy;
  setGroupBy(groupBy: TaskGroupBy): void;
  readonly writes: TaskRowWrites;
}

export function useTaskListRows(
  adapter: DatabaseAdapter,
  reloadToken: number | undefined,
  workspaceFilter: WorkspaceFilter,
  projects: readonly Project[],
  onWrote: (() => void) | undefined,
): TaskListRows {
  const [filter, setFilter] = useState<TaskFilter>(EMPTY_TASK_FILTER);
  const [groupBy, setGroupBy] = useState<TaskGroupBy>('none');
  const load = useTaskListLoad(adapter, reloadToken, workspaceFilter, archivedPickKey(filter.projectIds, projects));
  // A written row reloads the list with the rows left on screen.
  const writes = useTaskRowWrites(adapter, onWrote, () => load.reload(false));
  return { ...load, filter, setFilter, groupBy, setGroupBy, writes };
}

/** The alert line above the filter bar while the last row write failed. */
export function RowWriteAlert({ failure }: { failure: TextKey | null }) {
  const { t } = useTranslator();
  if (failure === null) return null;
  return (
    <p role="alert" className="task-list-alert">
      {t(failure)}
    </p>
  );
}
