// The desktop texts grid's lines and its keyboard: one Tab stop, the arrows step through the texts.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import type { VirtualListControls } from '../ui';
import { groupRows, type TextRow } from './textOverrides';

/** A line of the desktop grid: a group's heading or one text. */
export type GridItem = { readonly kind: 'group'; readonly group: string } | { readonly kind: 'text'; readonly row: TextRow };

export function gridItems(rows: readonly TextRow[]): GridItem[] {
  return groupRows(rows).flatMap(({ group, rows: groupItems }) => [
    { kind: 'group', group } as const,
    ...groupItems.map((row) => ({ kind: 'text', row }) as const),
  ]);
}

export const gridItemKey = (item: GridItem) => (item.kind === 'group' ? `group:${item.group}` : item.row.key);

// A grid row before it is measured: one line of text with its padding.
export const kGridRowEstimate = 44;

type FocusRequest = { readonly key: string; readonly align: 'auto' | 'start' | 'end' };

/**
 * The grid's one Tab stop and its arrows: the active row takes Tab, Up and Down step through the
 * texts (past the group headings), Home and End go to the first and last text.
 */
export function useTextsGridFocus(items: readonly GridItem[], body: RefObject<HTMLDivElement | null>) {
  const controls = useRef<VirtualListControls>(null);
  const [activeKey, setActiveKey] = useState<string | null>(null);
  // A row to take the focus once it is drawn.
  const request = useRef<FocusRequest | null>(null);
  const textIndexes = useMemo(() => items.flatMap((item, index) => (item.kind === 'text' ? [index] : [])), [items]);
  // A text filtered away hands the stop to the first one shown.
  const found = activeKey === null ? -1 : items.findIndex((item) => item.kind === 'text' && item.row.key === activeKey);
  const activeIndex = found >= 0 ? found : (textIndexes[0] ?? -1);

  const focusDrawn = useCallback((): void => {
    const wanted = request.current;
    if (wanted === null) return;
    const index = items.findIndex((item) => gridItemKey(item) === wanted.key);
    if (index < 0) {
      request.current = null;
      return;
    }
    const row = body.current?.querySelector<HTMLElement>(`[data-index="${index}"]`);
    if (!row) return;
    request.current = null;
    // The list scrolls (its rows may still be measured on the way); the browser must not jump first.
    row.focus({ preventScroll: true });
    controls.current?.scrollToIndex(wanted.align === 'start' ? 0 : index, wanted.align);
    // The rows' box is as tall as most of the window: the page scrolls it whole into view.
    body.current?.scrollIntoView?.({ block: 'nearest' });
  }, [items, body]);
  // The row asked for is drawn by the render its new active key brings.
  useLayoutEffect(focusDrawn);

  const focusRow = useCallback(
    (key: string, align: FocusRequest['align'] = 'auto') => {
      request.current = { key, align };
      setActiveKey(key);
      focusDrawn();
    },
    [focusDrawn],
  );

  const step = (from: number, key: string): number | null => {
    const place = textIndexes.indexOf(from);
    switch (key) {
      case 'ArrowDown':
        return textIndexes[Math.min(place + 1, textIndexes.length - 1)] ?? null;
      case 'ArrowUp':
        return textIndexes[Math.max(place - 1, 0)] ?? null;
      case 'Home':
        return textIndexes[0] ?? null;
      case 'End':
        return textIndexes[textIndexes.length - 1] ?? null;
      default:
        return null;
    }
  };
  const onArrowKey = (event: KeyboardEvent, index: number): boolean => {
    const next = step(index, event.key);
    if (next === null) return false;
    event.preventDefault();
    const item = items[next];
    if (item?.kind === 'text') focusRow(item.row.key, event.key === 'Home' ? 'start' : event.key === 'End' ? 'end' : 'auto');
    return true;
  };
  return { controls, activeIndex, setActiveKey, focusRow, onArrowKey };
}
