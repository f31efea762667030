// The list screens' filter and grouping: pure rules over the loaded rows, run in memory.
import type { LocalDate } from '../../data/localDate';
import type { Project } from '../../workspaces/workspaceStore';
import type { TextKey } from '../../i18n/translator';
import { bandOfPriority, BACKLOG_BANDS } from './boardLanes';
import { taskDayInZone } from './taskDates';
import { currentTimeZone } from './taskFormModel';
import type { Task, TaskStatus } from './taskModel';

export interface TaskFilter {
  readonly projectIds: readonly string[];
  readonly priorities: readonly string[];
  readonly statuses: readonly TaskStatus[];
  readonly whenFrom: LocalDate | null;
  readonly whenTo: LocalDate | null;
}

export const EMPTY_TASK_FILTER: TaskFilter = Object.freeze({
  projectIds: [],
  priorities: [],
  statuses: [],
  whenFrom: null,
  whenTo: null,
});

export type TaskGroupBy = 'none' | 'project' | 'priority';
export type TaskFilterKind = 'project' | 'priority' | 'status' | 'when';
export const TASK_FILTER_KINDS: readonly TaskFilterKind[] = ['project', 'priority', 'status', 'when'];
export type TaskListScope = 'all' | 'done';

export interface TaskGroup {
  readonly key: string;
  readonly label: string;
  readonly tasks: readonly Task[];
}

/** The status filter's choices in their order, with the board's lane labels. */
export const STATUS_FILTER_LABEL_KEYS = {
  backlog: 'shell.tasksView.backlog',
  todo: 'board.lane.todo',
  in_progress: 'board.lane.in_progress',
  done: 'board.lane.done',
  blocked: 'board.lane.blocked',
  follow_up: 'board.lane.follow_up',
} as const satisfies Record<TaskStatus, TextKey>;

export const FILTER_STATUSES = Object.keys(STATUS_FILTER_LABEL_KEYS) as TaskStatus[];
export const FILTER_PRIORITIES: readonly string[] = ['P1', 'P2', 'P3', 'P4'];

export function isFilterActive(filter: TaskFilter): boolean {
  return (
    filter.projectIds.length > 0 ||
    filter.priorities.length > 0 ||
    filter.statuses.length > 0 ||
    filter.whenFrom !== null ||
    filter.whenTo !== null
  );
}

/**
 * The tasks that pass every set part; the status part reads the stored status, the days read each
 * task's day in the zone, as the calendar and the briefing do.
 */
export function applyTaskFilter<T extends Task>(
  tasks: readonly T[],
  filter: TaskFilter,
  timeZone: string = currentTimeZone(),
): T[] {
  if (!isFilterActive(filter)) return [...tasks];
  const projects = new Set(filter.projectIds);
  const priorities = new Set(filter.priorities);
  const statuses = new Set<string>(filter.statuses);
  const byWhen = filter.whenFrom !== null || filter.whenTo !== null;
  return tasks.filter((task) => {
    if (projects.size > 0 && (task.project_id === null || !projects.has(task.project_id))) return false;
    if (priorities.size > 0 && (task.priority === null || !priorities.has(task.priority))) return false;
    if (statuses.size > 0 && !statuses.has(task.status)) return false;
    if (byWhen) {
      const day = taskDayInZone(task, timeZone);
      if (day === null) return false;
      if (filter.whenFrom !== null && day < filter.whenFrom) return false;
      if (filter.whenTo !== null && day > filter.whenTo) return false;
    }
    return true;
  });
}

/** Groups in a fixed order; tasks keep their list order inside each group. */
export function groupTasks(tasks: readonly Task[], grouping: TaskGroupBy, projects: readonly Project[]): TaskGroup[] {
  if (grouping === 'none') return [{ key: 'all', label: '', tasks }];
  const buckets = new Map<string, Task[]>();
  for (const task of tasks) {
    const key = grouping === 'project' ? (task.project_id ?? 'none') : bandOfPriority(task.priority);
    const bucket = buckets.get(key);
    if (bucket) bucket.push(task);
    else buckets.set(key, [task]);
  }
  const make = (key: string, label: string): TaskGroup | null => {
    const bucket = buckets.get(key);
    return bucket ? { key, label, tasks: bucket } : null;
  };
  const groups: (TaskGroup | null)[] = [];
  if (grouping === 'priority') {
    for (const band of BACKLOG_BANDS) groups.push(make(band, band === 'none' ? '' : band));
  } else {
    const names = new Map(projects.map((project) => [project.id, project.name]));
    for (const project of projects) groups.push(make(project.id, project.name));
    // Projects missing from the list follow in order of first appearance; "no project" ends.
    for (const key of buckets.keys()) {
      if (key !== 'none' && !names.has(key)) groups.push(make(key, ''));
    }
    groups.push(make('none', ''));
  }
  return groups.filter((group): group is TaskGroup => group !== null);
}

/** The heading of a group: its label, or the fallback of its grouping. */
export function groupHeadingKey(grouping: TaskGroupBy): TextKey {
  return grouping === 'priority' ? 'tasks.group.noPriority' : 'tasks.group.noProject';
}
