// The reminder records through the real host commands: which rows the engine reads, the snooze,
// undo and acknowledgement writes, the settings and this computer's answer.
import { beforeEach, describe, expect, it } from 'vitest';
import { newUuidV7 } from '../data/uuid';
import { quietHoursKey, readSetting, writeSetting } from '../settings/settingsStore';
import { createTask } from '../tasks/model/taskRepository';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { listWorkspaces, type Workspace } from '../workspaces/workspaceStore';
import {
  acknowledgeReminders,
  readDeviceReminderChoice,
  readReminderSettings,
  readReminderTasks,
  resolveQuietHours,
  restoreSnooze,
  saveReminderSettings,
  snoozeTasks,
  writeDeviceReminderChoice,
} from './reminderRepository';

const seeded = seededDatabasePerFile();
const adapter = () => seeded().adapter;
const NOW = Date.parse('2025-03-10T12:00:00Z');

beforeEach(async () => {
  await adapter().execute('DELETE FROM setting');
  await adapter().execute('DELETE FROM _device_reminder_choice');
});

async function newTask(columns: Record<string, string | null> = {}): Promise<string> {
  const taskId = newUuidV7();
  await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId: seeded().work, fields: { title: 'Task' } });
  // Fixture columns straight into the row, as another device's pull would leave them.
  for (const [column, value] of Object.entries(columns)) {
    await adapter().execute(`UPDATE task SET ${column} = ? WHERE id = ?`, [value, taskId]);
  }
  return taskId;
}

async function columnsOf(taskId: string, ...columns: string[]) {
  const rows = await adapter().select(`SELECT ${columns.join(', ')} FROM task WHERE id = ?`, [taskId]);
  return rows[0];
}

describe('the rows the engine reads', () => {
  it('keeps reminders and snoozes, and only the timed tasks that can hold one in the window', async () => {
    const ids = {
      offset: await newTask({ start_instant: '2025-03-10T13:00:00Z', reminder_offset_min: '15' }),
      at: await newTask({ reminder_at_instant: '2025-01-01T00:00:00Z' }),
      snoozed: await newTask({ snoozed_until: '2025-03-11T07:30:00Z', snooze_kind: 'time' }),
      event: await newTask({ start_instant: '2025-03-10T13:00:00Z', end_instant: '2025-03-10T14:00:00Z' }),
      endedLongAgo: await newTask({ start_instant: '2025-03-10T10:00:00Z', end_instant: '2025-03-10T11:49:59Z' }),
      farAhead: await newTask({ start_instant: '2025-03-17T12:00:01Z', end_instant: '2025-03-17T13:00:00Z' }),
      unreadable: await newTask({ start_instant: 'soon', end_instant: 'later' }),
      startOnly: await newTask({ start_instant: '2025-03-10T13:00:00Z' }),
      deleted: await newTask({ reminder_at_instant: '2025-03-10T13:00:00Z', deleted_at: '2025-03-10T00:00:00Z' }),
    };
    const read = await readReminderTasks(adapter(), NOW);
    const names = Object.entries(ids)
      .filter(([, id]) => read.some((task) => task.id === id))
      .map(([name]) => name);
    expect(names).toEqual(['offset', 'at', 'snoozed', 'event', 'unreadable']);
    expect(read.find((task) => task.id === ids.offset)).toMatchObject({
      reminderOffsetMin: '15',
      workspaceId: seeded().work,
      title: 'Task',
    });
  });
});

describe('snoozing and acknowledging', () => {
  it('a snooze to a time drops seconds; undo writes back the previous values, also when empty', async () => {
    const plain = await newTask();
    const snoozed = await newTask({ snoozed_until: '2025-03-10T09:00:00.000Z', snooze_kind: 'time' });
    const previous = await snoozeTasks(adapter(), [plain, 'gone', snoozed], { kind: 'time', until: new Date('2025-03-11T07:30:42.123Z') });
    expect(previous.map((entry) => [entry.snoozedUntil, entry.snoozeKind])).toEqual([
      [null, null],
      ['2025-03-10T09:00:00.000Z', 'time'],
    ]);
    expect(await columnsOf(plain, 'snoozed_until', 'snooze_kind')).toEqual({
      snoozed_until: '2025-03-11T07:30:00.000Z',
      snooze_kind: 'time',
    });
    await restoreSnooze(adapter(), previous);
    expect(await columnsOf(plain, 'snoozed_until', 'snooze_kind')).toEqual({ snoozed_until: null, snooze_kind: null });
    expect(await columnsOf(snoozed, 'snoozed_until', 'snooze_kind')).toEqual({
      snoozed_until: '2025-03-10T09:00:00.000Z',
      snooze_kind: 'time',
    });
  });

  it('a snooze until unblocked stores the moment of the snooze; the writes go through the change log', async () => {
    const id = await newTask();
    await snoozeTasks(adapter(), [id], { kind: 'unblocked' }, new Date('2025-03-10T12:00:05.500Z'));
    expect(await columnsOf(id, 'snoozed_until', 'snooze_kind')).toEqual({
      snoozed_until: '2025-03-10T12:00:05.500Z',
      snooze_kind: 'unblocked',
    });
    const ops = await adapter().select("SELECT payload FROM outbox WHERE entity_id = ? AND payload LIKE '%snooze_kind%'", [id]);
    expect(ops).toHaveLength(1);
  });

  it('acknowledging stores each entry key on its task', async () => {
    const a = await newTask({ reminder_at_instant: '2025-03-10T13:00:00Z' });
    await acknowledgeReminders(adapter(), [
      { taskId: a, key: '2025-03-10T13:00:00.000Z' },
      { taskId: 'gone', key: 'x' },
    ]);
    expect(await columnsOf(a, 'reminder_acked_trigger')).toEqual({ reminder_acked_trigger: '2025-03-10T13:00:00.000Z' });
  });
});

describe('the reminder settings', () => {
  async function workspaces(): Promise<Workspace[]> {
    return listWorkspaces(adapter());
  }

  it('reads the defaults, ignores a stored pair that is not valid, and falls back to the home workspace', async () => {
    const { work, home } = seeded();
    const all = await workspaces();
    await adapter().execute('DELETE FROM setting');
    const empty = await readReminderSettings(adapter(), null, all);
    expect(empty).toEqual({ quietHours: {}, holdDuringEvents: true, breakThroughDnd: false, digest: true });

    await saveReminderSettings(adapter(), null, empty, { ...empty, quietHours: { [home]: { start: '23:00', end: '06:00' } } });
    const next = await readReminderSettings(adapter(), null, all);
    expect(resolveQuietHours(next, all)).toEqual({ [work]: { start: '23:00', end: '06:00' }, [home]: { start: '23:00', end: '06:00' } });

    // The work workspace's start moves: only its own pair is written, home keeps its value.
    await saveReminderSettings(adapter(), null, next, {
      ...next,
      quietHours: { ...next.quietHours, [work]: { start: '22:30', end: '06:00' } },
    });
    const after = await readReminderSettings(adapter(), null, all);
    expect(after.quietHours).toEqual({ [home]: { start: '23:00', end: '06:00' }, [work]: { start: '22:30', end: '06:00' } });
  });

  it.each([
    ['a pair whose end equals its start', { start: '22:00', end: '22:00' }],
    ['a text instead of a pair', '22:00-07:00'],
    ['a pair with a bad time', { start: '25:00', end: '07:00' }],
  ])('ignores %s', async (_name, stored) => {
    await writeSetting(adapter(), null, quietHoursKey(seeded().work), stored);
    expect((await readReminderSettings(adapter(), null, await workspaces())).quietHours).toEqual({});
  });

  it('writes only the switches that changed, and an archived workspace gets no quiet hours of its own', async () => {
    const all = await workspaces();
    const before = await readReminderSettings(adapter(), null, all);
    await saveReminderSettings(adapter(), null, before, { ...before, breakThroughDnd: true });
    expect(await readSetting(adapter(), null, 'reminders.break_through_dnd')).toBe(true);
    expect(await adapter().select('SELECT key FROM setting')).toEqual([{ key: 'reminders.break_through_dnd' }]);
    const archived = all.map((workspace) =>
      workspace.id === seeded().work ? { ...workspace, archivedAt: '2025-01-01T00:00:00Z' } : workspace,
    );
    expect(Object.keys(resolveQuietHours(before, archived))).toEqual([seeded().home]);
  });
});

describe("this computer's answer", () => {
  it('is unknown at first; an account without one adopts the signed-out answer, which stays for signing out', async () => {
    expect(await readDeviceReminderChoice(adapter(), null)).toBeNull();
    await writeDeviceReminderChoice(adapter(), null, true);
    expect(await readDeviceReminderChoice(adapter(), null)).toBe(true);
    expect(await readDeviceReminderChoice(adapter(), 'sara')).toBe(true);
    await writeDeviceReminderChoice(adapter(), 'sara', false);
    expect(await readDeviceReminderChoice(adapter(), null)).toBe(true);
  });

  it('an account that answered no keeps its answer over a signed-out yes', async () => {
    await writeDeviceReminderChoice(adapter(), 'ali', false);
    await writeDeviceReminderChoice(adapter(), null, true);
    expect(await readDeviceReminderChoice(adapter(), 'ali')).toBe(false);
    await writeDeviceReminderChoice(adapter(), 'ali', true);
    expect(await readDeviceReminderChoice(adapter(), 'ali')).toBe(true);
    expect(await adapter().select("SELECT COUNT(*) AS n FROM outbox WHERE entity_type = 'setting'")).toEqual([{ n: 0 }]);
  });
});
