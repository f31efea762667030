// Runs once per zone of the test configuration: days and all-day items are on
// the device's clock, so expectations are built from local times.
import { describe, expect, it } from 'vitest';
import { boardTask } from '../test-support/taskFixtures';
import type { BoardTask } from '../tasks/model/taskModel';
import { calendarItemsForDay, calendarItemsForRange, type CalendarItem } from './calendarItems';
import { addDays, localDateToNoon } from '../data/localDate';
import { allDayItemsOn, itemsByDay, layoutTimedItems } from './calendarLayout';

const today = '2026-05-04';
const task = (id: string, overrides: Partial<BoardTask> = {}) => boardTask({ id, title: id, ...overrides });

function localIso(day: string, time: string): string {
  const [y, m, d] = day.split('-').map(Number);
  const [hh, mm] = time.split(':').map(Number);
  return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1, hh ?? 0, mm ?? 0).toISOString();
}

const ids = (items: readonly CalendarItem[]) => items.map((item) => item.id);

describe('the items of a day', () => {
  const tasks = [
    task('late', { start_instant: localIso(today, '15:00'), end_instant: localIso(today, '16:00') }),
    task('early', { start_instant: localIso(today, '09:00'), end_instant: localIso(today, '10:00') }),
    task('slipped', { planned_date: '2026-05-01' }),
    task('slipped done', { planned_date: '2026-05-01', status: 'done' }),
    task('planned and due', { planned_date: today, deadline: today }),
    task('start only', { start_instant: localIso(today, '11:00') }),
    task('elsewhere', {
      start_local_text: '2026-05-05 01:00',
      start_instant: localIso(today, '18:00'),
      end_instant: localIso(today, '19:00'),
    }),
  ];

  it('shows slipped, all-day, deadline and then timed items by start on today', () => {
    expect(ids(calendarItemsForDay(tasks, today, today))).toEqual([
      'slipped:slipped',
      'day:planned and due',
      'day:start only',
      'deadline:planned and due',
      'timed:early',
      'timed:late',
      'timed:elsewhere',
    ]);
  });

  it('shows a slipped task only on today; once done it is back on its own day, muted', () => {
    const own = calendarItemsForDay(tasks, '2026-05-01', today);
    expect(ids(own)).toEqual(['day:slipped done']);
    expect(own[0]?.done).toBe(true);
    expect(calendarItemsForDay(tasks, today, today)[0]).toMatchObject({ sinceDay: '2026-05-01', done: false });
    // A later day shown while that day is today would show it as slipped; other days do not.
    expect(ids(calendarItemsForDay(tasks, '2026-05-03', today))).toEqual([]);
  });

  it('puts a timed task written in another zone where its instants are, whatever day its texts name', () => {
    const [elsewhere] = calendarItemsForDay(tasks, today, today).filter((item) => item.taskId === 'elsewhere');
    expect(elsewhere).toMatchObject({
      id: 'timed:elsewhere',
      startDate: new Date(localIso(today, '18:00')),
      endDate: new Date(localIso(today, '19:00')),
    });
    expect(calendarItemsForDay(tasks, '2026-05-05', today)).toEqual([]);
    // The week grid draws it on that day and on no other.
    const week = calendarItemsForRange(tasks, '2026-05-03', '2026-05-06', today);
    const byDay = itemsByDay(week, ['2026-05-03', '2026-05-04', '2026-05-05', '2026-05-06']);
    const drawnOn = [...byDay].filter(([, items]) => items.some((item) => item.taskId === 'elsewhere')).map(([day]) => day);
    expect(drawnOn).toEqual([today]);
    expect(layoutTimedItems(byDay.get(today) ?? [], today).map((placed) => placed.item.id)).toContain('timed:elsewhere');
  });

  it('a timed task stands on its start day even when its planned day names another; an untimed one on its planned day', () => {
    const planned = task('planned elsewhere', {
      planned_date: '2026-05-06',
      start_instant: localIso(today, '18:00'),
      end_instant: localIso(today, '19:00'),
    });
    const startOnly = task('start only elsewhere', { planned_date: '2026-05-06', start_instant: localIso(today, '18:00') });
    expect(calendarItemsForDay([planned, startOnly], today, today)).toMatchObject([
      { id: 'timed:planned elsewhere', allDay: false, startDate: new Date(localIso(today, '18:00')) },
    ]);
    expect(calendarItemsForDay([planned, startOnly], '2026-05-06', today)).toMatchObject([
      { id: 'day:start only elsewhere', allDay: true, startDate: localDateToNoon('2026-05-06') },
    ]);
  });

  it('sets all-day items at local noon and timed ones at their instants', () => {
    const items = calendarItemsForDay(tasks, today, today);
    expect(items[1]).toMatchObject({ allDay: true, startDate: localDateToNoon(today), endDate: localDateToNoon(today) });
    expect(items[4]).toMatchObject({ allDay: false, startDate: new Date(localIso(today, '09:00')) });
  });

  it('lists a range day after day, across a daylight-saving change', () => {
    const range = calendarItemsForRange(
      [task('a', { planned_date: '2026-03-07' }), task('b', { planned_date: '2026-03-09' }), task('c', { deadline: '2026-03-08' })],
      '2026-03-07',
      '2026-03-09',
      '2026-03-01',
    );
    expect(ids(range)).toEqual(['day:a', 'deadline:c', 'day:b']);
    expect(allDayItemsOn(range, '2026-03-08').map((item) => item.id)).toEqual(['deadline:c']);
  });

  it('gives each day of a range what the day itself would show, in one pass', () => {
    const tasks = [
      task('over midnight', { start_instant: localIso('2026-03-07', '22:00'), end_instant: localIso('2026-03-08', '02:00') }),
      task('to midnight', { start_instant: localIso('2026-03-08', '23:00'), end_instant: localIso('2026-03-09', '00:00') }),
      task('backwards', { start_instant: localIso('2026-03-09', '10:00'), end_instant: localIso('2026-03-09', '09:00') }),
      task('planned', { planned_date: '2026-03-08', deadline: '2026-03-10' }),
      task('slipped', { planned_date: '2026-03-01' }),
      task('outside', { planned_date: '2026-04-01' }),
    ];
    const from = '2026-03-06';
    const days = Array.from({ length: 6 }, (_, i) => addDays(from, i));
    const range = calendarItemsForRange(tasks, from, days[5]!, '2026-03-06');
    expect(ids(range)).toEqual(days.flatMap((day) => ids(calendarItemsForDay(tasks, day, '2026-03-06'))));
    const byDay = itemsByDay(range, days);
    for (const day of days) {
      const shown = range.filter((item) =>
        item.allDay ? allDayItemsOn([item], day).length > 0 : layoutTimedItems([item], day).length > 0,
      );
      expect(ids(byDay.get(day) ?? []), day).toEqual(ids(shown));
    }
    expect(ids(byDay.get('2026-03-08') ?? [])).toEqual(['timed:over midnight', 'day:planned', 'timed:to midnight']);
  });
});

describe('timed items on a day column', () => {
  const timed = (id: string, day: string, from: string, toDay: string, to: string) =>
    calendarItemsForDay(
      [task(id, { planned_date: day, start_instant: localIso(day, from), end_instant: localIso(toDay, to) })],
      day,
      '2000-01-01',
    )[0] as CalendarItem;

  const place = (items: CalendarItem[], day = today) =>
    layoutTimedItems(items, day).map((p) => [p.item.taskId, p.top, p.bottom, p.lane, p.lanes]);

  it('puts overlapping items side by side and the next free one back in the first lane', () => {
    expect(
      place([
        timed('a', today, '09:00', today, '10:00'),
        timed('b', today, '09:30', today, '11:00'),
        timed('c', today, '10:00', today, '10:30'),
        timed('d', today, '12:00', today, '13:00'),
      ]),
    ).toEqual([
      ['a', 540, 600, 0, 2],
      ['b', 570, 660, 1, 2],
      ['c', 600, 630, 0, 2],
      ['d', 720, 780, 0, 1],
    ]);
  });

  it('clips an item over midnight to each column it crosses', () => {
    const night = timed('n', today, '22:00', '2026-05-05', '02:00');
    expect(place([night])).toEqual([['n', 1320, 1440, 0, 1]]);
    expect(place([night], '2026-05-05')).toEqual([['n', 0, 120, 0, 1]]);
    expect(place([night], '2026-05-06')).toEqual([]);
  });

  it('gives an item that ends before it starts a readable height', () => {
    expect(place([timed('x', today, '10:00', today, '09:00')])).toEqual([['x', 600, 620, 0, 1]]);
  });

  it('keeps wall-clock hours on a daylight-saving day', () => {
    for (const day of ['2026-03-08', '2026-11-01']) {
      expect(place([timed('w', day, '14:00', day, '15:00')], day)).toEqual([['w', 840, 900, 0, 1]]);
    }
  });
});
