// Where the calendar's own views put things: the weeks of a month in the
// locale's calendar, and timed items on a day column, overlapping ones side
// by side. Times are read on the device's wall clock.
import { addDays, localDateToNoon, toLocalDate, type LocalDate } from '../data/localDate';
import { calendarDateOf, startOfCalendarMonth, stepCalendarMonth, type Locale } from '../i18n/locale';
import { weekRangeOf } from '../tasks/model/taskDates';
import type { CalendarItem } from './calendarItems';

export interface MonthCell {
  readonly day: LocalDate;
  /** The day number in the locale's calendar. */
  readonly dayNumber: number;
  /** False for the neighbouring months' days that fill the first and last week. */
  readonly inMonth: boolean;
}

/** The seven days of the locale week that holds the day. */
export function weekDays(day: LocalDate, locale: Locale): LocalDate[] {
  const { whenFrom } = weekRangeOf(locale, day);
  return Array.from({ length: 7 }, (_, i) => addDays(whenFrom, i));
}

/** Whole locale weeks covering the locale-calendar month that holds the day. */
export function monthGrid(day: LocalDate, locale: Locale): MonthCell[][] {
  const first = startOfCalendarMonth(day, locale);
  const last = addDays(stepCalendarMonth(day, 1, locale), -1);
  const from = weekRangeOf(locale, first).whenFrom;
  const to = weekRangeOf(locale, last).whenTo;
  const weeks: MonthCell[][] = [];
  for (let start = from; start <= to; start = addDays(start, 7)) {
    weeks.push(
      Array.from({ length: 7 }, (_, i) => {
        const cell = addDays(start, i);
        return { day: cell, dayNumber: calendarDateOf(cell, locale).day, inMonth: cell >= first && cell <= last };
      }),
    );
  }
  return weeks;
}

// Each list's items by day, built once: a view switch, the week's empty check and the month all
// read the same index instead of passing over every item again.
const dayIndexes = new WeakMap<readonly CalendarItem[], Map<LocalDate, CalendarItem[]>>();

function dayIndexOf(items: readonly CalendarItem[]): Map<LocalDate, CalendarItem[]> {
  const known = dayIndexes.get(items);
  if (known) return known;
  const index = new Map<LocalDate, CalendarItem[]>();
  const add = (day: LocalDate, item: CalendarItem) => {
    const list = index.get(day);
    if (list) list.push(item);
    else index.set(day, [item]);
  };
  const bounds = new Map<LocalDate, DayBounds>();
  // Items share a few hundred distinct times (all-day ones their day's noon): each is read once.
  const days = new Map<number, LocalDate>();
  const dayOfTime = (time: number): LocalDate => {
    let day = days.get(time);
    if (day === undefined) days.set(time, (day = toLocalDate(time)));
    return day;
  };
  for (const item of items) {
    const first = dayOfTime(item.startDate.getTime());
    if (item.allDay) {
      add(first, item);
      continue;
    }
    const last = dayOfTime(Math.max(item.endDate.getTime(), item.startDate.getTime()));
    // An item within one day touches that day: most items, and no day bounds to read for them.
    if (last === first) {
      add(first, item);
      continue;
    }
    for (let day = first; day <= last; day = addDays(day, 1)) {
      let dayBounds = bounds.get(day);
      if (!dayBounds) bounds.set(day, (dayBounds = boundsOf(day)));
      if (touchesDay(item, dayBounds)) add(day, item);
    }
  }
  dayIndexes.set(items, index);
  return index;
}

/**
 * The items each of `days` shows, in list order: the all-day ones on their day, the timed ones
 * on every day they touch (as `layoutTimedItems` places them).
 */
export function itemsByDay(items: readonly CalendarItem[], days: readonly LocalDate[]): Map<LocalDate, CalendarItem[]> {
  const index = dayIndexOf(items);
  return new Map(days.map((day) => [day, [...(index.get(day) ?? [])]]));
}

export interface RowWindow {
  /** The first row drawn and the one after the last. */
  readonly first: number;
  readonly end: number;
}

/**
 * The rows of a scrolling list of equal rows that are drawn: those in view and `overscan` more
 * on each side, so a Tab from the last drawn row scrolls to a drawn one and every row stays reachable.
 */
export function rowWindow(
  count: number,
  scrollTop: number,
  rowHeight: number,
  viewRows: number,
  overscan: number,
): RowWindow {
  const top = Math.max(0, Math.floor(scrollTop / rowHeight));
  const first = Math.max(0, Math.min(top, count - viewRows) - overscan);
  const end = Math.min(count, top + viewRows + overscan);
  return { first, end: Math.max(first, end) };
}

/** The all-day items (day, slipped, deadline) of one day, in their list order. */
export function allDayItemsOn(items: readonly CalendarItem[], day: LocalDate): CalendarItem[] {
  return items.filter((item) => item.allDay && toLocalDate(item.startDate) === day);
}

export interface TimedPlacement {
  readonly item: CalendarItem;
  /** Wall-clock minutes from the column's midnight: 0 to 1440. */
  readonly top: number;
  readonly bottom: number;
  /** The item's lane among the overlapping ones, and how many lanes they need. */
  readonly lane: number;
  readonly lanes: number;
}

const kDayMinutes = 1440;
/** An item shorter than this (or ending before it starts) still gets a readable box. */
export const MIN_ITEM_MINUTES = 20;

function startOfDay(day: LocalDate): Date {
  const noon = localDateToNoon(day);
  return new Date(noon.getFullYear(), noon.getMonth(), noon.getDate(), 0, 0, 0, 0);
}

interface DayBounds {
  readonly start: number;
  readonly end: number;
}

function boundsOf(day: LocalDate): DayBounds {
  return { start: startOfDay(day).getTime(), end: startOfDay(addDays(day, 1)).getTime() };
}

// A timed item touches the day when it starts before the day ends and ends after it starts; an
// item of no length counts on the day it starts.
function touchesDay(item: CalendarItem, bounds: DayBounds): boolean {
  const start = item.startDate.getTime();
  const end = Math.max(item.endDate.getTime(), start);
  return start < bounds.end && (end > bounds.start || (end === start && start >= bounds.start));
}

function wallMinutes(at: Date): number {
  return at.getHours() * 60 + at.getMinutes() + at.getSeconds() / 60;
}

/**
 * The timed items that touch the day, clipped to it (22:00-02:00 shows in two columns), in lanes:
 * items that overlap, directly or through others, share the column width in as few lanes as fit.
 */
export function layoutTimedItems(items: readonly CalendarItem[], day: LocalDate): TimedPlacement[] {
  const bounds = boundsOf(day);
  const { start: dayStart, end: dayEnd } = bounds;
  const boxes = items
    .filter((item) => !item.allDay && touchesDay(item, bounds))
    .map((item) => {
      const top = item.startDate.getTime() <= dayStart ? 0 : wallMinutes(item.startDate);
      const end = item.endDate.getTime() >= dayEnd ? kDayMinutes : wallMinutes(item.endDate);
      const bottom = Math.min(kDayMinutes, Math.max(end, top + MIN_ITEM_MINUTES));
      return { item, top: Math.min(top, kDayMinutes - MIN_ITEM_MINUTES), bottom };
    })
    .sort((a, b) => a.top - b.top || b.bottom - a.bottom);

  const placed: TimedPlacement[] = [];
  let cluster: { item: CalendarItem; top: number; bottom: number; lane: number }[] = [];
  let laneEnds: number[] = [];
  let clusterEnd = -1;
  const flush = () => {
    for (const box of cluster) placed.push({ ...box, lanes: laneEnds.length });
    cluster = [];
    laneEnds = [];
  };
  for (const box of boxes) {
    if (box.top >= clusterEnd) flush();
    let lane = laneEnds.findIndex((end) => end <= box.top);
    if (lane === -1) {
      lane = laneEnds.length;
      laneEnds.push(box.bottom);
    } else laneEnds[lane] = box.bottom;
    cluster.push({ ...box, lane });
    clusterEnd = Math.max(clusterEnd, box.bottom);
  }
  flush();
  return placed;
}
