import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { ApiError, NetworkError } from './apiEnvelope';
import { createDataChangedBus, type DataChangedEvent } from './dataChangedBus';
import { createSyncEngine } from './syncEngine';
import { createSyncScheduler, RATE_LIMITED, type SyncStatus } from './syncScheduler';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// Counts pushes by their reads of the outbox; nothing is ever queued.
function countingAdapter() {
  const counts = { outboxReads: 0, gate: Promise.resolve<void>(undefined) };
  const adapter: DatabaseAdapter = {
    open: async () => undefined,
    execute: async () => undefined,
    writeAtomic: async () => undefined,
    select: async (sql) => {
      if (sql.startsWith('SELECT id, entity_type')) {
        counts.outboxReads += 1;
        await counts.gate;
      }
      return [];
    },
  };
  return { adapter, counts };
}

function engineOver(adapter: DatabaseAdapter) {
  return createSyncEngine({
    adapter,
    deviceId: 'd',
    pushFn: async () => ({ results: [] }),
    pullFn: async () => ({ rows: [], hasMore: false }),
  });
}

// With no workspace creation queued, a push reads the outbox once.
const pushes = (reads: number) => reads;

describe('the engine', () => {
  it('leaves the queue unread while nothing could be sent, and reads it once something can', async () => {
    const { adapter, counts } = countingAdapter();
    let signedIn = false;
    const pushFn = vi.fn(async () => ({ results: [] }));
    const engine = createSyncEngine({
      adapter,
      deviceId: 'd',
      pushFn,
      pullFn: async () => ({ rows: [], hasMore: false }),
      canSend: async () => signedIn,
    });
    await engine.pushNow();
    expect(counts.outboxReads).toBe(0);
    expect(pushFn).not.toHaveBeenCalled();
    signedIn = true;
    await engine.pushNow();
    expect(pushes(counts.outboxReads)).toBe(1);
  });

  it('joins a push that has not started and queues one more behind a running one', async () => {
    const { adapter, counts } = countingAdapter();
    const engine = engineOver(adapter);
    let release!: () => void;
    counts.gate = new Promise((resolve) => (release = resolve));
    const first = engine.pushNow();
    expect(engine.pushNow()).toBe(first);
    await vi.advanceTimersByTimeAsync(0);
    const second = engine.pushNow();
    expect(second).not.toBe(first);
    release();
    await Promise.all([first, second]);
    expect(pushes(counts.outboxReads)).toBe(2);
  });

  it('tells its listeners after each push run, a debounced or failed one too, once for joined calls', async () => {
    const { adapter } = countingAdapter();
    let fail = false;
    const engine = createSyncEngine({
      adapter: {
        ...adapter,
        select: async (sql) => (sql.startsWith('SELECT id, entity_type') && fail ? Promise.reject(new Error('locked')) : []),
      },
      deviceId: 'd',
      pushFn: async () => ({ results: [] }),
      pullFn: async () => ({ rows: [], hasMore: false }),
    });
    let settled = 0;
    const unsubscribe = engine.subscribePushSettled(() => (settled += 1));
    await Promise.all([engine.pushNow(), engine.pushNow()]);
    expect(settled).toBe(1);
    engine.scheduleDebouncedPush();
    await vi.advanceTimersByTimeAsync(2000);
    expect(settled).toBe(2);
    fail = true;
    await expect(engine.pushNow()).rejects.toThrow('locked');
    expect(settled).toBe(3);
    unsubscribe();
    fail = false;
    await engine.pushNow();
    expect(settled).toBe(3);
  });

  it('pushes once, two seconds after the last of several edits', async () => {
    const { adapter, counts } = countingAdapter();
    const engine = engineOver(adapter);
    for (let i = 0; i < 5; i += 1) {
      if (i > 0) await vi.advanceTimersByTimeAsync(400);
      engine.scheduleDebouncedPush();
    }
    await vi.advanceTimersByTimeAsync(1999);
    expect(counts.outboxReads).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(pushes(counts.outboxReads)).toBe(1);
  });

  it('delivers each change once, sorted and distinct, and nothing for no types', () => {
    const bus = createDataChangedBus();
    const seen: DataChangedEvent[] = [];
    bus.subscribe(() => {
      throw new Error('a broken screen');
    });
    bus.subscribe((event) => seen.push(event));
    bus.emit('pull', ['task', 'task', 'comment']);
    bus.emit('pull', []);
    expect(seen).toEqual([{ source: 'pull', entityTypes: ['comment', 'task'] }]);
  });
});

describe('the scheduler', () => {
  function setup(outcomes: (() => Promise<void>)[]) {
    let cycles = 0;
    let resume: () => void = () => undefined;
    const scheduler = createSyncScheduler({
      engine: {
        runSyncCycle: () => {
          const outcome = outcomes[Math.min(cycles, outcomes.length - 1)] ?? (async () => undefined);
          cycles += 1;
          return outcome();
        },
      },
      subscribeResume: (callback) => {
        resume = callback;
        return () => (resume = () => undefined);
      },
    });
    const statuses: SyncStatus[] = [];
    scheduler.subscribeStatus((status) => statuses.push(status));
    return { scheduler, statuses, cycles: () => cycles, resume: () => resume() };
  }

  it('runs at start and every three minutes, and once per resume at most every 30 s', async () => {
    const { scheduler, cycles, resume } = setup([async () => undefined]);
    scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(cycles()).toBe(1);
    await vi.advanceTimersByTimeAsync(180_000);
    expect(cycles()).toBe(2);
    resume();
    await vi.advanceTimersByTimeAsync(10_000);
    resume();
    await vi.advanceTimersByTimeAsync(0);
    expect(cycles()).toBe(3);
    await vi.advanceTimersByTimeAsync(21_000);
    resume();
    await vi.advanceTimersByTimeAsync(0);
    expect(cycles()).toBe(4);
    scheduler.stop();
    await vi.advanceTimersByTimeAsync(600_000);
    resume();
    expect(cycles()).toBe(4);
  });

  it('held, waits for the running cycle and starts none until released, by any way a cycle starts', async () => {
    let finish: () => void = () => undefined;
    const { scheduler, cycles, resume } = setup([() => new Promise<void>((resolve) => (finish = resolve)), async () => undefined]);
    scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    let held: (() => void) | null = null;
    void scheduler.hold().then((release) => (held = release));
    await vi.advanceTimersByTimeAsync(0);
    expect(held).toBeNull();
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(held).not.toBeNull();
    await scheduler.syncNow();
    resume();
    await vi.advanceTimersByTimeAsync(360_000);
    expect(cycles()).toBe(1);
    held!();
    await scheduler.syncNow();
    expect(cycles()).toBe(2);
    scheduler.stop();
  });

  it('goes offline on a network failure only, clears it on success, and keeps the last server error', async () => {
    const { scheduler, statuses } = setup([
      async () => {
        throw new NetworkError('http://127.0.0.1/sync/push', new Error('refused'));
      },
      async () => {
        throw new ApiError({ label: 'POST /sync/push', status: 400, code: 'SYNC_VALIDATION' });
      },
      async () => undefined,
    ]);
    for (let i = 0; i < 3; i += 1) await scheduler.syncNow();
    expect(statuses.map((s) => [s.offline, s.syncing, s.lastErrorCode])).toEqual([
      [false, true, null],
      [true, true, null],
      [true, false, null],
      [true, true, null],
      [true, true, 'SYNC_VALIDATION'],
      [true, false, 'SYNC_VALIDATION'],
      [true, true, 'SYNC_VALIDATION'],
      [false, true, null],
      [false, false, null],
    ]);
  });

  it('waits as long as a 429 asks before the next cycle, and names a bare 429 as such', async () => {
    const tooMany = (retryAfterMs: number | null) => async () => {
      throw new ApiError({ label: 'POST /sync/push', status: 429, retryAfterMs });
    };
    const { scheduler, statuses, cycles, resume } = setup([tooMany(120_000), tooMany(null), async () => undefined]);
    scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses.at(-1)?.lastErrorCode).toBe(RATE_LIMITED);
    // Nothing starts a cycle during the wait: not a resume, not the button.
    resume();
    await scheduler.syncNow();
    await vi.advanceTimersByTimeAsync(119_000);
    expect(cycles()).toBe(1);
    // Its end does, which meets a bare 429: no wait then, the next request runs at once.
    await vi.advanceTimersByTimeAsync(1_000);
    expect(cycles()).toBe(2);
    expect(statuses.at(-1)?.lastErrorCode).toBe(RATE_LIMITED);
    await scheduler.syncNow();
    expect(cycles()).toBe(3);
    expect(statuses.at(-1)?.lastErrorCode).toBeNull();
    scheduler.stop();
  });

  it('joins a cycle that is running and never rejects', async () => {
    const { scheduler, cycles } = setup([
      async () => {
        throw new Error('boom');
      },
    ]);
    const one = scheduler.syncNow();
    expect(scheduler.syncNow()).toBe(one);
    await expect(one).resolves.toBeUndefined();
    expect(cycles()).toBe(1);
  });
});
