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
import { useCallback, useMemo, useRef, useState, type MouseEvent } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { localDateToNoon } from '../../data/localDate';
import { datePatterns, formatLocalDate } from '../../i18n/locale';
import { useTranslator } from '../../i18n/translator';
import type { Project } from '../../workspaces/workspaceStore';
import { TasksIcon } from '../../ui/icons';
import { Button } from '../../ui/Button';
import { LoadErrorView, LoadingView } from './loadState';
import { PriorityBadge } from './PriorityBadge';
import { applyTaskFilter, EMPTY_TASK_FILTER, groupHeadingKey, groupTasks } from '../model/taskFilter';
import { TaskFilterBar } from './TaskFilterBar';
import { taskWhenDay } from '../model/taskDates';
import type { Task, WorkspaceFilter } from '../model/taskModel';
import { TaskRowActions } from './TaskRowActions';
import { RowWriteAlert, useTaskListRows } from './useTaskListRows';
import { useScreenProps, type ScreenOwnProps } from './screenEnvironment';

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

type GridItem =
  | { readonly kind: 'group'; readonly key: string; readonly label: string; readonly count: number }
  | { readonly kind: 'row'; readonly task: Task };

const kRowHeight = 48;
// The style's `block-size: max(240px, calc(100vh - 320px))` of the grid's body.
const bodyRect = () => ({ width: window.innerWidth, height: Math.max(240, window.innerHeight - 320) });
const kNoRows: readonly TaskGridRow[] = [];

function toGridRow(task: Task, names: ReadonlyMap<string, string>): TaskGridRow {
  const day = taskWhenDay(task);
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

/** The desktop list: a sortable grid over every task, its rows rendered only while in view. */
export function TaskGrid(own: ScreenOwnProps<TaskGridProps>) {
  const { adapter, reloadToken, workspaceFilter, projects, onOpenTask, onWrote } = useScreenProps(own);
  const { t, formatCount, locale } = useTranslator();
  const [menuRow, setMenuRow] = useState<string | null>(null);
  const { tasks, state, reload, filter, setFilter, groupBy, setGroupBy, writes } = useTaskListRows(
    adapter,
    reloadToken,
    workspaceFilter,
    projects,
    onWrote,
  );

  const filtered = useMemo(() => applyTaskFilter(tasks, filter), [tasks, filter]);
  const names = useMemo(() => new Map(projects.map((project) => [project.id, project.name])), [projects]);

  const shortDay = (date: Date | null) =>
    date === null ? '' : formatLocalDate(date, datePatterns.dayMonthYearShort, locale);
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
  const data = useMemo(() => (sorts ? filtered.map((task) => toGridRow(task, names)) : kNoRows), [sorts, filtered, names]);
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

  const scroller = useRef<HTMLDivElement>(null);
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

  if (state === 'error') return <LoadErrorView onReload={() => reload(true)} />;
  if (state === 'loading') return <LoadingView />;
  if (tasks.length === 0) {
    return (
      <div className="task-list-empty">
        <TasksIcon className="task-list-empty-icon" />
        <h2>{t('taskList.empty.heading')}</h2>
        <p>{t('taskList.empty.body')}</p>
      </div>
    );
  }

  const openRow = (event: MouseEvent, id: string) => {
    // Only a primary click opens; a right click opens the row's menu instead.
    if (event.button !== 0 || (event.target as Element).closest('.task-row-actions')) return;
    onOpenTask(id);
  };
  const headers = table.getHeaderGroups()[0]?.headers ?? [];

  return (
    <section className="task-grid-screen" aria-label={t('shell.nav.tasks')}>
      <RowWriteAlert failure={writes.failure} />
      <TaskFilterBar
        filter={filter}
        projects={projects}
        matchCount={filtered.length}
        groupBy={groupBy}
        onChange={setFilter}
        onGroupByChange={setGroupBy}
      />
      {filtered.length === 0 ? (
        <div className="task-list-none">
          <p>{t('tasks.filter.noMatch')}</p>
          <Button variant="ghost" onPress={() => setFilter(EMPTY_TASK_FILTER)}>
            {t('tasks.filter.clear')}
          </Button>
        </div>
      ) : (
        <div className="task-grid" role="table" aria-rowcount={filtered.length + 1}>
          <div className="task-grid-head" role="rowgroup">
            <div className="task-grid-row task-grid-header-row" role="row">
              {headers.map((header) => {
                const sorted = header.column.getIsSorted();
                return (
                  <div
                    key={header.id}
                    role="columnheader"
                    className={`task-grid-cell task-grid-col-${header.id}`}
                    aria-sort={sorted === 'asc' ? 'ascending' : sorted === 'desc' ? 'descending' : 'none'}
                  >
                    <button type="button" className="task-grid-sort" onClick={header.column.getToggleSortingHandler()}>
                      {String(header.column.columnDef.header ?? '')}
                      <span className="task-grid-sort-mark" aria-hidden="true">
                        {sorted === 'asc' ? '▲' : sorted === 'desc' ? '▼' : ''}
                      </span>
                    </button>
                  </div>
                );
              })}
              <div role="columnheader" className="task-grid-cell task-grid-col-actions">
                <span className="visually-hidden">{t('taskList.row.actionsSheetAriaLabel')}</span>
              </div>
            </div>
          </div>
          <div ref={scroller} className="task-grid-body" role="rowgroup">
            <div className="task-grid-space" style={{ blockSize: virtualizer.getTotalSize() }}>
              {virtualizer.getVirtualItems().map((virtual) => {
                const item = itemAt(virtual.index);
                const place = { transform: `translateY(${virtual.start}px)`, blockSize: virtual.size };
                if (item.kind === 'group') {
                  return (
                    <div key={virtual.key} role="row" className="task-grid-group" style={place}>
                      <div role="cell" className="task-grid-group-cell">
                        <span dir="auto">{item.label || t(groupHeadingKey(groupBy))}</span>
                        <span className="task-grid-group-count">{formatCount(item.count)}</span>
                      </div>
                    </div>
                  );
                }
                const row = toGridRow(item.task, names);
                return (
                  <div
                    key={virtual.key}
                    role="row"
                    className={
                      menuRow === row.id
                        ? 'task-grid-row task-grid-data-row is-menu-open'
                        : 'task-grid-row task-grid-data-row'
                    }
                    data-task-id={row.id}
                    style={place}
                    onClick={(event) => openRow(event, row.id)}
                    onContextMenu={(event) => {
                      event.preventDefault();
                      setMenuRow(row.id);
                    }}
                  >
                    <div role="cell" className="task-grid-cell task-grid-col-title" title={row.title}>
                      {/* The text keeps its own direction; the cell lines up with its column. */}
                      <span dir="auto">{row.title}</span>
                    </div>
                    <div role="cell" className="task-grid-cell task-grid-col-projectName" title={row.projectName}>
                      <span dir="auto">{row.projectName}</span>
                    </div>
                    <div role="cell" className="task-grid-cell task-grid-col-priority">
                      <PriorityBadge priority={row.priority} />
                    </div>
                    <div role="cell" className="task-grid-cell task-grid-col-when">
                      {shortDay(row.when)}
                    </div>
                    <div role="cell" className="task-grid-cell task-grid-col-deadline">
                      {shortDay(row.deadline)}
                    </div>
                    <div role="cell" className="task-grid-cell task-grid-col-actions">
                      <TaskRowActions
                        taskTitle={row.title}
                        onEdit={() => onOpenTask(row.id)}
                        onDelete={() => void writes.remove(row.task)}
                        open={menuRow === row.id}
                        onOpenChange={(open) => setMenuRow(open ? row.id : null)}
                      />
                    </div>
                  </div>
                );
              })}
            </div>
          </div>
        </div>
      )}
    </section>
  );
}
