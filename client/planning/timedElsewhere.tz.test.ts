// A timed task written in Tehran for 01:00-02:00 on 5 May, read on this device: the calendar, the
// briefing, the night review, the task list and the reminder place it by its instants, on one local
// day at one time. Runs once per zone of the test configuration; in New York that day is 4 May,
// 17:30-18:30.
import { describe, expect, it } from 'vitest';
import { calendarItemsForDay } from '../calendar/calendarItems';
import { formatTimeRange } from '../calendar/calendarTitles';
import { zoneLocalPosition } from '../i18n/locale';
import { planReminderSlots, type ReminderTask } from '../reminders/reminderEngine';
import { renderSlot } from '../reminders/reminderTexts';
import { addDays } from '../data/localDate';
import { applyTaskFilter, EMPTY_TASK_FILTER } from '../tasks/model/taskFilter';
import { toGridRow } from '../tasks/screens/useTaskGrid';
import { toLocalDate } from '../data/localDate';
import { boardTask } from '../test-support/taskFixtures';
import type { Workspace } from '../workspaces/workspaceStore';
import { briefingCalendarItems, buildBriefingFacts } from './briefingFacts';
import { taskDayInZone } from '../tasks/model/taskDates';
import { nightReviewSets } from './nightReview';

const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
const workspaces: Workspace[] = [
  { id: 'w1', name: 'Work', color: '#000000', seedKey: 'work', archivedAt: null, createdAt: '2025-01-01T00:00:00.000Z' },
];

// As the editor writes it in Tehran (UTC+03:30): the author's day and wall clock, and the instants.
const written = boardTask({
  id: 'call',
  title: 'Call Tehran',
  workspace_id: 'w1',
  planned_date: '2026-05-05',
  tz_id: 'Asia/Tehran',
  start_local_text: '2026-05-05 01:00',
  end_local_text: '2026-05-05 02:00',
  start_instant: '2026-05-04T21:30:00.000Z',
  end_instant: '2026-05-04T22:30:00.000Z',
});
const reminder: ReminderTask = {
  id: written.id,
  workspaceId: 'w1',
  title: written.title,
  projectId: null,
  status: written.status,
  deletedAt: null,
  startInstant: written.start_instant,
  endInstant: written.end_instant,
  reminderOffsetMin: '15',
  reminderAtInstant: null,
  snoozedUntil: null,
  snoozeKind: null,
  reminderAckedTrigger: null,
};

// Where each test zone's wall clock puts it.
const expected: Record<string, { day: string; before: string; after: string; time: string; reminder: string }> = {
  'America/New_York': { day: '2026-05-04', before: '2026-05-03', after: '2026-05-05', time: '17:30–18:30', reminder: '17:15' },
  'Asia/Tehran': { day: '2026-05-05', before: '2026-05-04', after: '2026-05-06', time: '01:00–02:00', reminder: '00:45' },
  UTC: { day: '2026-05-04', before: '2026-05-03', after: '2026-05-05', time: '21:30–22:30', reminder: '21:15' },
};

function whereShown(today: string) {
  const facts = buildBriefingFacts([written], workspaces, today, zone, 360);
  const sections = facts.groups[0]!.sections;
  const calendar = calendarItemsForDay([written], today, today).map((item) =>
    item.kind === 'timed'
      ? { kind: item.kind, time: formatTimeRange(item.startDate, item.endDate, 'en') }
      : { kind: item.kind, since: item.sinceDay },
  );
  return {
    calendar,
    briefingDueToday: sections.dueToday.map((item) => [item.taskId, item.sinceDay]),
    briefingCalendar: sections.calendar.map((item) => item.taskId),
    briefingDrawn: briefingCalendarItems([written], facts, new Set(), today).map((item) => item.id),
    plannedMinutes: facts.capacity.plannedMinutes,
    plan: facts.planTaskIds,
  };
}

// Which of the days around it each view lists the task on. A review also lists it, as slipped, on
// the days after, so it is asked only about the day before.
const views: { view: string; on: (day: string) => boolean; after?: false }[] = [
  { view: 'briefing, due today', on: (day) => whereShown(day).briefingDueToday.some(([, since]) => since === null) },
  { view: 'briefing, calendar column', on: (day) => whereShown(day).briefingDrawn.length > 0 },
  { view: 'calendar', on: (day) => calendarItemsForDay([written], day, '2000-01-01').some((item) => item.kind === 'timed') },
  {
    // Planned in that morning's briefing and committed: the evening's review lists it as open.
    view: 'night review of a committed day',
    on: (day) => nightReviewSets([{ ...written, plan_date: day }], workspaces, day, zone).openIds.includes('call'),
    after: false,
  },
  {
    view: 'night review without a commit',
    on: (day) => nightReviewSets([written], workspaces, day, zone).openIds.includes('call'),
    after: false,
  },
  {
    view: 'task list filter of that day',
    on: (day) => applyTaskFilter([written], { ...EMPTY_TASK_FILTER, whenFrom: day, whenTo: day }, zone).length === 1,
  },
  { view: 'task list day column', on: (day) => toLocalDate(toGridRow(written, new Map(), zone).when!) === day },
];

describe(`a timed task written in Tehran, read in ${zone}`, () => {
  const at = expected[zone];
  it.runIf(at !== undefined)('stands on one local day at one time in the calendar, the briefing and the reminder', () => {
    const { day, before, after, time } = at!;
    expect(taskDayInZone(written, zone)).toBe(day);
    expect(whereShown(day)).toEqual({
      calendar: [{ kind: 'timed', time }],
      briefingDueToday: [['call', null]],
      briefingCalendar: ['call'],
      briefingDrawn: ['timed:call'],
      plannedMinutes: 60,
      plan: ['call'],
    });
    expect(whereShown(before)).toEqual({
      calendar: [],
      briefingDueToday: [],
      briefingCalendar: [],
      briefingDrawn: [],
      plannedMinutes: 0,
      plan: [],
    });
    // Not done by the next day: it slipped from its own day, on both screens.
    expect(whereShown(after)).toEqual({
      calendar: [{ kind: 'slipped', since: day }],
      briefingDueToday: [['call', day]],
      briefingCalendar: [],
      briefingDrawn: [],
      plannedMinutes: 0,
      plan: ['call'],
    });

    // The reminder: on that day, at its time minus 15 minutes, on this device's clock.
    const now = Date.parse('2026-05-04T12:00:00.000Z');
    const planned = planReminderSlots([reminder], now, {
      timeZone: zone,
      digest: true,
      holdDuringEvents: true,
      quietHours: { w1: { start: '03:00', end: '03:01' } },
    });
    const [slot] = planned.slots;
    expect(zoneLocalPosition(new Date(slot!.fireAt).toISOString(), zone)?.day).toBe(day);
    const toast = renderSlot(slot!, {
      tasks: [reminder],
      locale: 'en',
      projectNames: new Map(),
      morningTime: '07:30',
      breakThroughDnd: false,
    });
    expect({ title: toast.title, body: toast.body }).toEqual({ title: 'Call Tehran', body: at!.reminder });
    // What the author wrote stays their wall clock.
    expect([written.start_local_text, written.end_local_text, written.tz_id]).toEqual([
      '2026-05-05 01:00',
      '2026-05-05 02:00',
      'Asia/Tehran',
    ]);
  });

  it.runIf(at !== undefined).each(views)('the $view puts it on the same day', ({ on, after }) => {
    const { day } = at!;
    const shownOn = [addDays(day, -1), day, ...(after === false ? [] : [addDays(day, 1)])].filter(on);
    expect(shownOn).toEqual([day]);
  });
});
