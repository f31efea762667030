import { useRef, useState, type CSSProperties, type MouseEvent, type RefObject } from 'react';
import { datePatterns, formatLocalDate } from '../../i18n/locale';
import { useTranslator } from '../../i18n/translator';
import { TasksIcon } from '../../ui/icons';
import { Button } from '../../ui/Button';
import { LoadErrorView, LoadingView } from '../../screens/loadState';
import { PriorityBadge } from './PriorityBadge';
import { EMPTY_TASK_FILTER, groupHeadingKey } from '../model/taskFilter';
import { TaskFilterBar } from './TaskFilterBar';
import { TaskRowActions } from './TaskRowActions';
import { RowWriteAlert } from './useTaskListRows';
import { useScreenProps, type ScreenOwnProps } from '../../screens/screenEnvironment';
import { TaskTitle } from './TaskTitle';
import { toGridRow, useTaskGrid, type TaskGridProps } from './useTaskGrid';
import { currentTimeZone } from '../model/taskFormModel';

export type { TaskGridProps, TaskGridRow } from './useTaskGrid';

type Grid = ReturnType<typeof useTaskGrid>;

/** The column headings; each sorts its column, a second press the other way. */
function TaskGridHead({ headers }: { headers: Grid['headers'] }) {
  const { t } = useTranslator();
  return (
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
  );
}

interface TaskGridBodyProps {
  readonly grid: Grid;
  readonly scroller: RefObject<HTMLDivElement | null>;
  readonly onOpenTask: (taskId: string) => void;
}

/** The rows in view, each placed where the virtualizer puts it, under their group headings when grouped. */
function TaskGridBody({ grid, scroller, onOpenTask }: TaskGridBodyProps) {
  const { t, formatCount, locale } = useTranslator();
  const [menuRow, setMenuRow] = useState<string | null>(null);
  const { virtualizer, names, writes } = grid;
  const zone = currentTimeZone();
  const shortDay = (date: Date | null) =>
    date === null ? '' : formatLocalDate(date, datePatterns.dayMonthYearShort, locale);
  const openRow = (event: MouseEvent, id: string) => {
    // Only a primary click opens; a right click opens the row's menu instead.
    if (event.button !== 0 || (event.target as Element).closest('.task-row-actions')) return;
    onOpenTask(id);
  };
  const groupRow = (key: string, place: CSSProperties, label: string, count: number) => (
    <div key={key} role="row" className="task-grid-group" style={place}>
      <div role="cell" className="task-grid-group-cell">
        <span dir="auto">{label || t(groupHeadingKey(grid.groupBy))}</span>
        <span className="task-grid-group-count">{formatCount(count)}</span>
      </div>
    </div>
  );
  return (
    <div ref={scroller} className="task-grid-body" role="rowgroup">
      <div className="task-grid-space" style={{ blockSize: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((virtual) => {
          const item = grid.itemAt(virtual.index);
          const place = { transform: `translateY(${virtual.start}px)`, blockSize: virtual.size };
          if (item.kind === 'group') return groupRow(String(virtual.key), place, item.label, item.count);
          const row = toGridRow(item.task, names, zone);
          return (
            <div
              key={virtual.key}
              role="row"
              className={
                menuRow === row.id ? 'task-grid-row task-grid-data-row is-menu-open' : 'task-grid-row task-grid-data-row'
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
                <TaskTitle title={row.title} className="task-grid-title" />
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
  );
}

/** The desktop list: a sortable grid over every task, its rows rendered only while in view. */
export function TaskGrid(own: ScreenOwnProps<TaskGridProps>) {
  const props = useScreenProps(own);
  const { t } = useTranslator();
  const scroller = useRef<HTMLDivElement>(null);
  const grid = useTaskGrid(props, scroller);
  const { tasks, state, filter, setFilter, filtered } = grid;

  if (state === 'error') return <LoadErrorView onReload={() => grid.reload(true)} />;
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

  return (
    <section className="task-grid-screen" aria-label={t('shell.nav.tasks')}>
      <RowWriteAlert failure={grid.writes.failure} />
      <TaskFilterBar
        filter={filter}
        projects={props.projects}
        matchCount={filtered.length}
        groupBy={grid.groupBy}
        onChange={setFilter}
        onGroupByChange={grid.setGroupBy}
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
          <TaskGridHead headers={grid.headers} />
          <TaskGridBody grid={grid} scroller={scroller} onOpenTask={props.onOpenTask} />
        </div>
      )}
    </section>
  );
}
