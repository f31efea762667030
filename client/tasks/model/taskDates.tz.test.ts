// Runs once per zone of the test configuration: every expectation is built
// from local wall-clock times, so it must hold in each of them.
import { describe, expect, it } from 'vitest';
import { arrangeLanes } from './boardLanes';
import {
  addReviewInterval,
  effectiveStatus,
  isDoneWithinWeek,
  isFollowUpDue,
  isOverdue,
  plannedOrStartDay,
  quickDateRange,
  taskWhenDay,
  weekRangeOf,
} from './taskDates';
import type { ReviewInterval, TaskStatus } from './taskModel';
import type { Locale } from '../../i18n/locale';
import { boardTask } from '../../test-support/taskFixtures';

function localIso(year: number, month: number, day: number, hour = 12, minute = 0): string {
  return new Date(year, month - 1, day, hour, minute).toISOString();
}

it('runs in the zone the configuration asked for', () => {
  expect(process.env.TZ).toBeTruthy();
  expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(process.env.TZ);
  const januaryOffset: Record<string, number> = { 'America/New_York': 300, 'Asia/Tehran': -210, UTC: 0 };
  expect(new Date(2025, 0, 15).getTimezoneOffset()).toBe(januaryOffset[process.env.TZ ?? ''] ?? Number.NaN);
});

describe('quick day choices follow the locale week', () => {
  // 2025-03-10 is a Monday.
  const week = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
  const cases: [Locale, string, string, string][] = [
    ['en', 'Mon', '2025-03-15', '2025-03-17'],
    ['en', 'Tue', '2025-03-15', '2025-03-17'],
    ['en', 'Fri', '2025-03-15', '2025-03-17'],
    ['en', 'Sat', '2025-03-15', '2025-03-17'],
    ['en', 'Sun', '2025-03-16', '2025-03-17'],
    ['fa', 'Mon', '2025-03-14', '2025-03-15'],
    ['fa', 'Thu', '2025-03-14', '2025-03-15'],
    ['fa', 'Fri', '2025-03-14', '2025-03-15'],
    ['fa', 'Sat', '2025-03-21', '2025-03-22'],
    ['fa', 'Sun', '2025-03-21', '2025-03-22'],
  ];
  it.each(cases)('%s on %s: weekend %s, next week %s', (locale, weekday, thisWeekend, nextWeek) => {
    const day = 10 + week.indexOf(weekday);
    for (const hour of [0, 9, 23]) {
      expect(quickDateRange(locale, new Date(2025, 2, day, hour, 30))).toEqual({ thisWeekend, nextWeek });
    }
  });

  it('counts calendar days over a daylight-saving change', () => {
    // Sunday 8 March 2026: clocks go forward in New York.
    expect(quickDateRange('en', new Date(2026, 2, 8, 23, 30))).toEqual({ thisWeekend: '2026-03-08', nextWeek: '2026-03-09' });
    expect(quickDateRange('en', new Date(2026, 2, 2, 8))).toEqual({ thisWeekend: '2026-03-07', nextWeek: '2026-03-09' });
    // Friday 30 October 2026 before the change back on 1 November.
    expect(quickDateRange('fa', new Date(2026, 9, 30, 22))).toEqual({ thisWeekend: '2026-10-30', nextWeek: '2026-10-31' });
    expect(quickDateRange('fa', new Date(2026, 9, 31, 1))).toEqual({ thisWeekend: '2026-11-06', nextWeek: '2026-11-07' });
  });

  it('refuses another language', () => {
    expect(() => quickDateRange('de' as Locale, new Date())).toThrow('quickDateRange: unsupported language de');
  });
});

describe('review intervals', () => {
  const cases: [string, ReviewInterval, string][] = [
    ['2024-01-31', '1m', '2024-02-29'],
    ['2024-01-31', '3m', '2024-04-30'],
    ['2025-01-31', '1m', '2025-02-28'],
    ['2024-11-30', '3m', '2025-02-28'],
    ['2024-12-15', '1m', '2025-01-15'],
    ['2024-01-31', '1w', '2024-02-07'],
    ['2024-02-22', '2w', '2024-03-07'],
    ['2026-03-04', '1w', '2026-03-11'],
    ['2026-10-25', '2w', '2026-11-08'],
  ];
  it.each(cases)('%s plus %s is %s', (date, interval, expected) => {
    expect(addReviewInterval(date, interval)).toBe(expected);
  });

  it('refuses an unknown interval', () => {
    expect(() => addReviewInterval('2024-01-01', '2m' as ReviewInterval)).toThrow('addReviewInterval: unsupported interval 2m');
  });
});

describe('done within a week counts local calendar days', () => {
  const today = '2025-03-10';
  const cases: [string, string | null, boolean][] = [
    ['seven days ago, just after midnight', localIso(2025, 3, 3, 0, 1), true],
    ['seven days ago, late evening', localIso(2025, 3, 3, 23, 59), true],
    ['eight days ago, late evening', localIso(2025, 3, 2, 23, 59), false],
    ['today', localIso(2025, 3, 10, 8), true],
    ['no completion time', null, false],
    ['a completion time that does not parse', 'yesterday', false],
  ];
  it.each(cases)('%s', (_, completedAt, expected) => {
    expect(isDoneWithinWeek({ status: 'done', completed_at: completedAt }, today)).toBe(expected);
  });

  it('over the spring change: a week back from 10 March 2026 still reaches 3 March', () => {
    expect(isDoneWithinWeek({ status: 'done', completed_at: localIso(2026, 3, 3, 0, 30) }, '2026-03-10')).toBe(true);
    expect(isDoneWithinWeek({ status: 'done', completed_at: localIso(2026, 3, 2, 23, 30) }, '2026-03-10')).toBe(false);
  });

  it('from a midnight that the clock skips, the week starts at the first instant of the day', () => {
    // Tehran moved its clocks from 00:00 to 01:00 on 22 March 2021; elsewhere the day starts at 00:00.
    const dayStart = new Date(2021, 2, 22).getTime();
    expect(isDoneWithinWeek({ status: 'done', completed_at: new Date(dayStart).toISOString() }, '2021-03-29')).toBe(true);
    expect(isDoneWithinWeek({ status: 'done', completed_at: new Date(dayStart - 60_000).toISOString() }, '2021-03-29')).toBe(false);
  });

  it('only for done tasks', () => {
    expect(isDoneWithinWeek({ status: 'todo', completed_at: localIso(2025, 3, 10) }, today)).toBe(false);
  });

  it('decides which done cards stay on the board', () => {
    const tasks = [
      boardTask({ id: 'seven', status: 'done', completed_at: localIso(2025, 3, 3, 0, 5) }),
      boardTask({ id: 'eight', status: 'done', completed_at: localIso(2025, 3, 2, 23, 55) }),
      boardTask({ id: 'never', status: 'done' }),
    ];
    expect(arrangeLanes(tasks, today).done.map((task) => task.id)).toEqual(['seven']);
  });
});

describe('overdue and follow-ups', () => {
  const overdue: [TaskStatus, string | null, boolean][] = [
    ['todo', '2025-03-09', true],
    ['backlog', '2025-03-09', true],
    ['todo', '2025-03-10', false],
    ['done', '2025-03-01', false],
    ['todo', null, false],
  ];
  it.each(overdue)('a %s task due %s is overdue: %s', (status, deadline, expected) => {
    expect(isOverdue({ status, deadline }, '2025-03-10')).toBe(expected);
  });

  const followUps: [TaskStatus, string | null, boolean, TaskStatus][] = [
    ['follow_up', '2025-03-10', true, 'todo'],
    ['follow_up', '2025-03-01', true, 'todo'],
    ['follow_up', '2025-03-11', false, 'follow_up'],
    ['follow_up', null, false, 'follow_up'],
    ['blocked', '2025-03-01', false, 'blocked'],
  ];
  it.each(followUps)('a %s task back on %s is due: %s, shows as %s', (status, resurface, due, shown) => {
    const task = { status, resurface_date: resurface };
    expect(isFollowUpDue(task, '2025-03-10')).toBe(due);
    expect(effectiveStatus(task, '2025-03-10')).toBe(shown);
  });
});

describe("a task's day", () => {
  it("takes the start's own wall-clock day over the device's day of the instant", () => {
    // The instant is 3 May in all the test zones; the stored local text says 1 May.
    const task = { planned_date: null, start_instant: '2025-05-03T12:00:00Z', start_local_text: '2025-05-01 23:30' };
    expect(taskWhenDay(task)).toBe('2025-05-01');
    expect(plannedOrStartDay({ plannedDate: null, startInstant: task.start_instant })).toBe('2025-05-03');
  });

  const cases: [string, { planned_date: string | null; start_instant: string | null; start_local_text: string | null }, string | null][] = [
    [
      'the planned day first',
      { planned_date: '2025-06-01', start_instant: localIso(2025, 5, 3), start_local_text: '2025-05-03 12:00' },
      '2025-06-01',
    ],
    [
      'the local day of the start without local text',
      { planned_date: null, start_instant: localIso(2025, 5, 3, 0, 10), start_local_text: null },
      '2025-05-03',
    ],
    [
      'the local day of a late start',
      { planned_date: null, start_instant: localIso(2025, 5, 3, 23, 50), start_local_text: null },
      '2025-05-03',
    ],
    ['nothing without a day or start', { planned_date: null, start_instant: null, start_local_text: null }, null],
    ['nothing for a start that does not parse', { planned_date: null, start_instant: 'soon', start_local_text: null }, null],
    ['an empty planned day as none', { planned_date: '', start_instant: null, start_local_text: '2025-05-01 09:00' }, '2025-05-01'],
  ];
  it.each(cases)('%s', (_, task, expected) => {
    expect(taskWhenDay(task)).toBe(expected);
  });
});

describe('the week of a day', () => {
  const cases: [Locale, string, string, string][] = [
    ['en', '2025-03-10', '2025-03-10', '2025-03-16'],
    ['en', '2025-03-16', '2025-03-10', '2025-03-16'],
    ['en', '2026-03-08', '2026-03-02', '2026-03-08'],
    ['en', '2026-11-01', '2026-10-26', '2026-11-01'],
    ['fa', '2025-03-15', '2025-03-15', '2025-03-21'],
    ['fa', '2025-03-14', '2025-03-08', '2025-03-14'],
    ['fa', '2026-03-08', '2026-03-07', '2026-03-13'],
    ['fa', '2025-03-21', '2025-03-15', '2025-03-21'],
  ];
  it.each(cases)('%s %s runs %s to %s', (locale, day, whenFrom, whenTo) => {
    expect(weekRangeOf(locale, day)).toEqual({ whenFrom, whenTo });
  });
});
