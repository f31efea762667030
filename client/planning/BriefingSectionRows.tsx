// The rows of one briefing section. A section can hold thousands of overdue or slipped tasks:
// the rows scroll with the page and only those in view (and a few around them) are drawn, while
// Tab still walks every row and a screen reader hears the list's whole size.
import {
  defaultRangeExtractor,
  elementScroll,
  observeElementOffset,
  observeElementRect,
  observeWindowOffset,
  observeWindowRect,
  useVirtualizer,
  windowScroll,
  type Virtualizer,
} from '@tanstack/react-virtual';
import { memo, useCallback, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { BriefingItem } from './briefingFacts';
import { isWindow, scrollParentOf, viewportTop, type Scroller } from '../ui/scrollParent';

export interface SectionRow {
  readonly taskId: string;
  readonly title: string;
  readonly item: BriefingItem;
}

// Rows drawn beyond the visible ones, so that Tab finds its next row already on the page.
const kOverscan = 8;
// One row with its detail line (px); rows are measured once drawn.
const kRowEstimate = 57;
const kUnlaidRect = { width: 640, height: 720 };

export const BriefingSectionRows = memo(function BriefingSectionRows(props: {
  readonly rows: readonly SectionRow[];
  /** The line under a row's title, if any. */
  readonly detailOf: (row: SectionRow) => string | null;
  readonly onOpenTask: (taskId: string) => void;
}) {
  const { rows, detailOf, onOpenTask } = props;
  const list = useRef<HTMLUListElement | null>(null);
  const [scroller, setScroller] = useState<Scroller | null>(null);
  const [focused, setFocused] = useState(-1);
  const pendingFocus = useRef(-1);
  useLayoutEffect(() => {
    if (list.current) setScroller(scrollParentOf(list.current));
  }, []);

  // The scroller's offset as seen from the list's top: the sections above move the list down the page.
  const listOffset = useCallback(() => {
    if (!list.current || !scroller) return 0;
    return viewportTop(scroller) - list.current.getBoundingClientRect().top;
  }, [scroller]);
  const scrollerTop = () => (isWindow(scroller) ? scroller.scrollY : (scroller?.scrollTop ?? 0));
  const onWindow = isWindow(scroller);
  // Typed for an element; on the phone the scroller is the window, observed as the window.
  const virtualizer = useVirtualizer<Element, HTMLLIElement>({
    count: rows.length,
    // Off until the scroller is known, so that the first offset is where the list already stands:
    // from a default of 0 the virtualizer's first write would scroll the page down to the list.
    enabled: scroller !== null,
    initialOffset: () => listOffset(),
    getScrollElement: () => scroller as Element | null,
    estimateSize: () => kRowEstimate,
    overscan: kOverscan,
    initialRect: kUnlaidRect,
    getItemKey: (index) => rows[index]!.taskId,
    observeElementRect: (instance, report) => {
      const sized = (rect: { width: number; height: number }) => report(rect.height === 0 ? kUnlaidRect : rect);
      return onWindow
        ? observeWindowRect(instance as unknown as Virtualizer<Window, HTMLLIElement>, sized)
        : observeElementRect(instance, sized);
    },
    observeElementOffset: (instance, report) => {
      const relative = (_offset: number, isScrolling: boolean) => report(listOffset(), isScrolling);
      return onWindow
        ? observeWindowOffset(instance as unknown as Virtualizer<Window, HTMLLIElement>, relative)
        : observeElementOffset(instance, relative);
    },
    // The virtualizer speaks in offsets from the list's top; the scroller in its own.
    scrollToFn: (offset, options, instance) => {
      // Without adjustments the virtualizer re-asserts the offset it last saw, and what stands above
      // the list may have grown since: that is no move, and writing it would scroll the page away.
      if (options.adjustments === undefined && options.behavior === undefined && offset === instance.scrollOffset) return;
      const target = offset - listOffset() + scrollerTop();
      if (onWindow) windowScroll(target, options, instance as unknown as Virtualizer<Window, HTMLLIElement>);
      else elementScroll(target, options, instance);
    },
    // The focused row stays drawn while it is scrolled away, so that Tab goes on from it.
    rangeExtractor: (range) => {
      const indexes = defaultRangeExtractor(range);
      return focused < 0 || focused >= rows.length || indexes.includes(focused)
        ? indexes
        : [...indexes, focused].sort((a, b) => a - b);
    },
  });

  const rowButton = (index: number) =>
    list.current?.querySelector<HTMLButtonElement>(`li[data-index="${index}"] .briefing-row`) ?? null;
  useLayoutEffect(() => {
    if (pendingFocus.current < 0) return;
    const button = rowButton(pendingFocus.current);
    if (button === null) return;
    pendingFocus.current = -1;
    button.focus();
  });
  // Tab moves row by row in the list's order, drawing the next row first when it is out of view.
  const onKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const item = (event.target as Element).closest('li[data-index]');
    if (item === null) return;
    const next = Number(item.getAttribute('data-index')) + (event.shiftKey ? -1 : 1);
    if (next < 0 || next >= rows.length) return;
    event.preventDefault();
    const button = rowButton(next);
    if (button !== null && !(button.closest('li') as HTMLElement).hasAttribute('data-kept')) {
      button.focus();
      return;
    }
    pendingFocus.current = next;
    virtualizer.scrollToIndex(next, { align: 'auto' });
  };

  const visible = virtualizer.getVirtualItems();
  const range = virtualizer.range;
  return (
    <ul
      ref={list}
      className="briefing-card briefing-rows"
      style={{ blockSize: virtualizer.getTotalSize() }}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        const item = (event.target as Element).closest('li[data-index]');
        if (item !== null) setFocused(Number(item.getAttribute('data-index')));
      }}
      onBlur={(event) => {
        if (!list.current?.contains(event.relatedTarget)) setFocused(-1);
      }}
    >
      {visible.map((virtual) => {
        const row = rows[virtual.index]!;
        const kept =
          range !== null && (virtual.index < range.startIndex - kOverscan || virtual.index > range.endIndex + kOverscan);
        return (
          <li
            key={virtual.key}
            ref={virtualizer.measureElement}
            data-index={virtual.index}
            data-kept={kept ? '' : undefined}
            aria-setsize={rows.length}
            aria-posinset={virtual.index + 1}
            style={{ transform: `translateY(${virtual.start}px)` }}
          >
            <SectionRowButton row={row} detailOf={detailOf} onOpenTask={onOpenTask} />
          </li>
        );
      })}
    </ul>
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
    <button type="button" className="briefing-row" aria-label={row.title} onClick={() => props.onOpenTask(row.taskId)}>
      <span className="briefing-row-title" dir="auto">
        {row.title}
      </span>
      {detail !== null && <span className="briefing-row-detail">{detail}</span>}
    </button>
  );
});
