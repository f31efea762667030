// Keeping a field just moved to in view while the list around it settles.
import { isWindow, scrollParentOf, type Scroller } from './scrollParent';

// Where the user takes over: a key, a pointer, a wheel.
const kUserMoves = ['wheel', 'pointerdown', 'touchstart', 'keydown'] as const;

const offsetOf = (scroller: Scroller) => (isWindow(scroller) ? scroller.scrollY : scroller.scrollTop);

function inView(element: Element, scroller: Scroller): boolean {
  const box = element.getBoundingClientRect();
  const { top, bottom } = isWindow(scroller) ? { top: 0, bottom: scroller.innerHeight } : scroller.getBoundingClientRect();
  return box.bottom > top && box.top < bottom;
}

/**
 * Scrolls `area` into view and keeps it there while `column` changes size: the list measures the
 * rows drawn around it a frame or more later on a busy page, which can push it out again. Lets go
 * when the user presses a key or a pointer, the area loses focus, or a scroll it did not make
 * leaves the area out of view (whoever scrolled away meant to). Returns the letting go.
 */
export function keepInView(area: HTMLElement, column: HTMLElement): () => void {
  const scroller = scrollParentOf(area);
  let placed = Number.NaN;
  const reveal = () => {
    area.scrollIntoView({ block: 'nearest' });
    placed = offsetOf(scroller);
  };
  reveal();
  if (typeof ResizeObserver === 'undefined') return () => undefined;
  const observer = new ResizeObserver(() => {
    if (area.isConnected && document.activeElement === area) reveal();
    else stop();
  });
  const scrolled = () => {
    if (offsetOf(scroller) !== placed && !inView(area, scroller)) stop();
  };
  function stop() {
    observer.disconnect();
    scroller.removeEventListener('scroll', scrolled);
    for (const type of kUserMoves) window.removeEventListener(type, stop, true);
    area.removeEventListener('blur', stop);
  }
  observer.observe(column);
  scroller.addEventListener('scroll', scrolled, { passive: true });
  for (const type of kUserMoves) window.addEventListener(type, stop, { capture: true, passive: true });
  area.addEventListener('blur', stop);
  return stop;
}
