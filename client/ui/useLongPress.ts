// The phone's long press on a card: held still for a moment, the card arms (and the device
// buzzes); released in place it is a long press, moved it may start a drag. A touch that
// moves before arming is left to the page, which scrolls.
import { useCallback, useEffect, useRef, type RefObject } from 'react';

export const LONG_PRESS_MS = 300;
/** Moving further than this before the card arms cancels the press. */
export const ARM_CANCEL_PX = 8;
/** Moving further than this after arming makes the press a drag. */
export const DRAG_PX = 10;
export const ARM_VIBRATION_MS = 12;

const kCard = '.kb-card';
// The card's own actions button takes its taps itself.
const kActionsButton = '[aria-haspopup]';

interface PressRecord {
  touching: boolean;
  armed: HTMLElement | null;
  timer: ReturnType<typeof setTimeout> | null;
  start: { x: number; y: number };
  moved: boolean;
  dragged: boolean;
}

const idle = (): PressRecord => ({
  touching: false,
  armed: null,
  timer: null,
  start: { x: 0, y: 0 },
  moved: false,
  dragged: false,
});

/**
 * Watches the touches on the cards inside `hostRef` and calls `onLongPress` with the card held
 * and released in place. Answers `canStartDrag`, which a list asks before it starts a drag:
 * only the armed card may be dragged while a finger is down; a mouse drags at once.
 */
export function useLongPress(
  hostRef: RefObject<HTMLElement | null>,
  onLongPress: (card: HTMLElement) => void,
  active: boolean,
  disabled: boolean,
): (element: HTMLElement) => boolean {
  const press = useRef<PressRecord>(idle());
  const callback = useRef(onLongPress);
  useEffect(() => {
    callback.current = onLongPress;
  });

  useEffect(() => {
    const host = hostRef.current;
    if (!active || host === null) return;
    const reset = () => {
      const record = press.current;
      if (record.timer !== null) clearTimeout(record.timer);
      record.armed?.classList.remove('armed');
      press.current = idle();
    };
    const onStart = (event: TouchEvent) => {
      reset();
      if (disabled || event.touches.length !== 1) return;
      const touch = event.touches[0]!;
      const target = event.target instanceof Element ? event.target : null;
      press.current.touching = true;
      press.current.start = { x: touch.clientX, y: touch.clientY };
      const card = target?.closest<HTMLElement>(kCard) ?? null;
      if (card === null || !host.contains(card) || target?.closest(kActionsButton)) return;
      press.current.timer = setTimeout(() => {
        press.current.timer = null;
        press.current.armed = card;
        card.classList.add('armed');
        navigator.vibrate?.(ARM_VIBRATION_MS);
      }, LONG_PRESS_MS);
    };
    const onMove = (event: TouchEvent) => {
      const record = press.current;
      const touch = event.touches[0];
      if (!record.touching || touch === undefined) return;
      const distance = Math.hypot(touch.clientX - record.start.x, touch.clientY - record.start.y);
      if (record.armed !== null) {
        // The finger holds a card now: the page stays where it is.
        if (event.cancelable) event.preventDefault();
        if (distance > DRAG_PX) record.moved = true;
      } else if (record.timer !== null && distance > ARM_CANCEL_PX) {
        clearTimeout(record.timer);
        record.timer = null;
      }
    };
    const onEnd = (event: TouchEvent) => {
      const { armed, moved, dragged } = press.current;
      reset();
      if (armed === null || moved || dragged) return;
      event.preventDefault();
      callback.current(armed);
    };
    const onContextMenu = (event: Event) => {
      if (event.target instanceof Element && event.target.closest(kCard)) event.preventDefault();
    };
    host.addEventListener('touchstart', onStart, { passive: true });
    host.addEventListener('touchmove', onMove, { passive: false });
    host.addEventListener('touchend', onEnd, { passive: false });
    host.addEventListener('touchcancel', reset);
    host.addEventListener('contextmenu', onContextMenu);
    return () => {
      reset();
      host.removeEventListener('touchstart', onStart);
      host.removeEventListener('touchmove', onMove);
      host.removeEventListener('touchend', onEnd);
      host.removeEventListener('touchcancel', reset);
      host.removeEventListener('contextmenu', onContextMenu);
    };
  }, [hostRef, active, disabled]);

  return useCallback((element: HTMLElement) => {
    const record = press.current;
    if (!record.touching) return true;
    const armed = record.armed;
    if (armed === null || !(armed === element || armed.contains(element) || element.contains(armed))) return false;
    record.dragged = true;
    return true;
  }, []);
}
