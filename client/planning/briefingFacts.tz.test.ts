// Runs once per zone of the test configuration: the facts take their zone as an
// argument, so every expectation must hold whatever the device's own zone is.
import { describe, expect, it } from 'vitest';
import type { Workspace } from '../workspaces/workspaceStore';
import { boardTask } from '../test-support/taskFixtures';
import type { BoardTask } from '../tasks/model/taskModel';
import { buildBriefingFacts, buildDeviceBullets, formatDuration, overlapMinutes, startOfLocalDay, visiblePlanIds } from './briefingFacts';

function workspace(id: string, archivedAt: string | null = null): Workspace {
  return { id, name: id, color: '#000000', seedKey: null, archivedAt, createdAt: '2025-01-01T00:00:00.000Z' };
}

const ws = [workspace('w1'), workspace('w2')];
const task = (id: string, overrides: Partial<BoardTask> = {}) => boardTask({ id, title: id, workspace_id: 'w1', ...overrides });

describe('local midnight in a zone', () => {
  const cases = [
    { day: '2026-03-08', zone: 'America/New_York', start: '2026-03-08T05:00:00.000Z', minutes: 1380 },
    { day: '2026-11-01', zone: 'America/New_York', start: '2026-11-01T04:00:00.000Z', minutes: 1500 },
    { day: '2026-03-21', zone: 'Asia/Tehran', start: '2026-03-20T20:30:00.000Z', minutes: 1440 },
    { day: '2026-05-04', zone: 'UTC', start: '2026-05-04T00:00:00.000Z', minutes: 1440 },
  ];
  it.each(cases)('$day in $zone starts at $start and lasts $minutes minutes', ({ day, zone, start, minutes }) => {
    const from = startOfLocalDay(day, zone);
    expect(new Date(from).toISOString()).toBe(start);
    const next = startOfLocalDay(new Date(Date.parse(`${day}T12:00:00Z`) + 86_400_000).toISOString().slice(0, 10), zone);
    expect((next - from) / 60_000).toBe(minutes);
  });
});

describe('scheduled minutes inside today', () => {
  // Today is 2026-05-04 in New York (UTC-4 in May).
  const zone = 'America/New_York';
  const dayStart = startOfLocalDay('2026-05-04', zone);
  const dayEnd = startOfLocalDay('2026-05-05', zone);
  const cases = [
    { name: '22:00 yesterday to 02:00 today', start: '2026-05-04T02:00:00Z', end: '2026-05-04T06:00:00Z', minutes: 120 },
    { name: '23:00 today to 01:00 tomorrow', start: '2026-05-05T03:00:00Z', end: '2026-05-05T05:00:00Z', minutes: 60 },
    { name: 'an end before the start', start: '2026-05-04T15:00:00Z', end: '2026-05-04T14:00:00Z', minutes: 0 },
    { name: 'no end', start: '2026-05-04T15:00:00Z', end: null, minutes: 0 },
    { name: 'an unreadable start', start: 'soon', end: '2026-05-04T14:00:00Z', minutes: 0 },
    { name: 'half a minute', start: '2026-05-04T15:00:00Z', end: '2026-05-04T15:00:30Z', minutes: 0.5 },
  ];
  it.each(cases)('$name counts $minutes', ({ start, end, minutes }) => {
    expect(overlapMinutes(task('a', { start_instant: start, end_instant: end }), dayStart, dayEnd)).toBe(minutes);
  });

  it.each([
    ['2026-03-08', 1380],
    ['2026-11-01', 1500],
  ])('a task over the whole of %s counts %i minutes', (day, minutes) => {
    const whole = task('a', { start_instant: '2026-01-01T00:00:00Z', end_instant: '2027-01-01T00:00:00Z' });
    expect(buildBriefingFacts([whole], ws, day, zone, 360).capacity.plannedMinutes).toBe(minutes);
  });

  it('is over the capacity only above it', () => {
    const span = (end: string) => [task('a', { start_instant: '2026-05-04T13:00:00Z', end_instant: end })];
    const over = (end: string) => buildBriefingFacts(span(end), ws, '2026-05-04', zone, 60).capacity.over;
    expect(over('2026-05-04T14:00:00Z')).toBe(false);
    expect(over('2026-05-04T14:00:30Z')).toBe(true);
    expect(over('2026-05-04T14:01:00Z')).toBe(true);
  });
});

describe('the five sections', () => {
  const today = '2026-05-04';
  const zone = 'Asia/Tehran';
  const tasks = [
    task('slipped', { planned_date: '2026-05-01' }),
    task('overdue', { deadline: '2026-05-02' }),
    task('due', { deadline: today }),
    task('planned', { planned_date: today, start_instant: '2026-05-04T06:30:00Z', end_instant: '2026-05-04T07:30:00Z' }),
    task('early', { start_instant: '2026-05-04T05:30:00Z', end_instant: '2026-05-04T06:00:00Z' }),
    task('blocked', { status: 'blocked' }),
    task('blocked due', { status: 'blocked', deadline: today }),
    task('back', { status: 'follow_up', resurface_date: '2026-05-03' }),
    task('later', { status: 'follow_up', resurface_date: '2026-05-09' }),
    // Parked in last night's review: its old day, deadline and time stay, but it is out of the way until the 9th.
    task('parked', {
      status: 'follow_up',
      resurface_date: '2026-05-09',
      planned_date: '2026-05-03',
      plan_date: '2026-05-03',
      deadline: '2026-05-02',
      start_instant: '2026-05-04T09:00:00Z',
      end_instant: '2026-05-04T09:30:00Z',
    }),
    task('done', { status: 'done', deadline: '2026-05-01', start_instant: '2026-05-04T08:00:00Z', end_instant: '2026-05-04T09:00:00Z' }),
    task('home', { workspace_id: 'w2', deadline: today }),
    task('nowhere', { workspace_id: null, deadline: today, start_instant: '2026-05-04T08:00:00Z', end_instant: '2026-05-04T09:00:00Z' }),
    task('archived', { workspace_id: 'old', deadline: today, start_instant: '2026-05-04T08:00:00Z', end_instant: '2026-05-04T09:00:00Z' }),
  ];
  const facts = buildBriefingFacts(tasks, [...ws, workspace('old', '2026-01-01T00:00:00Z')], today, zone, 360);
  const ids = (section: keyof (typeof facts.groups)[number]['sections'], group = 0) =>
    facts.groups[group]?.sections[section].map((item) => item.taskId);

  it('sorts each active workspace’s tasks into its sections', () => {
    expect(facts.groups.map((group) => group.workspaceId)).toEqual(['w1', 'w2']);
    expect(ids('overdue')).toEqual(['overdue']);
    expect(ids('dueToday')).toEqual(['slipped', 'due', 'planned', 'early', 'blocked due']);
    expect(ids('calendar')).toEqual(['early', 'planned']);
    expect(ids('blocked')).toEqual(['blocked', 'blocked due']);
    expect(ids('followUps')).toEqual(['back']);
    expect(ids('dueToday', 1)).toEqual(['home']);
    expect(facts.groups[0]?.sections.dueToday[0]?.sinceDay).toBe('2026-05-01');
  });

  it('counts done tasks’ minutes, but not those of tasks outside the active workspaces', () => {
    expect(facts.capacity).toEqual({ plannedMinutes: 60 + 30 + 60 + 30, capacityMinutes: 360, untimed: 4, over: false });
  });

  it('plans in section order, each task once, blocked ones only when due', () => {
    expect(facts.planTaskIds).toEqual(['overdue', 'slipped', 'due', 'planned', 'early', 'blocked due', 'back', 'home']);
    expect(visiblePlanIds(facts, new Set(['w1']))).toEqual(['home']);
    expect(visiblePlanIds(facts, new Set(['w1', 'w2']))).toEqual([]);
  });
});

describe('the summary put together on the device', () => {
  it('takes at most six bullets, slipped ones first, one per task', () => {
    const overdue = Array.from({ length: 10 }, (_, i) => task(`o${i}`, { deadline: '2026-05-01' }));
    const both = task('both', { deadline: '2026-05-01', planned_date: '2026-05-02' });
    const facts = buildBriefingFacts([...overdue, both], ws, '2026-05-04', 'UTC', 360);
    expect(buildDeviceBullets(facts)).toEqual([
      { taskId: 'both', kind: 'slipped' },
      ...['o0', 'o1', 'o2', 'o3', 'o4'].map((taskId) => ({ taskId, kind: 'overdue' })),
    ]);
  });
});

it.each([
  [0, '0m'],
  [-5, '0m'],
  [59.6, '1h'],
  [60, '1h'],
  [95, '1h 35m'],
  [960, '16h'],
])('%d minutes read %s', (minutes, text) => {
  const english = { 'briefing.duration': '{h}h {m}m', 'briefing.durationHours': '{h}h', 'briefing.durationMinutes': '{m}m' };
  const format = (key: keyof typeof english, values: Record<string, number>) =>
    english[key].replace(/\{(\w)\}/g, (_, name: string) => String(values[name]));
  expect(formatDuration(minutes, format)).toBe(text);
});

describe("today's calendar section over a day and its edges", () => {
  // Every half hour from a day before to a day after, on a daylight-saving day and on ordinary ones:
  // a task stands in the section exactly when its start's local day in the zone is today.
  const cases = [
    { today: '2026-03-08', zone: 'America/New_York' },
    { today: '2026-11-01', zone: 'America/New_York' },
    { today: '2026-03-21', zone: 'Asia/Tehran' },
    { today: '2026-05-04', zone: 'UTC' },
    { today: '2026-05-04', zone: 'Not/AZone' },
  ];
  it.each(cases)('$today in $zone', ({ today, zone }) => {
    const from = Date.parse(`${today}T00:00:00.000Z`) - 86_400_000;
    const starts = Array.from({ length: 144 }, (_, i) => new Date(from + i * 1_800_000).toISOString());
    const tasks = starts.map((start, i) =>
      task(`t${i}`, {
        status: 'todo',
        start_instant: start,
        end_instant: new Date(Date.parse(start) + 1_800_000).toISOString(),
        planned_date: '2099-01-01',
      }),
    );
    const dayOf = (start: string) => {
      const parts = new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' });
      try {
        return parts.format(new Date(start));
      } catch {
        return null;
      }
    };
    let zoneKnown = true;
    try {
      new Intl.DateTimeFormat('en-CA', { timeZone: zone });
    } catch {
      zoneKnown = false;
    }
    const expected = zoneKnown ? tasks.filter((_, i) => dayOf(starts[i]!) === today).map((t) => t.id) : [];
    const facts = buildBriefingFacts(tasks, ws, today, zone, 360);
    expect(facts.groups[0]?.sections.calendar.map((item) => item.taskId)).toEqual(expected);
    if (zoneKnown) expect(expected.length).toBeGreaterThan(40);
  });
});
