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
 * Rows keyed by task id, each an `li` whose focus stops match `focusSelector`. Tab past a row's
 * last stop (Shift+Tab before its first) moves to the next row's first (the previous row's last),
 * drawing that row first when it is out of view; rows without a stop are passed over.
 */
export interface TaskRowsListProps<T> {
  readonly rows: readonly T[];
  /** One row's height (px) before it is measured. */
  readonly estimateSize: number;
  readonly className: string;
  readonly rowClassName?: (row: T) => string;
  readonly focusSelector: string;
  readonly renderContent: (row: T) => ReactNode;
}

interface PendingFocus {
  readonly index: number;
  readonly back: boolean;
}

export const TaskRowsList = memo(function TaskRowsList<T extends { readonly taskId: string }>(props: TaskRowsListProps<T>) {
  const { rows, focusSelector, renderContent } = props;
  // The drawn list, as the last keyed row found it.
  const list = useRef<Element | null>(null);
  const controls = useRef<VirtualListControls | null>(null);
  // The row Tab moves to while it is out of view: drawn at once, focused once drawn.
  const [pending, setPending] = useState<PendingFocus | null>(null);

  // Focuses the first row with a stop from `from` on in the direction; one not drawn is drawn first.
  const focusFrom = (from: number, back: boolean): PendingFocus | null => {
    for (let index = from; index >= 0 && index < rows.length; index += back ? -1 : 1) {
      const row = list.current?.querySelector(`li[data-index="${index}"]`);
      if (row == null) return { index, back };
      const stops = focusStops(row, focusSelector);
      const stop = back ? stops.at(-1) : stops[0];
      if (stop !== undefined) {
        stop.focus();
        return null;
      }
    }
    return null;
  };
  useLayoutEffect(() => {
    if (pending === null || list.current?.querySelector(`li[data-index="${pending.index}"]`) == null) return;
    setPending(focusFrom(pending.index, pending.back));
    // Runs when a row is asked for; the list draws it in the same commit.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pending]);
  const onKeyDown = (event: KeyboardEvent<HTMLLIElement>, index: number) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const back = event.shiftKey;
    const stops = focusStops(event.currentTarget, focusSelector);
    const at = stops.indexOf(event.target as HTMLElement);
    // Inside the row the page's own order holds.
    if (at >= 0 && at !== (back ? 0 : stops.length - 1)) return;
    const next = index + (back ? -1 : 1);
    if (next < 0 || next >= rows.length) return;
    event.preventDefault();
    list.current = event.currentTarget.parentElement;
    const waiting = focusFrom(next, back);
    setPending(waiting);
    if (waiting !== null) controls.current?.scrollToIndex(waiting.index);
  };

  return (
    <VirtualList
      items={rows}
      keyOf={taskIdOf}
      estimateSize={props.estimateSize}
      className={props.className}
      keepDrawn={pending?.index ?? -1}
      controls={controls}
      renderRow={(row, index, rowProps) => (
        <li
          {...rowProps}
          key={row.taskId}
          className={props.rowClassName?.(row)}
          data-task-id={row.taskId}
          onKeyDown={(event) => onKeyDown(event, index)}
        >
          {renderContent(row)}
        </li>
      )}
    />
  );
}) as <T extends { readonly taskId: string }>(props: TaskRowsListProps<T>) => ReactNode;

const focusStops = (row: Element, selector: string) =>
  [...row.querySelectorAll<HTMLElement>(selector)].filter((stop) => !stop.matches(':disabled'));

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
