// The task date rules: overdue, follow-ups coming back, the done window, the
// quick day choices, review intervals, a task's day and the locale week. Days
// are LocalDate texts of the device's calendar and compare as text.
import {
  addDays,
  addMonths,
  localDateToNoon,
  splitLocalDate,
  toLocalDate,
  weekdayDistance,
  type LocalDate,
} from '../../data/localDate';
import { datePatterns, firstDayOfWeek, formatLocalDate, zoneLocalPosition, type Locale } from '../../i18n/locale';
import { TaskStatus, type ReviewInterval } from './taskModel';

interface StatusAndDeadline {
  readonly status: string;
  readonly deadline: LocalDate | null;
}

interface FollowUpFields {
  readonly status: string;
  readonly resurface_date: LocalDate | null;
}

interface DoneFields {
  readonly status: string;
  readonly completed_at: string | null;
}

export function isOverdue(task: StatusAndDeadline, today: LocalDate): boolean {
  return task.status !== TaskStatus.done && task.deadline !== null && task.deadline < today;
}

export function isFollowUpDue(task: FollowUpFields, today: LocalDate): boolean {
  return task.status === TaskStatus.followUp && task.resurface_date !== null && task.resurface_date <= today;
}

/** A follow-up parked until a later day: not due, not slipped and not planned before then. */
export function isParked(task: FollowUpFields, today: LocalDate): boolean {
  return task.status === TaskStatus.followUp && task.resurface_date !== null && task.resurface_date > today;
}

/** A follow-up whose day has come shows as to-do without a write. */
export function effectiveStatus(task: FollowUpFields & { readonly status: TaskStatus }, today: LocalDate): TaskStatus {
  return isFollowUpDue(task, today) ? TaskStatus.todo : task.status;
}

function parsedTime(text: string | null): number | null {
  if (text === null) return null;
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

/**
 * The first instant of the local day seven calendar days before today: a task done at or after it
 * was done within the week. A midnight that a clock change skips moves on to the day's first hour.
 */
export function doneWeekStart(today: LocalDate): number {
  const [year, month, date] = splitLocalDate(addDays(today, -7));
  return new Date(year, month - 1, date).getTime();
}

/** Done at or after `since` (from `doneWeekStart`); a list reads the start once for all its tasks. */
export function isDoneSince(task: DoneFields, since: number): boolean {
  if (task.status !== TaskStatus.done) return false;
  const completed = parsedTime(task.completed_at);
  return completed !== null && completed >= since;
}

/** Done on a local day no more than seven calendar days before today. */
export function isDoneWithinWeek(task: DoneFields, today: LocalDate): boolean {
  return isDoneSince(task, doneWeekStart(today));
}

export interface QuickDateRange {
  readonly thisWeekend: LocalDate;
  readonly nextWeek: LocalDate;
}

/** The editor's "this weekend" and "next week" days for the locale's week. */
export function quickDateRange(locale: Locale, now: Date = new Date()): QuickDateRange {
  const d = now.getDay();
  const today = toLocalDate(now);
  const ahead = (weekday: number, never0: boolean): LocalDate => {
    const n = weekdayDistance(d, weekday);
    return addDays(today, never0 && n === 0 ? 7 : n);
  };
  if (locale === 'en') {
    return { thisWeekend: d === 6 || d === 0 ? today : ahead(6, false), nextWeek: ahead(1, true) };
  }
  if (locale === 'fa') return { thisWeekend: ahead(5, false), nextWeek: ahead(6, true) };
  throw new Error(`quickDateRange: unsupported language ${String(locale)}`);
}

/** The day a follow-up on this rhythm comes back; months keep the day, clamped to the month's length. */
export function addReviewInterval(date: LocalDate, interval: ReviewInterval): LocalDate {
  switch (interval) {
    case '1w':
      return addDays(date, 7);
    case '2w':
      return addDays(date, 14);
    case '1m':
      return addMonths(date, 1);
    case '3m':
      return addMonths(date, 3);
    default:
      throw new Error(`addReviewInterval: unsupported interval ${String(interval)}`);
  }
}

/** The planned day, else the device's local day of the start, else null. */
export function plannedOrStartDay(task: { plannedDate: LocalDate | null; startInstant: string | null }): LocalDate | null {
  if (task.plannedDate) return task.plannedDate;
  const start = parsedTime(task.startInstant);
  return start === null ? null : toLocalDate(start);
}

/** The task's day: a start's own wall-clock day wins over the instant's day here. */
export function taskWhenDay(task: {
  readonly planned_date: LocalDate | null;
  readonly start_instant: string | null;
  readonly start_local_text: string | null;
}): LocalDate | null {
  if (!task.planned_date && task.start_local_text) return task.start_local_text.slice(0, 10);
  return plannedOrStartDay({ plannedDate: task.planned_date, startInstant: task.start_instant });
}

/**
 * A task's day in the zone, as the calendar and the reminder place it: a timed task's start day
 * there (one written in another zone stands where its instants are); else the planned day, else the
 * day of the start's local text, else the start's day in the zone.
 */
export function taskDayInZone(
  task: {
    readonly planned_date: LocalDate | null;
    readonly start_instant: string | null;
    readonly end_instant: string | null;
    readonly start_local_text: string | null;
  },
  timeZone: string,
  dayOfInstant: (instant: string) => LocalDate | null = (instant) => zoneLocalPosition(instant, timeZone)?.day ?? null,
): LocalDate | null {
  const timed = parsedTime(task.start_instant) !== null && parsedTime(task.end_instant) !== null;
  if (timed && task.start_instant) return dayOfInstant(task.start_instant);
  if (task.planned_date) return task.planned_date;
  if (task.start_local_text) return task.start_local_text.slice(0, 10);
  if (task.start_instant) return zoneLocalPosition(task.start_instant, timeZone)?.day ?? null;
  return null;
}

export interface WeekRange {
  readonly whenFrom: LocalDate;
  readonly whenTo: LocalDate;
}

/** The locale's week (Monday or Saturday first) around a day. */
export function weekRangeOf(locale: Locale, day: LocalDate): WeekRange {
  const back = weekdayDistance(firstDayOfWeek[locale], localDateToNoon(day).getDay());
  const whenFrom = addDays(day, -back);
  return { whenFrom, whenTo: addDays(whenFrom, 6) };
}

/** A day as the task screens' date boxes spell it: day, month and year in the locale's calendar. */
export function formatBoxDay(day: LocalDate, locale: Locale): string {
  return formatLocalDate(localDateToNoon(day), datePatterns.dayMonthYear, locale);
}
