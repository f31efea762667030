// Reconciliation against a platform list that behaves like the host's (upsert by id, cancel
// only pending, remove only delivered), and the runner's debounce and single flight.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { entryKey, type ReminderSlot, type ReminderTask } from './reminderEngine';
import { createReminderRunner, reconcileReminders, type ReminderHealth, type ReminderPort } from './reminderRunner';
import type { PlannedNotification } from './reminderTexts';
import { createShownReminderRecord, SHOWN_REMINDERS_KEY } from './shownReminderRecord';
import { reminderTask } from '../test-support/reminderTasks';

// Web storage as the page has it, in memory.
function memoryStorage(): Storage {
  const values = new Map<string, string>();
  return {
    get length() {
      return values.size;
    },
    clear: () => values.clear(),
    getItem: (key) => values.get(key) ?? null,
    key: (index) => [...values.keys()][index] ?? null,
    removeItem: (key) => void values.delete(key),
    setItem: (key, value) => void values.set(key, String(value)),
  };
}

interface FakePort extends ReminderPort {
  scheduled: Map<number, PlannedNotification>;
  delivered: Map<number, PlannedNotification>;
  calls: string[];
  show(id: number): void;
}

function fakePort(health: ReminderHealth = { exactAlarms: 'granted', notifications: 'granted' }): FakePort {
  const scheduled = new Map<number, PlannedNotification>();
  const delivered = new Map<number, PlannedNotification>();
  const calls: string[] = [];
  let current = health;
  return {
    scheduled,
    delivered,
    calls,
    show(id) {
      const item = scheduled.get(id);
      if (item === undefined) return;
      scheduled.delete(id);
      delivered.set(id, item);
    },
    prepare: () => Promise.resolve(),
    health: () => {
      calls.push('health');
      return Promise.resolve(current);
    },
    requestNotifications: () => {
      calls.push('request');
      current = { ...current, notifications: 'granted' };
      return Promise.resolve();
    },
    openExactAlarmSettings: () => Promise.resolve(),
    list: (state) => {
      calls.push(`list ${state}`);
      return Promise.resolve([...(state === 'SCHEDULED' ? scheduled : delivered).values()].map((item) => ({ ...item })));
    },
    schedule: (items, exact) => {
      calls.push(`schedule ${items.map((item) => item.id).join(',')}`);
      for (const item of items) scheduled.set(item.id, { ...item, exact });
      return Promise.resolve();
    },
    cancel: (ids) => {
      calls.push(`cancel ${ids.join(',')}`);
      for (const id of ids) scheduled.delete(id);
      return Promise.resolve();
    },
    removeDelivered: (ids) => {
      calls.push(`remove ${ids.join(',')}`);
      for (const id of ids) delivered.delete(id);
      return Promise.resolve();
    },
    onAction: () => Promise.resolve(() => undefined),
  };
}

function item(id: number, taskIds: string[], fingerprint = `f${id}`): PlannedNotification {
  return {
    id,
    at: new Date(id * 60000),
    entries: taskIds.map((taskId) => ({ taskId, key: `k-${taskId}` })),
    title: 't',
    body: '',
    lines: [],
    snoozeActions: [],
    channelId: 'reminders',
    actionTypeId: 'reminder',
    fingerprint,
  };
}

const live = (...items: PlannedNotification[]) => items.flatMap((i) => i.entries.map(entryKey));
const changes = (port: FakePort) => port.calls.filter((call) => !call.startsWith('list') && call !== 'health');

describe('reconciling a plan with the platform list', () => {
  it('schedules once; the same plan again makes no call', async () => {
    const port = fakePort();
    const plan = [item(1, ['a']), item(2, ['b'])];
    await reconcileReminders(port, plan, live(...plan));
    await reconcileReminders(port, plan, live(...plan));
    expect(changes(port)).toEqual(['schedule 1,2']);
  });

  it('cancels what is no longer planned and replaces what changed', async () => {
    const port = fakePort();
    await reconcileReminders(port, [item(1, ['a']), item(2, ['b'])], live(item(1, ['a']), item(2, ['b'])));
    port.calls.length = 0;
    await reconcileReminders(port, [item(2, ['b'], 'changed')], live(item(2, ['b'])));
    expect(changes(port)).toEqual(['cancel 1,2', 'schedule 2']);
    expect(port.scheduled.get(2)?.fingerprint).toBe('changed');
  });

  it('never schedules a slot again once shown, under its id or with all its entries under another', async () => {
    const port = fakePort();
    await reconcileReminders(port, [item(1, ['a', 'b'])], live(item(1, ['a', 'b'])));
    port.show(1);
    port.calls.length = 0;
    await reconcileReminders(port, [item(1, ['a', 'b'], 'new text'), item(5, ['a'])], live(item(1, ['a', 'b'])));
    expect(changes(port)).toEqual([]);
  });

  it('forgets a shown notification once none of its entries is live; one live entry keeps it', async () => {
    const port = fakePort();
    await reconcileReminders(port, [item(1, ['a', 'b'])], live(item(1, ['a', 'b'])));
    port.show(1);
    await reconcileReminders(port, [], ['b:k-b']);
    expect(port.delivered.has(1)).toBe(true);
    await reconcileReminders(port, [], []);
    expect(port.delivered.has(1)).toBe(false);
  });

  it('a list that says exact alarms are denied gets everything again as inexact', async () => {
    const port = fakePort();
    await reconcileReminders(port, [item(1, ['a'])], live(item(1, ['a'])));
    port.health = () => Promise.resolve({ exactAlarms: 'denied', notifications: 'granted' });
    port.calls.length = 0;
    await reconcileReminders(port, [item(1, ['a'])], live(item(1, ['a'])));
    expect(changes(port)).toEqual(['cancel 1', 'schedule 1']);
    expect(port.scheduled.get(1)?.exact).toBe(false);
  });

  it('with notifications denied, reports the health and touches nothing', async () => {
    const port = fakePort({ exactAlarms: 'granted', notifications: 'denied' });
    expect(await reconcileReminders(port, [item(1, ['a'])], [])).toEqual({ exactAlarms: 'granted', notifications: 'denied' });
    expect(port.calls).toEqual(['health']);
  });
});

describe('the runner', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const NOW = Date.parse('2025-03-10T12:00:00Z');
  const reminderAt = (id: string, at: string) => reminderTask(id, { reminderAtInstant: at });

  function runnerWith(port: ReminderPort | null, tasks: () => ReminderTask[], extra: { replanMs?: number } = {}) {
    const passes: number[] = [];
    const held: unknown[] = [];
    const health: ReminderHealth[] = [];
    const runner = createReminderRunner<null>({
      port,
      readTasks: () => {
        passes.push(Date.now());
        return Promise.resolve(tasks());
      },
      readPolicy: () => Promise.resolve({ plan: { timeZone: 'UTC', digest: true, holdDuringEvents: true, quietHours: {} }, render: null }),
      render: (slot: ReminderSlot) =>
        item(
          slot.id,
          slot.entries.map((entry) => entry.taskId),
        ),
      onHeld: (list) => held.push(list),
      onHealth: (value) => health.push(value),
      now: () => NOW,
      replanMs: extra.replanMs ?? 0,
    });
    return { runner, passes, held, health };
  }

  it('three runs within 200 ms make one pass, 500 ms after the last', async () => {
    vi.useFakeTimers({ now: 0 });
    const { runner, passes } = runnerWith(fakePort(), () => []);
    runner.run();
    await vi.advanceTimersByTimeAsync(100);
    runner.run();
    await vi.advanceTimersByTimeAsync(100);
    runner.run();
    await vi.advanceTimersByTimeAsync(499);
    expect(passes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(passes).toEqual([700]);
    runner.stop();
  });

  it('a run during a pass gives exactly one more pass right after it', async () => {
    vi.useFakeTimers({ now: 0 });
    let release: () => void = () => undefined;
    const port = fakePort();
    const slowHealth = port.health;
    port.health = async () => {
      await new Promise<void>((resolve) => (release = resolve));
      return slowHealth();
    };
    const { runner, passes } = runnerWith(port, () => [reminderAt('a', '2025-03-10T13:00:00Z')]);
    runner.run();
    await vi.advanceTimersByTimeAsync(500);
    runner.run();
    runner.run();
    port.health = slowHealth;
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(passes).toEqual([500, 500]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(passes).toHaveLength(2);
    runner.stop();
  });

  it('plans again on its own timer while nothing changes', async () => {
    vi.useFakeTimers({ now: 0 });
    const { runner, passes } = runnerWith(fakePort(), () => [], { replanMs: 60_000 });
    runner.run();
    await vi.advanceTimersByTimeAsync(500 + 60_000 + 500);
    expect(passes).toEqual([500, 61_000]);
    runner.stop();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(passes).toHaveLength(2);
  });

  it('without a port it still publishes the held list, and nothing else', async () => {
    vi.useFakeTimers({ now: 0 });
    const { runner, held, health } = runnerWith(null, () => []);
    runner.run();
    await vi.advanceTimersByTimeAsync(500);
    expect(held).toEqual([[]]);
    expect(health).toEqual([]);
  });

  it('asks for permission once when the platform prompts and something is due, then runs again', async () => {
    vi.useFakeTimers({ now: 0 });
    const port = fakePort({ exactAlarms: 'granted', notifications: 'prompt' });
    const { runner, passes, health } = runnerWith(port, () => [reminderAt('a', '2025-03-10T13:00:00Z')]);
    runner.run();
    await vi.advanceTimersByTimeAsync(500);
    expect(port.calls.filter((call) => call === 'request')).toHaveLength(1);
    expect(passes).toHaveLength(2);
    expect(health.at(-1)?.notifications).toBe('granted');
    runner.stop();
  });

  it('a stopped runner publishes nothing from the pass it was in', async () => {
    vi.useFakeTimers({ now: 0 });
    const port = fakePort();
    const { runner, health } = runnerWith(port, () => [reminderAt('a', '2025-03-10T13:00:00Z')]);
    const slowList = port.list;
    let release: () => void = () => undefined;
    port.list = async (state) => {
      await new Promise<void>((resolve) => (release = resolve));
      return slowList(state);
    };
    runner.run();
    await vi.advanceTimersByTimeAsync(500);
    runner.stop();
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(health).toEqual([]);
  });

  it('a reminder set after another task was shown comes at its own minute, and nothing shows twice', async () => {
    vi.useFakeTimers({ now: 0 });
    const port = fakePort();
    let clock = Date.parse('2025-03-10T10:00:20Z');
    const tasks = [reminderAt('a', '2025-03-10T10:00:00Z')];
    const held: string[][] = [];
    const storage = memoryStorage();
    const start = () =>
      createReminderRunner<null>({
        port,
        readTasks: () => Promise.resolve([...tasks]),
        readPolicy: () =>
          Promise.resolve({ plan: { timeZone: 'UTC', digest: true, holdDuringEvents: true, quietHours: {} }, render: null }),
        render: (slot: ReminderSlot) => ({
          ...item(
            slot.id,
            slot.entries.map((entry) => entry.taskId),
            `f${slot.id}:${slot.entries.map(entryKey).join()}`,
          ),
          entries: slot.entries,
          at: new Date(slot.fireAt),
        }),
        onHeld: (list) => held.push(list.map((one) => one.taskId)),
        onHealth: () => undefined,
        now: () => clock,
        replanMs: 0,
        shown: createShownReminderRecord(() => storage),
      });
    let runner = start();
    const pass = async () => {
      runner.run();
      await vi.advanceTimersByTimeAsync(500);
    };
    const pending = () => [...port.scheduled.values()].map((one) => [one.at.toISOString().slice(11, 16), one.entries.map((e) => e.taskId)]);
    const minuteOf = (text: string) => Date.parse(text) / 60000;

    await pass();
    port.show(minuteOf('2025-03-10T10:00:00Z'));
    // B falls in A's digest window; A's toast is on screen.
    tasks.push(reminderAt('b', '2025-03-10T10:05:00Z'));
    clock = Date.parse('2025-03-10T10:02:00Z');
    await pass();
    expect(pending()).toEqual([['10:05', ['b']]]);
    expect([...port.scheduled.keys()]).toEqual([minuteOf('2025-03-10T10:05:00Z')]);

    // C at A's own minute keeps that minute under a fresh id, so A's shown copy is not replaced.
    tasks.push(reminderAt('c', '2025-03-10T10:00:30Z'));
    await pass();
    expect(pending()).toEqual([['10:00', ['c', 'b']]]);
    expect(port.scheduled.has(minuteOf('2025-03-10T10:00:00Z'))).toBe(false);
    port.show(minuteOf('2025-03-10T10:01:00Z'));
    clock = Date.parse('2025-03-10T10:09:00Z');
    await pass();
    await pass();
    expect(pending()).toEqual([]);
    expect([...port.delivered.values()].map((one) => one.entries.map((e) => e.taskId))).toEqual([['a'], ['c', 'b']]);
    expect(held.at(-1)).toEqual([]);

    // The program closed, and started again past their time with fresh host lists: this device's
    // record knows what was shown, so nothing is shown again or held; one due while it was closed is.
    runner.stop();
    port.delivered.clear();
    tasks.push(reminderAt('d', '2025-03-10T10:20:00Z'));
    clock = Date.parse('2025-03-10T10:40:00Z');
    runner = start();
    await pass();
    expect(pending()).toEqual([]);
    expect(held.at(-1)).toEqual(['d']);
    // Within ten minutes of their time they would have been shown a second time.
    runner.stop();
    clock = Date.parse('2025-03-10T10:09:30Z');
    runner = start();
    await pass();
    expect(pending()).toEqual([['10:20', ['d']]]);
    runner.stop();
  });

  it('a failing pass ends silently and the next run tries again', async () => {
    vi.useFakeTimers({ now: 0 });
    let fail = true;
    const { runner, passes, held } = runnerWith(null, () => {
      if (fail) throw new Error('database is locked');
      return [];
    });
    runner.run();
    await vi.advanceTimersByTimeAsync(500);
    fail = false;
    runner.run();
    await vi.advanceTimersByTimeAsync(500);
    expect(passes).toHaveLength(2);
    expect(held).toHaveLength(1);
  });
});

describe("this device's record of shown toasts", () => {
  const DAY = 86_400_000;
  const t0 = Date.parse('2025-03-10T10:00:00Z');

  it('keeps each entry from its first sighting for seven days and its digest window, then drops it', () => {
    const storage = memoryStorage();
    const record = createShownReminderRecord(() => storage);
    record.note(['a:1', 'b:1'], t0);
    record.note(['a:1', 'c:1'], t0 + DAY);
    expect([...createShownReminderRecord(() => storage).read(t0 + DAY)]).toEqual(['a:1', 'b:1', 'c:1']);
    const edge = t0 + 7 * DAY + 15 * 60_000;
    expect([...record.read(edge)]).toEqual(['a:1', 'b:1', 'c:1']);
    expect([...record.read(edge + 1)]).toEqual(['c:1']);
    record.note([], edge + 1);
    expect(Object.keys(JSON.parse(storage.getItem(SHOWN_REMINDERS_KEY)!) as object)).toEqual(['c:1']);
  });

  it.each([
    ['damaged text', '{not json'],
    ['a list', '["a:1"]'],
    ['times that are not numbers', '{"a:1":"soon","b:1":null}'],
  ])('reads %s as nothing shown, and writes over it', (_, stored) => {
    const storage = memoryStorage();
    storage.setItem(SHOWN_REMINDERS_KEY, stored);
    const record = createShownReminderRecord(() => storage);
    expect([...record.read(t0)]).toEqual([]);
    record.note(['c:1'], t0);
    expect([...record.read(t0)]).toEqual(['c:1']);
  });

  it('a storage that throws records nothing and fails nothing', () => {
    const broken = memoryStorage();
    broken.getItem = () => {
      throw new Error('SecurityError');
    };
    broken.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    for (const storage of [() => broken, () => undefined]) {
      const record = createShownReminderRecord(storage);
      expect(() => record.note(['a:1'], t0)).not.toThrow();
      expect([...record.read(t0)]).toEqual([]);
    }
  });

  it('records a toast the host shows after the last pass, so a start right after it does not show it again', async () => {
    vi.useFakeTimers({ now: Date.parse('2025-03-10T10:00:50Z') });
    const port = fakePort();
    const storage = memoryStorage();
    const start = () =>
      createReminderRunner<null>({
        port,
        readTasks: () => Promise.resolve([reminderTask('a', { reminderAtInstant: '2025-03-10T10:01:00Z' })]),
        readPolicy: () =>
          Promise.resolve({ plan: { timeZone: 'UTC', digest: true, holdDuringEvents: true, quietHours: {} }, render: null }),
        render: (slot: ReminderSlot) => ({ ...item(slot.id, []), entries: slot.entries, at: new Date(slot.fireAt) }),
        onHeld: () => undefined,
        onHealth: () => undefined,
        replanMs: 0,
        shown: createShownReminderRecord(() => storage),
      });
    let runner = start();
    runner.run();
    await vi.advanceTimersByTimeAsync(500);
    const [id] = port.scheduled.keys();
    // The host shows it a little late; the page looks again until it has.
    await vi.advanceTimersByTimeAsync(10_000);
    port.show(id!);
    await vi.advanceTimersByTimeAsync(5_000);
    runner.stop();
    expect([...createShownReminderRecord(() => storage).read(Date.now())]).toEqual(['a:2025-03-10T10:01:00.000Z']);

    // Started again two minutes later with empty host lists: it is not scheduled again.
    port.delivered.clear();
    await vi.advanceTimersByTimeAsync(120_000);
    runner = start();
    runner.run();
    await vi.advanceTimersByTimeAsync(500);
    expect([...port.scheduled.keys()]).toEqual([]);
    runner.stop();
    vi.useRealTimers();
  });
});
