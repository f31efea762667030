// Finding what a drag is over by the pointer's own position (the lists' drop targets know
// only the lanes), and lighting one such target at a time.
import { useMemo, useRef } from 'react';

/** Where a drag's pointer is: a pointer event, a touch, or anything with their coordinates. */
export interface DragPoint {
  readonly clientX?: number;
  readonly clientY?: number;
  readonly pageX?: number;
  readonly pageY?: number;
}

/** The topmost element under the drag's pointer that matches `selector`, or null. */
export function elementAtDragPoint(dragEvent: DragPoint, selector: string): HTMLElement | null {
  let x = dragEvent.clientX;
  let y = dragEvent.clientY;
  if (!Number.isFinite(x) || !Number.isFinite(y)) {
    if (!Number.isFinite(dragEvent.pageX) || !Number.isFinite(dragEvent.pageY)) return null;
    x = dragEvent.pageX! - window.scrollX;
    y = dragEvent.pageY! - window.scrollY;
  }
  const under =
    typeof document.elementsFromPoint === 'function'
      ? document.elementsFromPoint(x!, y!)
      : [document.elementFromPoint?.(x!, y!)].filter((element): element is Element => element != null);
  const found = under.find((element) => element.matches(selector));
  return found instanceof HTMLElement ? found : null;
}

/** At most one element carrying the class `hot`. */
export interface HotTarget {
  set(element: HTMLElement | null): void;
  current(): HTMLElement | null;
}

export function useHotTarget(): HotTarget {
  const hot = useRef<HTMLElement | null>(null);
  return useMemo(
    () => ({
      set(element) {
        if (hot.current === element) return;
        hot.current?.classList.remove('hot');
        element?.classList.add('hot');
        hot.current = element;
      },
      current: () => hot.current,
    }),
    [],
  );
}

/** The element itself, the first element of a wrapped collection, or null. */
export function toHtmlElement(item: unknown): HTMLElement | null {
  if (item instanceof HTMLElement) return item;
  if (item !== null && typeof item === 'object' && 'length' in item) {
    const first = (item as ArrayLike<unknown>)[0];
    return first instanceof HTMLElement ? first : null;
  }
  return null;
}
