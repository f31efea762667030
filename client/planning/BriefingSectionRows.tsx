// The rows of one briefing section. A section can hold thousands of overdue or slipped tasks:
// the rows scroll with the page and only those in view (and a few around them) are drawn, while
// Tab still walks every row and a screen reader hears the list's whole size.
import { memo, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { BriefingItem } from './briefingFacts';
import { VirtualList, type VirtualListControls } from '../ui';

export interface SectionRow {
  readonly taskId: string;
  readonly title: string;
  readonly item: BriefingItem;
}

// One row with its detail line (px); rows are measured once drawn.
const kRowEstimate = 57;
const taskIdOf = (row: SectionRow) => row.taskId;

export const BriefingSectionRows = memo(function BriefingSectionRows(props: {
  readonly rows: readonly SectionRow[];
  /** The line under a row's title, if any. */
  readonly detailOf: (row: SectionRow) => string | null;
  readonly onOpenTask: (taskId: string) => void;
}) {
  const { rows, detailOf, onOpenTask } = props;
  // The drawn list, as the last keyed row found it.
  const list = useRef<Element | null>(null);
  const controls = useRef<VirtualListControls | null>(null);
  // The row Tab moves to while it is out of view: drawn at once, focused once drawn.
  const [pendingFocus, setPendingFocus] = useState(-1);

  const rowButton = (index: number) =>
    list.current?.querySelector<HTMLButtonElement>(`li[data-index="${index}"] .briefing-row`) ?? null;
  useLayoutEffect(() => {
    if (pendingFocus < 0) return;
    const button = rowButton(pendingFocus);
    if (button === null) return;
    setPendingFocus(-1);
    button.focus();
  }, [pendingFocus]);
  // Tab moves row by row in the list's order, drawing the next row first when it is out of view.
  const onKeyDown = (event: KeyboardEvent<HTMLLIElement>, index: number) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const next = index + (event.shiftKey ? -1 : 1);
    if (next < 0 || next >= rows.length) return;
    event.preventDefault();
    list.current = event.currentTarget.parentElement;
    const button = rowButton(next);
    if (button !== null) {
      button.focus();
      return;
    }
    setPendingFocus(next);
    controls.current?.scrollToIndex(next);
  };

  return (
    <VirtualList
      items={rows}
      keyOf={taskIdOf}
      estimateSize={kRowEstimate}
      className="briefing-card briefing-rows"
      keepDrawn={pendingFocus}
      controls={controls}
      renderRow={(row, index, rowProps) => (
        <li {...rowProps} key={row.taskId} onKeyDown={(event) => onKeyDown(event, index)}>
          <SectionRowButton row={row} detailOf={detailOf} onOpenTask={onOpenTask} />
        </li>
      )}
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
