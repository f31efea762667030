// The reminder plan as tables: triggers, quiet hours, holds, digests and the window edges. Runs in
// each test zone; the plan's own zone is given explicitly.
import { describe, expect, it } from 'vitest';
import {
  DEFAULT_QUIET_HOURS,
  entryKey,
  isInQuietHours,
  planReminderSlots,
  reminderTrigger,
  validateQuietHours,
  type ReminderPlan,
  type ReminderTask,
} from './reminderEngine';
import { reminderTask } from '../test-support/reminderTasks';

// Tasks sit in the workspace whose quiet hours the plans below give.
const task = (id: string, fields: Partial<ReminderTask> = {}) => reminderTask(id, { workspaceId: 'home', ...fields });

const utc = (text: string) => Date.parse(text);
const NOW = utc('2025-03-10T08:00:00.000Z');
// Quiet hours away from the test times unless a case sets its own.
const plan = (fields: Partial<ReminderPlan> = {}): ReminderPlan => ({
  timeZone: 'UTC',
  digest: true,
  holdDuringEvents: true,
  quietHours: { home: { start: '23:00', end: '05:00' } },
  ...fields,
});

describe('the trigger of a task', () => {
  it.each([
    [
      'the absolute time wins over the offset',
      { reminderAtInstant: '2025-03-10T09:00:00Z', startInstant: '2025-03-10T10:00:00Z', reminderOffsetMin: '15' },
      '2025-03-10T09:00:00.000Z',
    ],
    ['start minus the offset', { startInstant: '2025-03-10T10:00:00Z', reminderOffsetMin: '15' }, '2025-03-10T09:45:00.000Z'],
    ['an offset of "0" reminds at the start', { startInstant: '2025-03-10T10:00:00Z', reminderOffsetMin: '0' }, '2025-03-10T10:00:00.000Z'],
    ['an offset that is not a number gives none', { startInstant: '2025-03-10T10:00:00Z', reminderOffsetMin: 'abc' }, null],
    ['an empty offset gives none, not the start', { startInstant: '2025-03-10T10:00:00Z', reminderOffsetMin: '' }, null],
    ['an unreadable start gives none', { startInstant: 'soon', reminderOffsetMin: '5' }, null],
    ['a done task gives none', { status: 'done', reminderAtInstant: '2025-03-10T09:00:00Z' }, null],
    ['a deleted task gives none', { deletedAt: '2025-03-09T00:00:00Z', reminderAtInstant: '2025-03-10T09:00:00Z' }, null],
    [
      'a blocked task with an ordinary reminder still reminds',
      { status: 'blocked', reminderAtInstant: '2025-03-10T09:00:00Z' },
      '2025-03-10T09:00:00.000Z',
    ],
    [
      'a timed snooze replaces the reminder',
      { reminderAtInstant: '2025-03-10T09:00:00Z', snoozedUntil: '2025-03-11T07:30:00Z', snoozeKind: 'time' },
      '2025-03-11T07:30:00.000Z',
    ],
    [
      'the acknowledged key gives none',
      { reminderAtInstant: '2025-03-10T09:00:00Z', reminderAckedTrigger: '2025-03-10T09:00:00.000Z' },
      null,
    ],
    [
      'another acknowledged key still reminds',
      { reminderAtInstant: '2025-03-10T09:30:00Z', reminderAckedTrigger: '2025-03-10T09:00:00.000Z' },
      '2025-03-10T09:30:00.000Z',
    ],
  ] as const)('%s', (_name, fields, key) => {
    expect(reminderTrigger(task('t', fields), NOW)?.key ?? null).toBe(key);
  });

  it('a snooze until unblocked waits while blocked, then fires at the next minute under the snooze key', () => {
    const snoozed = { snoozedUntil: '2025-03-09T12:00:00.000Z', snoozeKind: 'unblocked' };
    expect(reminderTrigger(task('t', { ...snoozed, status: 'blocked' }), NOW)).toBeNull();
    expect(reminderTrigger(task('t', { ...snoozed, status: 'todo' }), NOW + 20_000)).toEqual({
      key: '2025-03-09T12:00:00.000Z',
      fireAt: utc('2025-03-10T08:01:00Z'),
    });
  });
});

describe('quiet hours', () => {
  it.each([
    [{ start: '09:00', end: '17:00' }, '12:00', true],
    [{ start: '09:00', end: '17:00' }, '17:00', false],
    [DEFAULT_QUIET_HOURS, '06:59', true],
    [DEFAULT_QUIET_HOURS, '07:00', false],
    [DEFAULT_QUIET_HOURS, '22:00', true],
    [DEFAULT_QUIET_HOURS, '21:59', false],
  ])('%j covers %s: %s', (hours, time, covered) => {
    const [h, m] = time.split(':').map(Number);
    expect(isInQuietHours((h ?? 0) * 60 + (m ?? 0), hours)).toBe(covered);
  });

  it.each([
    ['07:00', '22:00', null],
    ['7:00', '22:00', 'not_time'],
    ['24:00', '06:00', 'not_time'],
    ['22:00', '22:00', 'end_equals_start'],
  ])('%s-%s validates as %s', (start, end, error) => {
    expect(validateQuietHours(start, end)?.error ?? null).toBe(error);
  });
});

describe('planning the slots', () => {
  it('a reminder in quiet hours is never notified and is held for seven days, latest first', () => {
    const tasks = [
      task('late', { reminderAtInstant: '2025-03-09T23:30:00Z' }),
      task('week', { reminderAtInstant: '2025-03-03T23:30:00Z' }),
      task('older', { reminderAtInstant: '2025-03-03T23:29:59.999Z' }),
      task('future', { reminderAtInstant: '2025-03-10T23:30:00Z' }),
    ];
    const now = utc('2025-03-10T23:30:00Z');
    const planned = planReminderSlots(tasks, now, plan());
    expect(planned.slots).toEqual([]);
    expect(planned.held.map((held) => held.taskId)).toEqual(['future', 'late', 'week']);
    expect(planned.liveKeys).toHaveLength(4);
  });

  it('a task without workspace or in one absent from the plan uses 22:00-07:00, not the home one', () => {
    const at = { reminderAtInstant: '2025-03-10T22:30:00Z' };
    const planned = planReminderSlots(
      [task('home', at), task('none', { ...at, workspaceId: null }), task('archived', { ...at, workspaceId: 'old' })],
      utc('2025-03-10T20:00:00Z'),
      plan(),
    );
    expect(planned.slots.flatMap((slot) => slot.entries.map((entry) => entry.taskId))).toEqual(['home']);
  });

  it('quiet hours are read on the wall clock of the plan zone, half-hour zones too', () => {
    // 19:00 UTC is 22:30 in Tehran: inside the default quiet hours there, not in UTC.
    const tasks = [task('t', { workspaceId: null, reminderAtInstant: '2025-03-10T19:00:00Z' })];
    const now = utc('2025-03-10T18:00:00Z');
    expect(planReminderSlots(tasks, now, plan({ timeZone: 'Asia/Tehran' })).slots).toHaveLength(0);
    expect(planReminderSlots(tasks, now, plan({ timeZone: 'UTC' })).slots).toHaveLength(1);
  });

  it('quiet hours follow the daylight-saving change of the zone', () => {
    // New York: 06:30 local is 11:30 UTC before the change of 9 March 2025 and 10:30 UTC after it.
    const plan_ = plan({ timeZone: 'America/New_York', quietHours: {} });
    const before = planReminderSlots([task('t', { reminderAtInstant: '2025-03-08T11:30:00Z' })], utc('2025-03-08T11:00:00Z'), plan_);
    const after = planReminderSlots([task('t', { reminderAtInstant: '2025-03-10T11:30:00Z' })], utc('2025-03-10T11:00:00Z'), plan_);
    expect(before.slots).toHaveLength(0);
    expect(after.slots).toHaveLength(1);
  });

  it('a reminder inside two chained events waits for the last end, with a record for each, never held by its own', () => {
    const tasks = [
      task('r', { reminderAtInstant: '2025-03-10T10:00:00Z', startInstant: '2025-03-10T10:00:00Z', endInstant: '2025-03-10T13:00:00Z' }),
      task('a', { startInstant: '2025-03-10T09:30:00Z', endInstant: '2025-03-10T11:00:00Z' }),
      task('b', { startInstant: '2025-03-10T10:45:00Z', endInstant: '2025-03-10T12:00:00Z' }),
    ];
    const [slot] = planReminderSlots(tasks, NOW, plan()).slots;
    expect(slot?.fireAt).toBe(utc('2025-03-10T12:00:00Z'));
    expect(slot?.heldBy).toEqual([
      { taskId: 'r', busyTaskId: 'a', until: utc('2025-03-10T11:00:00Z') },
      { taskId: 'r', busyTaskId: 'b', until: utc('2025-03-10T12:00:00Z') },
    ]);
    expect(planReminderSlots(tasks, NOW, plan({ holdDuringEvents: false })).slots[0]?.fireAt).toBe(utc('2025-03-10T10:00:00Z'));
  });

  it.each([
    [
      'digest on',
      true,
      ['09:00:30', '09:10:00', '09:15:40'],
      [
        ['09:00', 2],
        ['09:15', 1],
      ],
    ],
    [
      'digest off',
      false,
      ['09:00:10', '09:00:50', '09:01:00'],
      [
        ['09:00', 2],
        ['09:01', 1],
      ],
    ],
  ] as const)('%s groups reminders into slots by their first minute', (_name, digest, times, expected) => {
    const tasks = times.map((time, i) => task(`t${i}`, { reminderAtInstant: `2025-03-10T${time}Z` }));
    const slots = planReminderSlots(tasks, NOW, plan({ digest })).slots;
    expect(slots.map((slot) => [new Date(slot.fireAt).toISOString().slice(11, 16), slot.entries.length])).toEqual(expected);
    expect(slots[0]?.id).toBe(utc('2025-03-10T09:00:00Z') / 60000);
  });

  it('plans the earliest 50 slots; the others stay live', () => {
    const tasks = Array.from({ length: 60 }, (_, i) =>
      task(`t${i}`, { reminderAtInstant: new Date(NOW + (59 - i) * 20 * 60000 + 60000).toISOString() }),
    );
    const planned = planReminderSlots(tasks, NOW, plan({ quietHours: { home: { start: '03:00', end: '03:01' } } }));
    expect(planned.slots).toHaveLength(50);
    expect(planned.liveKeys).toHaveLength(60);
    expect(planned.slots[0]?.entries[0]?.taskId).toBe('t59');
  });

  it.each([
    ['exactly 10 minutes past', -10 * 60000, 1],
    ['one millisecond further back', -10 * 60000 - 1, 0],
    ['exactly 7 days ahead', 7 * 86400000, 1],
    ['one millisecond further ahead', 7 * 86400000 + 1, 0],
  ])('a reminder %s is planned: %i', (_name, delta, count) => {
    const planned = planReminderSlots(
      [task('t', { reminderAtInstant: new Date(NOW + delta).toISOString() })],
      NOW,
      plan({ quietHours: { home: { start: '03:00', end: '03:01' } } }),
    );
    expect(planned.slots).toHaveLength(count);
    expect(planned.liveKeys).toEqual([entryKey({ taskId: 't', key: new Date(NOW + delta).toISOString() })]);
  });
});

describe('planning around what the platform has shown', () => {
  const at = (time: string) => ({ reminderAtInstant: `2025-03-10T${time}Z` });
  const minute = (time: string) => utc(`2025-03-10T${time}Z`) / 60000;
  const key = (id: string, time: string) => entryKey({ taskId: id, key: `2025-03-10T${time}.000Z` });
  const slotsOf = (planned: ReturnType<typeof planReminderSlots>) =>
    planned.slots.map((slot) => ({
      id: slot.id,
      at: new Date(slot.fireAt).toISOString().slice(11, 16),
      tasks: slot.entries.map((entry) => entry.taskId),
    }));

  it.each([
    {
      name: 'a reminder set after another one of its window was shown gets its own slot at its own minute',
      tasks: [task('a', at('08:00:00')), task('b', at('08:05:00'))],
      shown: { ids: [minute('08:00:00')], keys: [key('a', '08:00:00')] },
      slots: [{ id: minute('08:05:00'), at: '08:05', tasks: ['b'] }],
    },
    {
      name: 'one of the same minute keeps its minute under the next id no shown notification holds',
      tasks: [task('a', at('08:00:00')), task('b', at('08:00:40')), task('c', at('08:01:10'))],
      shown: { ids: [minute('08:00:00'), minute('08:01:00')], keys: [key('a', '08:00:00')] },
      slots: [{ id: minute('08:02:00'), at: '08:00', tasks: ['b', 'c'] }],
    },
    {
      name: 'a shown entry is never planned again, also when the slot it was shown in is gone',
      tasks: [task('a', at('08:00:00')), task('b', at('08:03:00'))],
      shown: { ids: [minute('07:58:00')], keys: [key('a', '08:00:00'), key('b', '08:03:00')] },
      slots: [],
    },
    {
      name: 'a new occurrence of a shown task is planned again',
      tasks: [task('a', at('08:01:00'))],
      shown: { ids: [minute('08:00:00')], keys: [key('a', '08:00:00')] },
      slots: [{ id: minute('08:01:00'), at: '08:01', tasks: ['a'] }],
    },
  ])('$name', ({ tasks, shown, slots }) => {
    const planned = planReminderSlots(tasks, NOW, plan(), { ids: new Set(shown.ids), entryKeys: new Set(shown.keys) });
    expect(slotsOf(planned)).toEqual(slots);
    // Shown or not, every occurrence stays live: a shown toast stays until it is acted on.
    expect(planned.liveKeys).toHaveLength(tasks.length);
    expect(planned.held).toEqual([]);
  });

  it('a reminder that fell due unshown in the last seven days is held; one shown, or older, is not', () => {
    const now = utc('2025-03-10T12:00:00Z');
    const tasks = [
      task('closed', { reminderAtInstant: '2025-03-10T11:20:00Z' }),
      task('asleep', { reminderAtInstant: '2025-03-04T12:00:00Z' }),
      task('older', { reminderAtInstant: '2025-03-03T11:59:59.999Z' }),
      task('shown', { reminderAtInstant: '2025-03-10T11:00:00Z' }),
      task('due', { reminderAtInstant: '2025-03-10T11:55:00Z' }),
      task('quiet', { reminderAtInstant: '2025-03-10T04:00:00Z' }),
    ];
    const planned = planReminderSlots(tasks, now, plan(), {
      ids: new Set([utc('2025-03-10T11:00:00Z') / 60000]),
      entryKeys: new Set([entryKey({ taskId: 'shown', key: '2025-03-10T11:00:00.000Z' })]),
    });
    expect(planned.held.map((held) => [held.taskId, new Date(held.dueAt).toISOString()])).toEqual([
      ['closed', '2025-03-10T11:20:00.000Z'],
      ['quiet', '2025-03-10T04:00:00.000Z'],
      ['asleep', '2025-03-04T12:00:00.000Z'],
    ]);
    expect(slotsOf(planned).map((slot) => slot.tasks)).toEqual([['due']]);
  });
});
