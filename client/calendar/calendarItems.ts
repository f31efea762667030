// What the calendar shows of a task on a day: its own day (timed when both
// instants are set, else all day), its deadline, and, while it is not done
// and its day has passed, a slipped item on today instead of its own day.
import { addDays, localDateToNoon, toLocalDate, type LocalDate } from '../data/localDate';
import { taskWhenDay } from '../tasks/model/taskDates';
import { TaskStatus, type Task } from '../tasks/model/taskModel';

export const CALENDAR_VIEWS = ['day', 'week', 'month'] as const;
export type CalendarView = (typeof CALENDAR_VIEWS)[number];

export type CalendarItemKind = 'timed' | 'day' | 'slipped' | 'deadline';

export interface CalendarItem {
  /** kind + ":" + task id: a task may give a day item and a deadline item on one day. */
  readonly id: string;
  readonly taskId: string;
  readonly kind: CalendarItemKind;
  readonly text: string;
  readonly startDate: Date;
  readonly endDate: Date;
  readonly allDay: boolean;
  readonly done: boolean;
  readonly priority: string | null;
  readonly sinceDay: LocalDate | null;
}

/** The desktop calendar builds items for the shown day and this many days either side. */
export const CALENDAR_RANGE_DAYS = 42;

// Noon of a day, made once per day of a build: thousands of all-day items share a few dozen days.
type NoonOf = (day: LocalDate) => Date;

function noonCache(): NoonOf {
  const noons = new Map<LocalDate, Date>();
  return (day) => {
    let noon = noons.get(day);
    if (noon === undefined) noons.set(day, (noon = localDateToNoon(day)));
    return noon;
  };
}

/** An all-day item at the day's noon. */
function item(
  task: Task,
  kind: CalendarItemKind,
  day: LocalDate,
  noonOf: NoonOf,
  sinceDay: LocalDate | null = null,
): CalendarItem {
  const noon = noonOf(day);
  return itemBetween(task, kind, noon, noon, true, sinceDay);
}

// An item from `startDate` to `endDate`, built whole as one object: the range builds thousands of them.
function itemBetween(
  task: Task,
  kind: CalendarItemKind,
  startDate: Date,
  endDate: Date,
  allDay: boolean,
  sinceDay: LocalDate | null = null,
): CalendarItem {
  return {
    id: `${kind}:${task.id}`,
    taskId: task.id,
    kind,
    text: task.title,
    startDate,
    endDate,
    allDay,
    done: task.status === TaskStatus.done,
    priority: task.priority,
    sinceDay,
  };
}

function instant(text: string | null): Date | null {
  if (text === null) return null;
  const at = new Date(text);
  return Number.isNaN(at.getTime()) ? null : at;
}

/**
 * The span of a timed task: both instants readable. Its instants, not its written local texts, decide
 * the day and time it is shown at, so a task written in another zone stands where its reminder fires;
 * the texts stay the author's wall clock.
 */
export function timedSpan(task: {
  readonly start_instant: string | null;
  readonly end_instant: string | null;
}): { readonly start: Date; readonly end: Date } | null {
  const start = instant(task.start_instant);
  const end = instant(task.end_instant);
  return start !== null && end !== null ? { start, end } : null;
}

interface DayItems {
  readonly slipped: CalendarItem[];
  readonly days: CalendarItem[];
  readonly deadlines: CalendarItem[];
  readonly timed: CalendarItem[];
}

function emptyDay(): DayItems {
  return { slipped: [], days: [], deadlines: [], timed: [] };
}

// Puts the task's items on the days `dayOf` holds; the others are not shown.
function placeTask(task: Task, today: LocalDate, dayOf: (day: LocalDate) => DayItems | undefined, noonOf: NoonOf): void {
  const span = timedSpan(task);
  const own = span !== null ? toLocalDate(span.start) : taskWhenDay(task);
  if (own !== null && task.status !== TaskStatus.done && own < today) {
    dayOf(today)?.slipped.push(item(task, 'slipped', today, noonOf, own));
  } else if (own !== null) {
    const shown = dayOf(own);
    if (shown && span !== null) shown.timed.push(itemBetween(task, 'timed', span.start, span.end, false));
    else if (shown) shown.days.push(item(task, 'day', own, noonOf));
  }
  if (task.deadline !== null) dayOf(task.deadline)?.deadlines.push(item(task, 'deadline', task.deadline, noonOf));
}

function dayList(day: DayItems, out: CalendarItem[] = []): CalendarItem[] {
  // A stable sort keeps the task-list order among equal starts.
  day.timed.sort((a, b) => a.startDate.getTime() - b.startDate.getTime());
  for (const list of [day.slipped, day.days, day.deadlines, day.timed]) for (const one of list) out.push(one);
  return out;
}

/** Slipped items, day items, deadline items, then timed items by their start. */
export function calendarItemsForDay(tasks: readonly Task[], day: LocalDate, today: LocalDate): CalendarItem[] {
  const shown = emptyDay();
  const noonOf = noonCache();
  for (const task of tasks) placeTask(task, today, (d) => (d === day ? shown : undefined), noonOf);
  return dayList(shown);
}

/** The items of every day from `from` to `to`, both included, day after day; one pass over the tasks. */
export function calendarItemsForRange(
  tasks: readonly Task[],
  from: LocalDate,
  to: LocalDate,
  today: LocalDate,
): CalendarItem[] {
  const days = new Map<LocalDate, DayItems>();
  for (let day = from; day <= to; day = addDays(day, 1)) days.set(day, emptyDay());
  const noonOf = noonCache();
  for (const task of tasks) placeTask(task, today, (d) => days.get(d), noonOf);
  const items: CalendarItem[] = [];
  for (const day of days.values()) dayList(day, items);
  return items;
}
