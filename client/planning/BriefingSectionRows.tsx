// Long lists of the Today pane (a briefing section, the night review's done tasks). A list can
// hold thousands of tasks: the rows scroll with the page and only those in view (and a few around
// them) are drawn, while Tab still walks every row and a screen reader hears the list's whole size.
import { memo, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { BriefingItem } from './briefingFacts';
import { VirtualList, type VirtualListControls } from '../ui';

export interface SectionRow {
  readonly taskId: string;
  readonly title: string;
  readonly item: BriefingItem;
}

/**
 * Rows keyed by task id, each an `li` whose one focus stop matches `focusSelector`. Tab moves row
 * by row in the list's order, drawing the next row first when it is out of view.
 */
export interface TaskRowsListProps<T> {
  readonly rows: readonly T[];
  /** One row's height (px) before it is measured. */
  readonly estimateSize: number;
  readonly className: string;
  readonly rowClassName?: string;
  readonly focusSelector: string;
  readonly renderContent: (row: T) => ReactNode;
}

export const TaskRowsList = memo(function TaskRowsList<T extends { readonly taskId: string }>(props: TaskRowsListProps<T>) {
  const { rows, focusSelector, renderContent } = props;
  // The drawn list, as the last keyed row found it.
  const list = useRef<Element | null>(null);
  const controls = useRef<VirtualListControls | null>(null);
  // The row Tab moves to while it is out of view: drawn at once, focused once drawn.
  const [pendingFocus, setPendingFocus] = useState(-1);

  const rowFocus = (index: number) => focusStopOf(list.current, index, focusSelector);
  useLayoutEffect(() => {
    if (pendingFocus < 0) return;
    const target = focusStopOf(list.current, pendingFocus, focusSelector);
    if (target === null) return;
    setPendingFocus(-1);
    target.focus();
  }, [pendingFocus, focusSelector]);
  const onKeyDown = (event: KeyboardEvent<HTMLLIElement>, index: number) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const next = index + (event.shiftKey ? -1 : 1);
    if (next < 0 || next >= rows.length) return;
    event.preventDefault();
    list.current = event.currentTarget.parentElement;
    const target = rowFocus(next);
    if (target !== null) {
      target.focus();
      return;
    }
    setPendingFocus(next);
    controls.current?.scrollToIndex(next);
  };

  return (
    <VirtualList
      items={rows}
      keyOf={taskIdOf}
      estimateSize={props.estimateSize}
      className={props.className}
      keepDrawn={pendingFocus}
      controls={controls}
      renderRow={(row, index, rowProps) => (
        <li
          {...rowProps}
          key={row.taskId}
          className={props.rowClassName}
          data-task-id={row.taskId}
          onKeyDown={(event) => onKeyDown(event, index)}
        >
          {renderContent(row)}
        </li>
      )}
    />
  );
}) as <T extends { readonly taskId: string }>(props: TaskRowsListProps<T>) => ReactNode;

const focusStopOf = (list: Element | null, index: number, selector: string) =>
  list?.querySelector<HTMLElement>(`li[data-index="${index}"] ${selector}`) ?? null;

const taskIdOf = (row: { readonly taskId: string }) => row.taskId;

// One row with its detail line (px); rows are measured once drawn.
const kRowEstimate = 57;

export const BriefingSectionRows = memo(function BriefingSectionRows(props: {
  readonly rows: readonly SectionRow[];
  /** The line under a row's title, if any. */
  readonly detailOf: (row: SectionRow) => string | null;
  readonly onOpenTask: (taskId: string) => void;
}) {
  const { detailOf, onOpenTask } = props;
  return (
    <TaskRowsList
      rows={props.rows}
      estimateSize={kRowEstimate}
      className="briefing-card briefing-rows"
      focusSelector=".briefing-row"
      renderContent={(row) => <SectionRowButton row={row} detailOf={detailOf} onOpenTask={onOpenTask} />}
    />
  );
});

const SectionRowButton = memo(function SectionRowButton(props: {
  readonly row: SectionRow;
  readonly detailOf: (row: SectionRow) => string | null;
  readonly onOpenTask: (taskId: string) => void;
}) {
  const { row } = props;
  const detail = props.detailOf(row);
  return (
    // Named by what it shows, title and detail, so a spoken name matches the visible one.
    <button type="button" className="briefing-row" onClick={() => props.onOpenTask(row.taskId)}>
      <span className="briefing-row-title" dir="auto">
        {row.title}
      </span>
      {detail !== null && <span className="briefing-row-detail">{detail}</span>}
    </button>
  );
});
