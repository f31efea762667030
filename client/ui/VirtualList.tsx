// A list that scrolls with its page (or the nearest scrolling box) and draws only the rows in view
// and a few around them, so a list of thousands opens as fast as one of twenty. A screen reader
// still hears the list's whole size through each row's set size and place (or, in a grid, its
// row number).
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
import {
  Fragment,
  useCallback,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type AriaRole,
  type CSSProperties,
  type ReactNode,
  type Ref,
} from 'react';
import { isWindow, scrollParentOf, viewportTop, type Scroller } from './scrollParent';

/** What a row spreads on its own root element (an `li`; in a list with its own role, a `div`). */
export interface VirtualRowProps {
  readonly ref: (element: HTMLElement | null) => void;
  readonly 'data-index': number;
  readonly 'aria-setsize'?: number;
  readonly 'aria-posinset'?: number;
  readonly 'aria-rowindex'?: number;
  readonly style: CSSProperties;
}

/** What a screen may ask of the list from outside its rows. */
export interface VirtualListControls {
  /** Scrolls the scroller so that the row is in view ('auto': the least move). */
  readonly scrollToIndex: (index: number, align?: 'auto' | 'start' | 'end') => void;
}

export interface VirtualListProps<T> {
  readonly items: readonly T[];
  readonly keyOf: (item: T) => string;
  /** A row's height before it is measured (px), the same for every row or by the row's place. */
  readonly estimateSize: number | ((index: number) => number);
  readonly className?: string;
  readonly renderRow: (item: T, index: number, rowProps: VirtualRowProps) => ReactNode;
  /** The list's own role; a grid's body is a `rowgroup`. A list with a role is a `div`, its rows too. */
  readonly role?: AriaRole;
  /**
   * In a grid: the row number of the first item (rows above it, such as a head row, come first).
   * Rows then carry `aria-rowindex` instead of a set size and place.
   */
  readonly firstRowIndex?: number;
  /** Rows drawn beyond the visible ones on each side (8 unless told). */
  readonly overscan?: number;
  /** A row drawn even while it is out of view, such as the one that is about to take focus. */
  readonly keepDrawn?: number;
  readonly controls?: Ref<VirtualListControls>;
}

// Rows drawn beyond the visible ones, so that Tab finds its next row already on the page.
const kOverscan = 8;
// A scroller not laid out yet (or under jsdom) reads as a phone's screen.
const kUnlaidRect = { width: 400, height: 800 };

export function VirtualList<T>({
  items,
  keyOf,
  estimateSize,
  className,
  renderRow,
  role,
  firstRowIndex,
  keepDrawn = -1,
  controls,
  overscan = kOverscan,
}: VirtualListProps<T>) {
  const list = useRef<HTMLElement | null>(null);
  const [scroller, setScroller] = useState<Scroller | null>(null);
  const [focused, setFocused] = useState(-1);
  useLayoutEffect(() => {
    if (list.current) setScroller(scrollParentOf(list.current));
  }, []);

  // The scroller's offset as seen from the list's top: whatever sits above moves the list down.
  const listOffset = useCallback(() => {
    if (!list.current || !scroller) return 0;
    return viewportTop(scroller) - list.current.getBoundingClientRect().top;
  }, [scroller]);
  const scrollerTop = () => (isWindow(scroller) ? scroller.scrollY : (scroller?.scrollTop ?? 0));
  const onWindow = isWindow(scroller);
  const asWindow = (instance: Virtualizer<Element, HTMLElement>) => instance as unknown as Virtualizer<Window, HTMLElement>;
  // The same function while the items stand: a new one makes the virtualizer place every item anew.
  const getItemKey = useCallback((index: number) => keyOf(items[index]!), [items, keyOf]);
  const virtualizer = useVirtualizer<Element, HTMLElement>({
    count: items.length,
    getScrollElement: () => scroller as Element | null,
    estimateSize: typeof estimateSize === 'number' ? () => estimateSize : estimateSize,
    overscan,
    initialRect: kUnlaidRect,
    // A row not laid out (hidden, or under jsdom) keeps its estimate rather than collapsing the list.
    measureElement: (element) =>
      element.getBoundingClientRect().height ||
      (typeof estimateSize === 'number' ? estimateSize : estimateSize(Number(element.getAttribute('data-index')))),
    getItemKey,
    observeElementRect: (instance, report) => {
      const sized = (rect: { width: number; height: number }) => report(rect.height === 0 ? kUnlaidRect : rect);
      return onWindow ? observeWindowRect(asWindow(instance), sized) : observeElementRect(instance, sized);
    },
    observeElementOffset: (instance, report) => {
      const relative = (_offset: number, isScrolling: boolean) => report(listOffset(), isScrolling);
      const stop = onWindow ? observeWindowOffset(asWindow(instance), relative) : observeElementOffset(instance, relative);
      // Where the list stands now, before any scroll: the virtualizer writes back what it last
      // heard when it starts, and an unheard offset (0) would scroll the list's top into view.
      report(listOffset(), false);
      return stop;
    },
    scrollToFn: (offset, options, instance) => {
      const target = offset - listOffset() + scrollerTop();
      if (onWindow) windowScroll(target, options, asWindow(instance));
      else elementScroll(target, options, instance);
    },
    // The focused row stays drawn while it is scrolled away, so its menu or box keeps focus.
    rangeExtractor: (range) => {
      const indexes = defaultRangeExtractor(range);
      const extra = [focused, keepDrawn].filter((index) => index >= 0 && index < items.length && !indexes.includes(index));
      return extra.length === 0 ? indexes : [...new Set([...indexes, ...extra])].sort((a, b) => a - b);
    },
  });
  useImperativeHandle(
    controls,
    () => ({ scrollToIndex: (index, align = 'auto') => virtualizer.scrollToIndex(index, { align }) }),
    [virtualizer],
  );

  // A list element may not carry a grid's roles.
  const List = role === undefined ? 'ul' : 'div';
  return (
    <List
      ref={(element: HTMLElement | null) => {
        list.current = element;
      }}
      role={role}
      className={`virtual-list${className ? ` ${className}` : ''}`}
      style={{ blockSize: virtualizer.getTotalSize() }}
      onFocus={(event) => {
        const row = (event.target as Element).closest('[data-index]');
        if (row !== null) setFocused(Number(row.getAttribute('data-index')));
      }}
      onBlur={(event) => {
        if (!list.current?.contains(event.relatedTarget)) setFocused(-1);
      }}
    >
      {virtualizer.getVirtualItems().map((virtual) => (
        <Fragment key={virtual.key}>
          {renderRow(items[virtual.index]!, virtual.index, {
            ref: virtualizer.measureElement,
            'data-index': virtual.index,
            ...(firstRowIndex === undefined
              ? { 'aria-setsize': items.length, 'aria-posinset': virtual.index + 1 }
              : { 'aria-rowindex': firstRowIndex + virtual.index }),
            // Placed by its offset, not a transform: a sortable row's drag owns the transform.
            style: { insetBlockStart: virtual.start },
          })}
        </Fragment>
      ))}
    </List>
  );
}
