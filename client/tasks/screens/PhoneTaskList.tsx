import { useEffect, useMemo, useState } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { useTranslator } from '../../i18n/translator';
import type { Project } from '../../workspaces/workspaceStore';
import { Button } from '../../ui/Button';
import { SegmentedTabs } from '../../ui/SegmentedTabs';
import { TasksIcon } from '../../ui/icons';
import { VirtualList } from '../../ui/VirtualList';
import { LoadErrorView, LoadingView } from '../../screens/loadState';
import {
  applyTaskFilter,
  EMPTY_TASK_FILTER,
  groupHeadingKey,
  groupTasks,
  isFilterActive,
  type TaskListScope,
} from '../model/taskFilter';
import { TaskFilterBar } from './TaskFilterBar';
import { toTaskForEdit, type Task, type TaskForEdit, type WorkspaceFilter } from '../model/taskModel';
import { loadTaskForEdit } from '../model/taskRepository';
import { TaskRow } from './TaskRow';
import { RowWriteAlert, useTaskListRows } from './useTaskListRows';
import { reportFailure } from '../../data/reportFailure';
import { useScreenProps, type ScreenOwnProps } from '../../screens/screenEnvironment';

export interface PhoneTaskListProps {
  adapter: DatabaseAdapter;
  reloadToken?: number;
  workspaceFilter?: WorkspaceFilter;
  projects?: readonly Project[];
  onEditTask: (task: TaskForEdit) => void;
  /** The task was deleted meanwhile: nothing opens, and the root says so. */
  onTaskGone?: () => void;
  onCreateTask: () => void;
  syncInitialLoad?: boolean;
  onCountChange?: (count: number) => void;
  onWrote?: () => void;
}

const NO_PROJECTS: readonly Project[] = [];
// A row with its meta line (px); rows are measured once drawn.
const kRowEstimate = 57;
const taskKey = (task: Task) => task.id;

export function PhoneTaskList(own: ScreenOwnProps<PhoneTaskListProps>) {
  const {
    adapter,
    reloadToken,
    workspaceFilter = 'all',
    projects = NO_PROJECTS,
    onEditTask,
    onTaskGone,
    onCreateTask,
    syncInitialLoad = false,
    onCountChange,
    onWrote,
  } = useScreenProps(own);
  const { t, formatCount } = useTranslator();
  const [scope, setScope] = useState<TaskListScope>('all');
  const { tasks, state, reload, filter, setFilter, groupBy, setGroupBy, writes } = useTaskListRows(
    adapter,
    reloadToken,
    workspaceFilter,
    projects,
    onWrote,
  );

  const shown = useMemo(() => {
    const filtered = applyTaskFilter(tasks, filter);
    return scope === 'done' ? filtered.filter((task) => task.status === 'done') : filtered;
  }, [tasks, filter, scope]);
  const groups = useMemo(() => groupTasks(shown, groupBy, projects), [shown, groupBy, projects]);
  const projectById = useMemo(() => new Map(projects.map((project) => [project.id, project])), [projects]);

  useEffect(() => {
    if (state === 'loaded') onCountChange?.(shown.length);
  }, [state, shown.length, onCountChange]);

  const open = async (task: Task) => {
    // A failed read opens the row's own data; a task that is gone opens nothing.
    let record: TaskForEdit | null;
    try {
      record = await loadTaskForEdit(adapter, task.id);
    } catch (error) {
      reportFailure('failed to open task', error);
      record = toTaskForEdit(task);
    }
    if (record !== null) onEditTask(record);
    else onTaskGone?.();
  };

  if (state === 'error') return <LoadErrorView onReload={() => reload(true)} />;
  if (state === 'loading' || syncInitialLoad) return <LoadingView />;
  if (tasks.length === 0) {
    return (
      <div className="task-list-empty">
        <TasksIcon className="task-list-empty-icon" />
        <h2>{t('taskList.empty.heading')}</h2>
        <p>{t('taskList.empty.body')}</p>
        <Button variant="primary" onPress={onCreateTask}>
          {t('taskList.primaryCta.create')}
        </Button>
      </div>
    );
  }

  return (
    <section className="task-list" aria-label={t('shell.nav.tasks')}>
      <RowWriteAlert failure={writes.failure} />
      <TaskFilterBar
        filter={filter}
        projects={projects}
        matchCount={shown.length}
        groupBy={groupBy}
        onChange={setFilter}
        onGroupByChange={setGroupBy}
      />
      <SegmentedTabs
        label={t('taskList.filter.ariaLabel')}
        tabs={[
          { id: 'all', label: t('taskList.filter.all') },
          { id: 'done', label: t('taskList.filter.done') },
        ]}
        selected={scope}
        onChange={setScope}
        listClassName="task-list-scope"
        tabClassName="task-list-scope-btn"
      />
      {shown.length === 0 ? (
        isFilterActive(filter) ? (
          <div className="task-list-none">
            <p>{t('tasks.filter.noMatch')}</p>
            <Button variant="ghost" onPress={() => setFilter(EMPTY_TASK_FILTER)}>
              {t('tasks.filter.clear')}
            </Button>
          </div>
        ) : (
          <p className="task-list-none">{t('taskList.filter.noneDone')}</p>
        )
      ) : (
        groups.map((group) => (
          <div key={group.key} className="task-list-group">
            {groupBy !== 'none' ? (
              <h3 className="task-list-group-heading">
                <span dir="auto">{group.label || t(groupHeadingKey(groupBy))}</span>
                <span className="task-list-group-count">{formatCount(group.tasks.length)}</span>
              </h3>
            ) : null}
            <VirtualList
              className="task-list-rows"
              items={group.tasks}
              keyOf={taskKey}
              estimateSize={kRowEstimate}
              renderRow={(task, _index, rowProps) => (
                <TaskRow
                  virtualRow={rowProps}
                  task={task}
                  project={task.project_id === null ? undefined : projectById.get(task.project_id)}
                  onEdit={() => void open(task)}
                  onDelete={() => void writes.remove(task)}
                  onToggleDone={(done) => writes.toggleDone(task, done)}
                />
              )}
            />
          </div>
        ))
      )}
    </section>
  );
}
