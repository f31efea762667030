// The reminder records through the real host commands: which rows the engine reads, the snooze,
// undo and acknowledgement writes, the settings and this computer's answer.
import { beforeEach, describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { setHostTransport } from '../host';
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
  type ReminderReadSlices,
} from './reminderRepository';
import { createDesktopReminderPort } from './desktopReminderPort';
import { planReminderSlots, type ReminderTask } from './reminderEngine';
import { reconcileReminders, type ReminderPort } from './reminderRunner';
import { renderSlot } from './reminderTexts';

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

describe('the engine read in slices of rowids', () => {
  // 3,000 tasks, reminders, snoozes and events among them at rowids all through the table, the
  // first and the last row included; some deleted, some done, some in quiet hours or long past.
  // A day ahead of the clock, so that the host's scheduler shows or drops none of them meanwhile.
  const soon = Math.floor(Date.now() / 3_600_000) * 3_600_000 + 86_400_000;
  async function seedMany(count: number) {
    const at = (minutes: string) => `strftime('%Y-%m-%dT%H:%M:%fZ', ${soon / 1000} + (${minutes}) * 60, 'unixepoch')`;
    await adapter().writeAtomic([
      {
        sql: `INSERT INTO task (id, title, created_at, workspace_id, status, deleted_at, reminder_at_instant,
            start_instant, end_instant, reminder_offset_min, snoozed_until, snooze_kind)
          WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)
          SELECT printf('task-%05d', i), 'Task ' || i, '2025-03-01T00:00:00.000Z', ?,
            CASE WHEN i % 89 = 0 THEN 'done' ELSE 'todo' END,
            CASE WHEN i % 97 = 0 THEN '2025-03-09T00:00:00.000Z' END,
            CASE WHEN i % 37 = 0 OR i = ? - 1 THEN ${at('(i * 7) % 10000 - 1500')} END,
            CASE WHEN i % 53 = 0 OR i % 41 = 0 THEN ${at('i % 300 - 60')} END,
            CASE WHEN i % 53 = 0 THEN ${at('i % 300 + 30')} END,
            CASE WHEN i % 41 = 0 THEN '15' END,
            CASE WHEN i % 61 = 0 THEN ${at('i')} END,
            CASE WHEN i % 61 = 0 THEN 'time' END
          FROM n`,
        params: [count, seeded().work, count],
      },
    ]);
  }

  async function readCounting(slices: ReminderReadSlices): Promise<{ tasks: ReminderTask[]; reads: number }> {
    let reads = 0;
    const counting: DatabaseAdapter = {
      ...adapter(),
      select: (sql, params) => {
        reads += 1;
        return adapter().select(sql, params);
      },
    };
    return { tasks: await readReminderTasks(counting, soon, slices), reads };
  }

  function planned(tasks: readonly ReminderTask[]) {
    const plan = planReminderSlots(tasks, soon, { timeZone: 'UTC', digest: true, holdDuringEvents: true, quietHours: {} });
    const context = { tasks, locale: 'en' as const, projectNames: new Map(), morningTime: '07:30', breakThroughDnd: false };
    return { ...plan, items: plan.slots.map((slot) => renderSlot(slot, context)) };
  }

  it('reads the rows one statement reads, in its order, and the host is handed the same reminders', async () => {
    await seedMany(3000);
    const whole = await readCounting({ firstSpan: 1_000_000 });
    const sliced = await readCounting({ firstSpan: 50, minSpan: 50, maxSpan: 300, betweenSlices: () => Promise.resolve() });
    expect(whole.reads).toBe(2);
    expect(sliced.reads).toBeGreaterThan(10);
    expect(sliced.tasks).toEqual(whole.tasks);
    // The first row is deleted; the last one reminds.
    expect([whole.tasks[0]?.id, whole.tasks.at(-1)?.id]).toEqual(['task-00037', 'task-02999']);

    setHostTransport(seeded().db.host);
    try {
      const port = createDesktopReminderPort();
      await port.prepare({ channel: 'Reminders', snooze: 'Snooze', snoozeAll: 'Snooze all', open: 'Open' });
      const fromWhole = planned(whole.tasks);
      expect(fromWhole.items.length).toBeGreaterThan(10);
      expect(fromWhole.items.some((item) => item.entries.length > 1)).toBe(true);
      expect(fromWhole.held.length).toBeGreaterThan(0);
      await reconcileReminders(port, fromWhole.items, fromWhole.liveKeys);
      const scheduled = await seeded().db.host.call('reminders_list', { state: 'SCHEDULED' });
      expect(scheduled).toHaveLength(fromWhole.items.length);

      // The sliced read's plan against what the host holds: nothing to cancel, nothing to schedule.
      const fromSlices = planned(sliced.tasks);
      expect(fromSlices.held).toEqual(fromWhole.held);
      const changes: string[] = [];
      const watched: ReminderPort = {
        ...port,
        schedule: (items, exact) => (changes.push('schedule'), port.schedule(items, exact)),
        cancel: (ids) => (changes.push('cancel'), port.cancel(ids)),
      };
      await reconcileReminders(watched, fromSlices.items, fromSlices.liveKeys);
      expect(changes).toEqual([]);
      expect(await seeded().db.host.call('reminders_list', { state: 'SCHEDULED' })).toEqual(scheduled);
    } finally {
      await seeded().db.host.call('reminders_cancel', {
        ids: ((await seeded().db.host.call('reminders_list', { state: 'SCHEDULED' })) as { id: number }[]).map((toast) => toast.id),
      });
      setHostTransport(null);
    }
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
