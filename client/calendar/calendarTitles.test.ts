import { describe, expect, it } from 'vitest';
import { addDays, type LocalDate } from '../data/localDate';
import type { Locale } from '../i18n/locale';
import { weekRangeOf } from '../tasks/model/taskDates';
import { monthGrid, weekDays } from './calendarLayout';
import { formatDayTitle, formatMonthTitle, formatSinceDay, formatTimeRange, formatWeekTitle, stepCalendarDay } from './calendarTitles';

describe('titles', () => {
  it.each<[Locale, LocalDate, LocalDate, string]>([
    ['en', '2026-05-04', '2026-05-10', 'May 4–10'],
    ['en', '2026-04-27', '2026-05-03', 'Apr 27 – May 3'],
    ['fa', '2026-05-02', '2026-05-08', '12–18 اردیبهشت'],
    ['fa', '2026-05-16', '2026-05-22', '26 اردیبهشت – 1 خرداد'],
  ])('the %s week %s to %s reads %s', (locale, from, to, title) => {
    expect(formatWeekTitle(from, to, locale)).toBe(title);
  });

  it('names days and months in the locale’s calendar with Latin digits', () => {
    expect(formatDayTitle('2026-05-04', 'en')).toBe('Monday, May 4');
    expect(formatDayTitle('2026-05-04', 'fa')).toBe('دوشنبه 14 اردیبهشت');
    expect(formatMonthTitle('2026-05-04', 'en')).toBe('May 2026');
    expect(formatMonthTitle('2026-05-04', 'fa')).toBe('اردیبهشت 1405');
    // Persian wraps the range in a left-to-right isolate, so a prefix or suffix cannot flip it.
    expect(formatTimeRange(new Date(2026, 4, 4, 9, 5), new Date(2026, 4, 4, 14, 30), 'fa')).toBe('\u206609:05–14:30\u2069');
    expect(formatTimeRange(new Date(2026, 4, 4, 9, 5), new Date(2026, 4, 4, 14, 30), 'en')).toBe('09:05–14:30');
  });

  it.each<[LocalDate, string]>([
    ['2026-05-03', 'Sunday'],
    ['2026-04-28', 'Tuesday'],
    ['2026-04-27', 'Apr 27'],
    ['2026-05-04', 'May 4'],
  ])('a task slipped since %s reads %s', (since, text) => {
    expect(formatSinceDay(since, '2026-05-04', 'en')).toBe(text);
  });
});

describe('stepping the calendar', () => {
  it.each<[Parameters<typeof stepCalendarDay>[0], LocalDate, number, Locale, LocalDate]>([
    ['day', '2026-03-08', 1, 'en', '2026-03-09'],
    ['week', '2026-03-01', -1, 'en', '2026-02-22'],
    ['month', '2026-01-31', 1, 'en', '2026-02-01'],
    ['month', '2026-03-01', -1, 'en', '2026-02-01'],
    ['month', '2026-03-15', -1, 'en', '2026-02-01'],
    // 15 Farvardin 1405 to 1 Ordibehesht; from 1 Farvardin back to 1 Esfand 1404.
    ['month', '2026-04-04', 1, 'fa', '2026-04-21'],
    ['month', '2026-03-21', -1, 'fa', '2026-02-20'],
  ])('%s view from %s by %i in %s goes to %s', (view, day, delta, locale, to) => {
    expect(stepCalendarDay(view, day, delta, locale)).toBe(to);
  });

  it('starts the week on Monday in English and on Saturday in Persian', () => {
    expect(weekDays('2026-05-06', 'en')[0]).toBe('2026-05-04');
    expect(weekDays('2026-05-06', 'fa')[0]).toBe('2026-05-02');
    expect(weekRangeOf('fa', '2026-05-02').whenFrom).toBe('2026-05-02');
  });
});

// An independent reading of the Persian calendar: every day from 2021 to 2032 as Intl names it.
function persianMonths(): Map<string, LocalDate[]> {
  const read = new Intl.DateTimeFormat('en-u-ca-persian-nu-latn', { timeZone: 'UTC', year: 'numeric', month: 'numeric', day: 'numeric' });
  const months = new Map<string, LocalDate[]>();
  for (let t = Date.UTC(2021, 0, 1, 12); t < Date.UTC(2033, 0, 1); t += 86_400_000) {
    const parts = read.formatToParts(new Date(t));
    const field = (type: string) => Number(parts.find((part) => part.type === type)?.value);
    const key = `${field('year')}-${field('month')}`;
    const day = new Date(t).toISOString().slice(0, 10);
    months.set(key, [...(months.get(key) ?? []), day]);
  }
  return months;
}

describe('the Persian month view', () => {
  const months = persianMonths();
  const cases = Array.from({ length: 11 * 12 }, (_, i) => [1400 + Math.floor(i / 12), (i % 12) + 1] as const);

  it.each(cases)('%i/%i shows whole Saturday weeks of exactly that month and steps to its neighbours', (year, month) => {
    const days = months.get(`${year}-${month}`) ?? [];
    expect(days.length).toBeGreaterThanOrEqual(29);
    const first = days[0] as LocalDate;
    const last = days[days.length - 1] as LocalDate;
    const middle = days[14] as LocalDate;
    const grid = monthGrid(middle, 'fa');
    const cells = grid.flat();
    expect(cells.filter((cell) => cell.inMonth).map((cell) => cell.day)).toEqual(days);
    expect(cells.filter((cell) => cell.inMonth).map((cell) => cell.dayNumber)).toEqual(days.map((_, i) => i + 1));
    expect(grid.every((week) => week.length === 7 && weekRangeOf('fa', week[0]?.day ?? '').whenFrom === week[0]?.day)).toBe(true);
    expect(cells[0]?.day).toBe(weekRangeOf('fa', first).whenFrom);
    expect(cells[cells.length - 1]?.day).toBe(weekRangeOf('fa', last).whenTo);
    expect(stepCalendarDay('month', middle, 1, 'fa')).toBe(addDays(last, 1));
    const previous = months.get(month === 1 ? `${year - 1}-12` : `${year}-${month - 1}`) ?? [];
    expect(stepCalendarDay('month', middle, -1, 'fa')).toBe(previous[0]);
  });
});
