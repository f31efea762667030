// The head's subtitle and the desktop calendar's position, which its buttons move.
import { useState } from 'react';
import type { CalendarView } from '../calendar/calendarItems';
import { formatDayTitle, formatMonthTitle, formatWeekTitle, stepCalendarDay } from '../calendar/calendarTitles';
import { localDateToNoon, type LocalDate } from '../data/localDate';
import { datePatterns, formatLocalDate, type Locale } from '../i18n/locale';
import { pluralKey, type Translator } from '../i18n/textLookup';
import { weekRangeOf } from '../tasks/model/taskDates';
import type { TasksView } from './navigation';

export interface CalendarPosition {
  readonly view: CalendarView;
  readonly day: LocalDate;
}

export interface CalendarControls {
  readonly calendar: CalendarPosition;
  /** Opening the calendar puts it back on the week of today. */
  reset(): void;
  step(delta: number): void;
  toToday(): void;
  setView(view: CalendarView): void;
}

export function useCalendarPosition(today: LocalDate, locale: Locale): CalendarControls {
  const [position, setPosition] = useState<CalendarPosition | null>(null);
  const calendar = position ?? { view: 'week' as const, day: today };
  return {
    calendar,
    reset: () => setPosition({ view: 'week', day: today }),
    step: (delta) => setPosition({ view: calendar.view, day: stepCalendarDay(calendar.view, calendar.day, delta, locale) }),
    toToday: () => setPosition({ view: calendar.view, day: today }),
    setView: (view) => setPosition({ view, day: calendar.day }),
  };
}

export interface SubtitleInput {
  readonly isPhone: boolean;
  readonly projectsShown: boolean;
  readonly notesShown: boolean;
  readonly todayShown: boolean;
  readonly todayActive: boolean;
  readonly calendarShown: boolean;
  readonly calendar: CalendarPosition;
  readonly today: LocalDate;
  readonly tasksView: TasksView;
  readonly boardCardCount: number | null;
}

/** The desktop head's second line: the day, the calendar's span, or what the tasks view holds. */
export function shellSubtitle(input: SubtitleInput, translator: Translator, locale: Locale): string | null {
  const { t, tFormat, formatCount } = translator;
  const { calendar, boardCardCount } = input;
  if (input.isPhone || input.projectsShown || input.notesShown) return null;
  if (input.todayActive) return formatLocalDate(localDateToNoon(input.today), datePatterns.dayTitle, locale);
  if (input.calendarShown && calendar.view === 'day') return formatDayTitle(calendar.day, locale);
  if (input.calendarShown && calendar.view === 'month') return formatMonthTitle(calendar.day, locale);
  if (input.calendarShown) {
    const week = weekRangeOf(locale, calendar.day);
    return tFormat('calendar.weekOf', { range: formatWeekTitle(week.whenFrom, week.whenTo, locale) });
  }
  if (input.todayShown) return null;
  if (input.tasksView === 'backlog') return t('backlog.subtitle');
  if (input.tasksView === 'board' && boardCardCount !== null) {
    return tFormat(pluralKey('board.subtitle', boardCardCount), { N: formatCount(boardCardCount) });
  }
  return null;
}
