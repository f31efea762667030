// @vitest-environment jsdom
// A day's cell over a pile of slipped tasks, in the week view and the month view: every item stays
// reachable by scrolling the cell, yet only the rows in view (and a few beyond) are drawn.
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { localDateToNoon } from '../data/localDate';
import { TranslatorProvider } from '../i18n/translator';
import type { CalendarItem } from './calendarItems';
import { ALL_DAY_ROW_HEIGHT, CalendarScheduler } from './CalendarScheduler';

afterEach(cleanup);

const today = '2026-05-13';

function slipped(n: number): CalendarItem {
  const noon = localDateToNoon(today);
  return {
    id: `slipped:t${n}`,
    taskId: `t${n}`,
    kind: 'slipped',
    text: `Pile ${n}`,
    startDate: noon,
    endDate: noon,
    allDay: true,
    done: false,
    priority: null,
    sinceDay: '2026-05-01',
  };
}

// Each view's cell that holds a day's pile of items, and how to find it.
const views = [
  ['week', "the week view's all-day cell", '.cal-all-day-cell'],
  ['month', 'a month cell', '.cal-month-items'],
] as const;

describe.each(views)('%s view: %s', (view, _, cellSelector) => {
  it('draws a window of a long pile, follows its scroll to the last item and opens what is pressed', () => {
    const pile = Array.from({ length: 3000 }, (_, n) => slipped(n));
    const onOpenTask = vi.fn();
    render(
      <TranslatorProvider locale="en">
        <CalendarScheduler view={view} day={today} today={today} items={pile} onOpenTask={onOpenTask} />
      </TranslatorProvider>,
    );
    const cell = [...document.querySelectorAll<HTMLElement>(cellSelector)].find((c) => c.querySelector('.cal-appointment') !== null)!;
    const rows = () => [...cell.querySelectorAll<HTMLElement>('.cal-appointment')];
    expect((cell.firstElementChild as HTMLElement).style.height).toBe(`${3000 * ALL_DAY_ROW_HEIGHT}px`);
    expect(rows().length).toBeLessThan(12);
    expect(rows()[0]?.dataset.itemId).toBe('slipped:t0');
    // Only the day of the pile has items: no other cell draws any.
    expect(document.querySelectorAll('.cal-appointment').length).toBe(rows().length);

    cell.scrollTop = 2999 * ALL_DAY_ROW_HEIGHT;
    fireEvent.scroll(cell);
    expect(rows().length).toBeLessThan(12);
    const last = rows().at(-1)!;
    expect(last.dataset.itemId).toBe('slipped:t2999');
    expect(last.style.top).toBe(`${2999 * ALL_DAY_ROW_HEIGHT}px`);
    fireEvent.click(last);
    expect(onOpenTask).toHaveBeenCalledWith('t2999');
  });
});
