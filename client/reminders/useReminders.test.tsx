// @vitest-environment jsdom
// The engine in the root's hook over the desktop port and the real host commands: a reminder is
// handed to the host once, its notification is shown, and the notification's buttons write the task.
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { runMigrations } from '../data/migrations';
import { newUuidV7 } from '../data/uuid';
import { listen, setHostTransport } from '../host';
import { quietHoursKey, writeSetting } from '../settings/settingsStore';
import { createTask } from '../tasks/model/taskRepository';
import { startBridgeHost, type BridgeHost } from '../test-support/bridge';
import { listWorkspaces, seedWorkspaces, type Workspace } from '../workspaces/workspaceStore';
import { createDesktopReminderPort } from './desktopReminderPort';
import { snoozeTimes } from './reminderTexts';
import { snoozeChoiceOf, useReminders } from './useReminders';

let host: BridgeHost;
let adapter: DatabaseAdapter;
let workspaces: Workspace[];

async function newTask(title: string, reminderAt: Date): Promise<string> {
  const taskId = newUuidV7();
  await createTask(adapter, { taskId, opId: newUuidV7(), workspaceId: workspaces[0]?.id ?? '', fields: { title } });
  await adapter.execute('UPDATE task SET reminder_at_instant = ? WHERE id = ?', [reminderAt.toISOString(), taskId]);
  return taskId;
}

function renderReminders(onOpenTask = vi.fn(), onWrote = vi.fn()) {
  const port = createDesktopReminderPort();
  const view = renderHook(
    ({ token }) =>
      useReminders({ adapter, port, reloadToken: token, locale: 'en', projects: [], sub: null, workspaces, onWrote, onOpenTask }),
    { initialProps: { token: 0 } },
  );
  return { ...view, onOpenTask, onWrote };
}

describe('the engine over the desktop host', () => {
  beforeEach(async () => {
    host = startBridgeHost();
    adapter = new SqliteCommandAdapter();
    await runMigrations(adapter);
    await seedWorkspaces(adapter);
    workspaces = await listWorkspaces(adapter);
    // Quiet hours nowhere near the test's clock, whatever the machine's hour.
    const now = new Date();
    const quiet = (h: number) => `${String(h % 24).padStart(2, '0')}:00`;
    for (const workspace of workspaces) {
      await writeSetting(adapter, null, quietHoursKey(workspace.id), {
        start: quiet(now.getHours() + 12),
        end: quiet(now.getHours() + 13),
      });
    }
  });

  afterEach(async () => {
    cleanup();
    setHostTransport(null);
    await host.close();
  });

  it('hands a coming reminder to the host once, with its texts and buttons', async () => {
    const at = new Date(Date.now() + 5 * 60000);
    await newTask('Call Sara', at);
    const { rerender, result } = renderReminders();
    await waitFor(async () => expect(await host.call('reminders_list', { state: 'SCHEDULED' })).toHaveLength(1));
    const [toast] = (await host.call('reminders_list', { state: 'SCHEDULED' })) as {
      title: string;
      snoozeActions: { actionId: string }[];
    }[];
    expect(toast?.title).toBe('Call Sara');
    expect(toast?.snoozeActions.map((action) => action.actionId)).toEqual(['snooze_tomorrow', 'snooze_next_week', 'pick_time']);
    // Health and settings are published after the pass that scheduled the toast.
    await waitFor(() => expect(result.current.health).toEqual({ exactAlarms: 'granted', notifications: 'granted' }));
    expect(result.current.settings?.digest).toBe(true);

    rerender({ token: 1 });
    await new Promise((resolve) => setTimeout(resolve, 900));
    expect(await host.call('reminders_list', { state: 'SCHEDULED' })).toEqual([toast]);
  });

  it('a snooze button moves the reminder; the open button acknowledges it and opens the task', async () => {
    const shown = new Promise<{ id: number }>((resolve) => {
      void listen<{ id: number }>('bridge://notification', ({ payload }) => resolve(payload));
    });
    const taskId = await newTask('Call Sara', new Date(Date.now() - 60000));
    const { onOpenTask, onWrote } = renderReminders();
    const notification = await shown;

    await host.call('bridge:notification_action', { id: notification.id, actionId: 'snooze_tomorrow' });
    const tomorrow = snoozeTimes(new Date(), 'en', '07:30').tomorrowMorning.toISOString();
    await waitFor(async () =>
      expect((await adapter.select('SELECT snoozed_until FROM task WHERE id = ?', [taskId]))[0]?.snoozed_until).toBe(tomorrow),
    );
    expect(onWrote).toHaveBeenCalled();
    expect(onOpenTask).not.toHaveBeenCalled();

    await host.call('bridge:notification_action', { id: notification.id, actionId: 'open' });
    await waitFor(() => expect(onOpenTask).toHaveBeenCalledWith(taskId));
    const [row] = await adapter.select('SELECT reminder_acked_trigger FROM task WHERE id = ?', [taskId]);
    expect(row?.reminder_acked_trigger).not.toBeNull();
  });
});

describe('the snooze a notification button asks for', () => {
  const now = new Date(2025, 2, 12, 10, 0);
  it.each([
    ['a button in time keeps its own until', 'snooze_tomorrow', new Date(2025, 2, 13, 7, 30).toISOString(), new Date(2025, 2, 13, 7, 30)],
    [
      'a late press is computed again from the press',
      'snooze_tomorrow',
      new Date(2025, 2, 11, 7, 30).toISOString(),
      new Date(2025, 2, 13, 7, 30),
    ],
    ['a late next-week press too', 'snooze_next_week', new Date(2025, 2, 10, 7, 30).toISOString(), new Date(2025, 2, 17, 7, 30)],
    ['an until that does not read gives nothing', 'snooze_tomorrow', 'soon', null],
    ['an action that is not a snooze gives nothing', 'dismiss', new Date(2025, 2, 13).toISOString(), null],
  ])('%s', (_name, actionId, until, expected) => {
    const choice = snoozeChoiceOf({ actionId, entries: [], until }, now, 'en', '07:30');
    expect(choice === null ? null : choice.kind === 'time' ? choice.until : choice.kind).toEqual(expected);
  });

  it('"when unblocked" needs no until', () => {
    expect(snoozeChoiceOf({ actionId: 'snooze_unblocked', entries: [] }, now, 'en', '07:30')).toEqual({ kind: 'unblocked' });
  });
});
