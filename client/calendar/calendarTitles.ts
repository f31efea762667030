// Date titles of the calendar, the shell's head and the night review, and the
// step of the calendar's previous and next buttons, in the locale's calendar.
import { addDays, daysBetween, localDateToNoon, type LocalDate } from '../data/localDate';
import {
  datePatterns,
  formatLocalDate,
  isolateNumbers,
  stepCalendarMonth,
  withSuiteLocale,
  type Locale,
} from '../i18n/locale';
import type { CalendarView } from './calendarItems';

export function formatDayTitle(day: LocalDate, locale: Locale): string {
  return formatLocalDate(localDateToNoon(day), datePatterns.dayTitle, locale);
}

export function formatMonthTitle(day: LocalDate, locale: Locale): string {
  return formatLocalDate(localDateToNoon(day), datePatterns.monthTitle, locale);
}

/** "May 4–10" inside one month, else "Apr 28 – May 4". */
export function formatWeekTitle(from: LocalDate, to: LocalDate, locale: Locale): string {
  if (formatMonthTitle(from, locale) === formatMonthTitle(to, locale)) {
    return `${formatLocalDate(localDateToNoon(from), datePatterns.weekStart, locale)}–${formatLocalDate(localDateToNoon(to), datePatterns.weekEnd, locale)}`;
  }
  return `${formatLocalDate(localDateToNoon(from), datePatterns.dayMonth, locale)} – ${formatLocalDate(localDateToNoon(to), datePatterns.dayMonth, locale)}`;
}

/** The weekday name for a day one to six days back, else the day and month. */
export function formatSinceDay(sinceDay: LocalDate, today: LocalDate, locale: Locale): string {
  const back = daysBetween(sinceDay, today);
  const pattern = back >= 1 && back <= 6 ? 'EEEE' : datePatterns.dayMonth;
  return formatLocalDate(localDateToNoon(sinceDay), pattern, locale);
}

/** "HH:mm–HH:mm" on the device's wall clock, Latin digits in every locale, start first in both directions. */
export function formatTimeRange(start: Date | string, end: Date | string, locale: Locale): string {
  return withSuiteLocale(locale, () =>
    isolateNumbers(`${formatLocalDate(start, 'HH:mm', locale)}–${formatLocalDate(end, 'HH:mm', locale)}`, locale),
  );
}

/** The day the previous or next button goes to; months are those of the locale's calendar. */
export function stepCalendarDay(view: CalendarView, day: LocalDate, delta: number, locale: Locale): LocalDate {
  switch (view) {
    case 'day':
      return addDays(day, delta);
    case 'week':
      return addDays(day, 7 * delta);
    case 'month':
      return stepCalendarMonth(day, delta === 1 ? 1 : -1, locale);
    default:
      throw new Error(`stepCalendarDay: unknown view ${String(view)}`);
  }
}
