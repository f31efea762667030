// @vitest-environment jsdom
// The phone's long press and drag pieces with synthetic touches: a card arms after a still
// hold, a move before that gives the touch back to the page, a move after it is a drag, a
// release in place is a long press, and the drop target is the one under the finger.
import { act, cleanup, fireEvent, render, renderHook } from '@testing-library/react';
import { useEffect, useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { elementAtDragPoint, toHtmlElement, useHotTarget } from './dragTargets';
import { LONG_PRESS_MS, useLongPress } from './useLongPress';

afterEach(cleanup);

// What the hook answers, for the cases to ask as a list would.
const gate: { canStartDrag: (element: HTMLElement) => boolean } = { canStartDrag: () => false };
const canStartDrag = (element: HTMLElement) => gate.canStartDrag(element);

function Host(props: { onLongPress: (card: HTMLElement) => void; disabled?: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const answer = useLongPress(host, props.onLongPress, true, props.disabled ?? false);
  useEffect(() => {
    gate.canStartDrag = answer;
  }, [answer]);
  return (
    <div ref={host}>
      {['a', 'b'].map((id) => (
        <div key={id} className="kb-card" data-id={id}>
          <span className="title">{`Card ${id}`}</span>
          <button type="button" aria-haspopup="true">
            ⋯
          </button>
        </div>
      ))}
    </div>
  );
}

const card = (id: string) => document.querySelector<HTMLElement>(`.kb-card[data-id="${id}"]`)!;
const at = (x: number, y: number) => ({ touches: [{ clientX: x, clientY: y }] });
const press = (element: Element, x = 20, y = 20) => fireEvent.touchStart(element, at(x, y));
const moveTo = (element: Element, x: number, y: number) => fireEvent.touchMove(element, at(x, y));
const lift = (element: Element) => fireEvent.touchEnd(element, { touches: [] });
const hold = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe('useLongPress', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('arms a card held still for the arm time, with a short buzz, and leaves a shorter press a tap', () => {
    const vibrate = vi.fn();
    Object.defineProperty(navigator, 'vibrate', { value: vibrate, configurable: true });
    const onLongPress = vi.fn();
    render(<Host onLongPress={onLongPress} />);
    const title = card('a').querySelector('.title')!;

    press(title);
    hold(LONG_PRESS_MS - 1);
    expect(card('a').classList.contains('armed')).toBe(false);
    // Released before arming: an ordinary tap, whose click goes through.
    expect(lift(title)).toBe(true);
    hold(LONG_PRESS_MS);
    expect(card('a').classList.contains('armed')).toBe(false);
    expect(onLongPress).not.toHaveBeenCalled();

    press(title);
    hold(LONG_PRESS_MS);
    expect(card('a').classList.contains('armed')).toBe(true);
    expect(vibrate).toHaveBeenCalledWith(12);
  });

  it('opens the long press on release in place and takes the release from the page', () => {
    const onLongPress = vi.fn();
    render(<Host onLongPress={onLongPress} />);
    press(card('b'));
    hold(LONG_PRESS_MS);
    // A wobble within the drag distance is still a press.
    moveTo(card('b'), 28, 26);
    expect(lift(card('b'))).toBe(false);
    expect(onLongPress).toHaveBeenCalledTimes(1);
    expect(onLongPress.mock.calls[0]![0]).toBe(card('b'));
    expect(card('b').classList.contains('armed')).toBe(false);
  });

  it('gives a touch that moves before arming back to the page: no arm, no drag, the scroll goes on', () => {
    const onLongPress = vi.fn();
    render(<Host onLongPress={onLongPress} />);
    press(card('a'));
    hold(100);
    // 9 px is past the cancel distance; the move is not prevented, so the page scrolls.
    expect(moveTo(card('a'), 20, 29)).toBe(true);
    hold(LONG_PRESS_MS);
    expect(card('a').classList.contains('armed')).toBe(false);
    expect(canStartDrag(card('a'))).toBe(false);
    lift(card('a'));
    expect(onLongPress).not.toHaveBeenCalled();

    // Within the cancel distance the card still arms.
    press(card('a'));
    moveTo(card('a'), 20, 27);
    hold(LONG_PRESS_MS);
    expect(card('a').classList.contains('armed')).toBe(true);
  });

  it('holds the page still once armed and makes a move past the drag distance a drag, not a press', () => {
    const onLongPress = vi.fn();
    render(<Host onLongPress={onLongPress} />);
    press(card('a'));
    hold(LONG_PRESS_MS);
    // Armed: every move is kept from scrolling the page.
    expect(moveTo(card('a'), 24, 26)).toBe(false);
    expect(moveTo(card('a'), 20, 31)).toBe(false);
    expect(lift(card('a'))).toBe(true);
    expect(onLongPress).not.toHaveBeenCalled();
  });

  it('lets only the armed card start a drag while a finger is down, and a mouse at once', () => {
    const onLongPress = vi.fn();
    render(<Host onLongPress={onLongPress} />);
    // No touch: a mouse drag.
    expect(canStartDrag(card('a'))).toBe(true);
    press(card('a'));
    expect(canStartDrag(card('a'))).toBe(false);
    hold(LONG_PRESS_MS);
    expect(canStartDrag(card('b'))).toBe(false);
    expect(canStartDrag(card('a'))).toBe(true);
    // A dragged card released is no long press.
    lift(card('a'));
    expect(onLongPress).not.toHaveBeenCalled();
    expect(canStartDrag(card('b'))).toBe(true);
  });

  it.each([
    ['on the actions button', () => card('a').querySelector('button')!, false],
    ['with two fingers', () => card('a'), true],
  ])('arms nothing for a touch %s', (_what, target, twoFingers) => {
    const onLongPress = vi.fn();
    render(<Host onLongPress={onLongPress} />);
    fireEvent.touchStart(target(), {
      touches: twoFingers ? [at(1, 1).touches[0], at(40, 40).touches[0]] : at(20, 20).touches,
    });
    hold(LONG_PRESS_MS);
    expect(card('a').classList.contains('armed')).toBe(false);
    lift(target());
    expect(onLongPress).not.toHaveBeenCalled();
  });

  it('arms nothing while disabled, resets on touch cancel and keeps the context menu off the cards', () => {
    const onLongPress = vi.fn();
    const { rerender } = render(<Host onLongPress={onLongPress} disabled />);
    press(card('a'));
    hold(LONG_PRESS_MS);
    expect(card('a').classList.contains('armed')).toBe(false);
    lift(card('a'));

    rerender(<Host onLongPress={onLongPress} />);
    press(card('a'));
    hold(LONG_PRESS_MS);
    fireEvent.touchCancel(card('a'));
    expect(card('a').classList.contains('armed')).toBe(false);
    lift(card('a'));
    expect(onLongPress).not.toHaveBeenCalled();
    expect(fireEvent.contextMenu(card('a'))).toBe(false);
  });
});

describe('elementAtDragPoint', () => {
  afterEach(() => {
    Reflect.deleteProperty(document, 'elementsFromPoint');
    window.scrollX = 0;
    window.scrollY = 0;
  });

  it('finds the topmost element under the point that matches, by client or by page coordinates', () => {
    document.body.innerHTML =
      '<div class="kb-chips"><button class="kb-chip" data-chip="todo"><span>To do</span></button>' +
      '<button class="kb-chip" data-chip="done"><span>Done</span></button></div><div class="ghost"></div>';
    const [todo, done] = [...document.querySelectorAll<HTMLElement>('.kb-chip')];
    const ghost = document.querySelector('.ghost')!;
    const asked: [number, number][] = [];
    // The layout: the dragged card's ghost on top, then the chip's label, the chip and its row.
    document.elementsFromPoint = (x: number, y: number) => {
      asked.push([x, y]);
      const chip = x < 100 ? todo! : done!;
      return [ghost, chip.firstElementChild!, chip, chip.parentElement!, document.body];
    };
    expect(elementAtDragPoint({ clientX: 40, clientY: 10 }, '.kb-chip')).toBe(todo);
    expect(elementAtDragPoint({ clientX: 140, clientY: 10 }, '.kb-chip')).toBe(done);
    window.scrollX = 100;
    window.scrollY = 300;
    expect(elementAtDragPoint({ pageX: 140, pageY: 310 }, '.kb-chip')).toBe(todo);
    expect(asked.at(-1)).toEqual([40, 10]);
    expect(elementAtDragPoint({ clientX: 40, clientY: 10 }, '.kb-list')).toBeNull();
    expect(elementAtDragPoint({}, '.kb-chip')).toBeNull();
  });
});

describe('useHotTarget and toHtmlElement', () => {
  it('keeps the class hot on one element at most', () => {
    const hot = renderHook(() => useHotTarget()).result.current;
    const [a, b] = [document.createElement('button'), document.createElement('button')];
    hot.set(a);
    hot.set(b);
    expect([a.classList.contains('hot'), b.classList.contains('hot')]).toEqual([false, true]);
    expect(hot.current()).toBe(b);
    hot.set(null);
    expect(b.classList.contains('hot')).toBe(false);
    expect(hot.current()).toBeNull();
  });

  it('unwraps an element, a collection of elements or nothing', () => {
    const element = document.createElement('div');
    expect(toHtmlElement(element)).toBe(element);
    expect(toHtmlElement([element])).toBe(element);
    expect(toHtmlElement({ length: 1, 0: element })).toBe(element);
    expect(toHtmlElement([])).toBeNull();
    expect(toHtmlElement(null)).toBeNull();
    expect(toHtmlElement('div')).toBeNull();
  });
});
