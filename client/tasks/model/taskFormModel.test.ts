import { describe, expect, it } from 'vitest';
import {
  chooseDay,
  diffTaskFields,
  formColumns,
  reminderColumns,
  reminderToStored,
  taskFormDefaults,
  toLocalDateTimeText,
  type ReminderChoice,
} from './taskFormModel';
import type { TaskForEdit } from './taskModel';

const start = new Date(2025, 4, 5, 9, 30); // Monday 5 May 2025, 09:30 on the device's clock
const task: TaskForEdit = {
  id: 't1',
  title: 'Pay rent',
  description: null,
  projectId: null,
  priority: 'P2',
  startInstant: start.toISOString(),
  endInstant: null,
  tzId: 'Asia/Tehran',
  startLocalText: toLocalDateTimeText(start),
  endLocalText: null,
  workspaceId: 'w',
  status: 'todo',
  plannedDate: '2025-05-05',
  deadline: null,
  reminderOffsetMin: '15',
  reminderAtInstant: null,
  reminderAtTzId: null,
  reminderAtLocalText: null,
};

describe('conversions', () => {
  it('writes local times as YYYY-MM-DD HH:mm', () => {
    expect(toLocalDateTimeText(new Date(987, 0, 2, 3, 4, 59))).toBe('0987-01-02 03:04');
  });

  it.each<[ReminderChoice, string | null]>([
    ['none', null],
    ['at_start', '0'],
    ['15_before', '15'],
    ['pick_time', null],
  ])('stores the reminder %s as %j', (choice, stored) => {
    expect(reminderToStored(choice)).toBe(stored);
  });

  it('refuses a reminder choice it does not know', () => {
    expect(() => reminderToStored('later' as ReminderChoice)).toThrow('reminderToStored: unsupported choice later');
  });

  it('stores a picked reminder time without its seconds, and no time as none', () => {
    const picked = new Date(2025, 4, 5, 8, 15, 42, 500);
    expect(reminderColumns('pick_time', picked, 'UTC')).toEqual({
      reminder_at_instant: new Date(2025, 4, 5, 8, 15).toISOString(),
      reminder_at_tz_id: 'UTC',
      reminder_at_local_text: '2025-05-05 08:15',
      reminder_offset_min: null,
    });
    expect(reminderColumns('pick_time', null, 'UTC').reminder_offset_min).toBeNull();
  });
});

describe('diffTaskFields', () => {
  const untouched = formColumns(taskFormDefaults(task), 'Asia/Tehran');

  it.each<[string, Record<string, string | null>, string[]]>([
    ['an untouched task in its own zone', {}, []],
    // Saved unchanged elsewhere, the zone and local texts are written again with the instants.
    [
      'the same task in another zone',
      { tz_id: 'Europe/Berlin' },
      ['end_instant', 'end_local_text', 'start_instant', 'start_local_text', 'tz_id'],
    ],
    ['a blank description', { description: '' }, []],
    ['a new priority', { priority: 'P1' }, ['priority']],
    ['a new day', { planned_date: '2025-05-07' }, ['planned_date']],
    ['the reminder at start', { reminder_offset_min: '0' }, ['reminder_offset_min']],
  ])('%s', (_, patch, changed) => {
    expect(Object.keys(diffTaskFields(task, { ...untouched, ...patch })).sort()).toEqual(changed);
  });

  it('compares titles after normalising both sides', () => {
    const stored = { ...task, title: 'كتاب' };
    expect(diffTaskFields(stored, { ...untouched, title: 'کتاب' })).toEqual({});
  });
});

describe('choosing a day', () => {
  const monday = { plannedDate: '2025-05-05', start, end: new Date(2025, 4, 5, 10, 0) };

  it('moves start and end along with the day, keeping their time of day', () => {
    const wednesday = chooseDay(monday, '2025-05-07');
    expect(wednesday.plannedDate).toBe('2025-05-07');
    expect(toLocalDateTimeText(wednesday.start!)).toBe('2025-05-07 09:30');
    expect(toLocalDateTimeText(wednesday.end!)).toBe('2025-05-07 10:00');
  });

  it('clears day, start and end with no date', () => {
    expect(chooseDay(monday, null)).toEqual({ plannedDate: null, start: null, end: null });
  });
});
