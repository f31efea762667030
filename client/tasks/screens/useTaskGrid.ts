// The desktop task grid's state; `TaskGrid` renders what it gives.
import {
  createSortedRowModel,
  rowSortingFeature,
  sortFn_alphanumeric,
  sortFn_datetime,
  tableFeatures,
  useTable,
  type ColumnDef,
  type SortingState,
  useVirtualizer,
} from '../../ui/gridHooks';
import { useCallback, useMemo, useState, type RefObject } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { localDateToNoon } from '../../data/localDate';
import { useTranslator } from '../../i18n/translator';
import type { Project } from '../../workspaces/workspaceStore';
import { applyTaskFilter, groupTasks } from '../model/taskFilter';
import { taskDayInZone } from '../model/taskDates';
import { currentTimeZone } from '../model/taskFormModel';
import type { Task, WorkspaceFilter } from '../model/taskModel';
import { useTaskListRows } from './useTaskListRows';

export interface TaskGridProps {
  adapter: DatabaseAdapter;
  reloadToken?: number;
  workspaceFilter: WorkspaceFilter;
  projects: readonly Project[];
  onOpenTask: (taskId: string) => void;
  /** Called after every successful write, deletes included. */
  onWrote?: () => void;
}

export interface TaskGridRow {
  readonly id: string;
  readonly title: string;
  readonly projectName: string;
  readonly priority: string | null;
  readonly when: Date | null;
  readonly deadline: Date | null;
  readonly task: Task;
}

const features = tableFeatures({
  rowSortingFeature,
  sortedRowModel: createSortedRowModel(),
  sortFns: { alphanumeric: sortFn_alphanumeric, datetime: sortFn_datetime },
});

export type GridItem =
  | { readonly kind: 'group'; readonly key: string; readonly label: string; readonly count: number }
  | { readonly kind: 'row'; readonly task: Task };

const kRowHeight = 48;
// The style's `block-size: max(240px, calc(100vh - 320px))` of the grid's body.
const bodyRect = () => ({ width: window.innerWidth, height: Math.max(240, window.innerHeight - 320) });
const kNoRows: readonly TaskGridRow[] = [];

// The zone is read once by the caller: reading it builds a formatter, too dear for every row.
export function toGridRow(task: Task, names: ReadonlyMap<string, string>, timeZone: string): TaskGridRow {
  const day = taskDayInZone(task, timeZone);
  return {
    id: task.id,
    title: task.title,
    projectName: task.project_id === null ? '' : (names.get(task.project_id) ?? ''),
    priority: task.priority,
    when: day === null ? null : localDateToNoon(day),
    deadline: task.deadline === null ? null : localDateToNoon(task.deadline),
    task,
  };
}

/**
 * The desktop list's state: the rows filtered, sorted when a column sorts them and grouped when
 * asked, and the virtualizer that draws only those in view.
 */
export function useTaskGrid(
  { adapter, reloadToken, workspaceFilter, projects, onWrote }: TaskGridProps,
  scroller: RefObject<HTMLDivElement | null>,
) {
  const { t } = useTranslator();
  const { tasks, state, reload, filter, setFilter, groupBy, setGroupBy, writes } = useTaskListRows(
    adapter,
    reloadToken,
    workspaceFilter,
    projects,
    onWrote,
  );

  const filtered = useMemo(() => applyTaskFilter(tasks, filter), [tasks, filter]);
  const names = useMemo(() => new Map(projects.map((project) => [project.id, project.name])), [projects]);

  // The first press sorts text up and dates down, as the engine picks by the values' kind; it is
  // told so because it sees the rows only while a sort is on.
  const columns = useMemo<ColumnDef<typeof features, TaskGridRow>[]>(
    () => [
      { accessorKey: 'title', header: t('fieldLabel.taskId'), sortFn: 'alphanumeric', sortDescFirst: false },
      { accessorKey: 'projectName', header: t('tasks.filter.project'), sortFn: 'alphanumeric', sortDescFirst: false },
      {
        accessorFn: (row) => row.priority ?? '',
        id: 'priority',
        header: t('tasks.filter.priority'),
        sortFn: 'alphanumeric',
        sortDescFirst: false,
      },
      {
        accessorFn: (row) => row.when ?? undefined,
        id: 'when',
        header: t('tasks.filter.when'),
        sortFn: 'datetime',
        sortUndefined: 'last',
        sortDescFirst: true,
      },
      {
        accessorFn: (row) => row.deadline ?? undefined,
        id: 'deadline',
        header: t('taskForm.field.deadline'),
        sortFn: 'datetime',
        sortUndefined: 'last',
        sortDescFirst: true,
      },
    ],
    [t],
  );
  // Without a sort the rows keep the list's order and only the drawn ones become grid rows; the
  // engine gets every row (and builds its own for each) only while a column sorts them.
  const [sorting, setSorting] = useState<SortingState>([]);
  const sorts = sorting.length > 0;
  const data = useMemo(() => {
    if (!sorts) return kNoRows;
    const zone = currentTimeZone();
    return filtered.map((task) => toGridRow(task, names, zone));
  }, [sorts, filtered, names]);
  const table = useTable({
    features,
    columns,
    data,
    getRowId: (row) => row.id,
    state: { sorting },
    onSortingChange: setSorting,
  });
  const sortedRows = sorts ? table.getRowModel().rows : null;
  const ordered = useMemo<readonly Task[]>(
    () => (sortedRows === null ? filtered : sortedRows.map((row) => row.original.task)),
    [sortedRows, filtered],
  );

  // Group headings only when grouping; otherwise the items are the rows themselves.
  const groupItems = useMemo<GridItem[] | null>(() => {
    if (groupBy === 'none') return null;
    const out: GridItem[] = [];
    for (const group of groupTasks(ordered, groupBy, projects)) {
      out.push({ kind: 'group', key: group.key, label: group.label, count: group.tasks.length });
      for (const task of group.tasks) out.push({ kind: 'row', task });
    }
    return out;
  }, [ordered, groupBy, projects]);
  const itemCount = groupItems === null ? ordered.length : groupItems.length;
  const itemAt = (index: number): GridItem => groupItems?.[index] ?? { kind: 'row', task: ordered[index]! };
  // The same function while the items stand: a new one makes the virtualizer place every row anew.
  const getItemKey = useCallback(
    (index: number) => {
      const item = groupItems?.[index];
      return item === undefined ? ordered[index]!.id : item.kind === 'group' ? `group:${item.key}` : item.task.id;
    },
    [groupItems, ordered],
  );

  const virtualizer = useVirtualizer({
    count: itemCount,
    getScrollElement: () => scroller.current,
    estimateSize: () => kRowHeight,
    overscan: 12,
    // The body's height as its style sets it, so that the first drawing holds the rows in view
    // and no second one follows once the body is measured.
    initialRect: bodyRect(),
    getItemKey,
  });

  const headers = table.getHeaderGroups()[0]?.headers ?? [];
  return {
    tasks,
    state,
    reload,
    filter,
    setFilter,
    groupBy,
    setGroupBy,
    writes,
    filtered,
    names,
    headers,
    itemAt,
    virtualizer,
  };
}
