// Where a virtualised list scrolls: the nearest ancestor that scrolls, else the window (the phone).

export type Scroller = Element | Window;

export function scrollParentOf(element: Element): Scroller {
  for (let node = element.parentElement; node !== null; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return window;
}

// Not `instanceof Window`: a page's window need not be an instance of the Window its code sees (jsdom).
export const isWindow = (scroller: Scroller | null): scroller is Window => scroller !== null && 'document' in scroller;

export const viewportTop = (scroller: Scroller) => (isWindow(scroller) ? 0 : scroller.getBoundingClientRect().top);
