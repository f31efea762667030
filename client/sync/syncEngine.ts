// The order of sync work: every push and pull runs on one serial chain, so
// they never overlap, and a request for a push or pull that has not started
// yet joins the one already waiting.
import type { DatabaseAdapter } from '../data/adapter';
import type { HlcGenerator } from '../data/clock';
import { readDeviceSyncStatus } from './apiEnvelope';
import { createDataChangedBus, NEEDS_ATTENTION_TYPE, type DataChangedBus, type DataChangedListener } from './dataChangedBus';
import { PUSH_DEBOUNCE_MS } from '../changelog/limits';
import { pullPages, type PullFn } from './pull';
import { pushOutbox, type RemapFollowers, type PushFn } from './push';

export interface SyncEngineOptions {
  readonly adapter: DatabaseAdapter;
  /** The local device id. */
  readonly deviceId: string;
  readonly pushFn: PushFn;
  readonly pullFn: PullFn;
  readonly hlcGenerator?: HlcGenerator;
  readonly debounceMs?: number;
  readonly dataChanged?: DataChangedBus;
  readonly beforePull?: () => Promise<void>;
  readonly remapFollowers?: RemapFollowers;
  /** False while nothing could be sent (signed out): the push then leaves the queue unread. */
  readonly canSend?: () => Promise<boolean>;
}

export interface SyncEngine {
  scheduleDebouncedPush(): void;
  cancelDebouncedPush(): void;
  pushNow(): Promise<void>;
  pullNow(): Promise<void>;
  /** Settles once every push and pull queued so far has ended, however it ended. */
  whenIdle(): Promise<void>;
  subscribeDataChanged(listener: DataChangedListener): () => void;
  /** Called after every push, sent or failed: the outbox may have changed. */
  subscribePushSettled(listener: () => void): () => void;
  notifyNeedsAttentionResolved(entityType?: string | null): void;
}

export function createSyncEngine(options: SyncEngineOptions): SyncEngine {
  const { adapter } = options;
  const bus = options.dataChanged ?? createDataChangedBus();
  const debounceMs = options.debounceMs ?? PUSH_DEBOUNCE_MS;
  let chain: Promise<unknown> = Promise.resolve();
  let queuedPush: Promise<void> | null = null;
  let queuedPull: Promise<void> | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const pushListeners = new Set<() => void>();

  function enqueue(task: () => Promise<void>): Promise<void> {
    const run = chain.then(task, task);
    // The next task runs whatever this one did; its caller sees the failure through `run`.
    chain = run.catch(() => undefined);
    return run;
  }

  async function updateRequired(): Promise<boolean> {
    return (await readDeviceSyncStatus(adapter)).updateRequired;
  }

  async function push(): Promise<void> {
    if (await updateRequired()) return;
    if (options.canSend && !(await options.canSend())) return;
    await pushOutbox(adapter, options.pushFn, {
      hlcGenerator: options.hlcGenerator,
      dataChanged: bus,
      remapFollowers: options.remapFollowers,
    });
  }

  async function pull(): Promise<void> {
    if (await updateRequired()) return;
    if (options.beforePull) {
      await options.beforePull();
      if (await updateRequired()) return;
    }
    await pullPages(adapter, options.pullFn, {
      deviceId: options.deviceId,
      hlcGenerator: options.hlcGenerator,
      dataChanged: bus,
    });
  }

  const engine: SyncEngine = {
    scheduleDebouncedPush() {
      clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        // A failed push leaves its changes queued for the next cycle, whose status shows the failure.
        engine.pushNow().catch(() => undefined);
      }, debounceMs);
    },
    cancelDebouncedPush() {
      clearTimeout(timer);
      timer = undefined;
    },
    pushNow() {
      if (queuedPush) return queuedPush;
      const run = enqueue(() => {
        queuedPush = null;
        return push();
      });
      queuedPush = run;
      const settled = (): void => {
        for (const listener of [...pushListeners]) listener();
      };
      run.then(settled, settled);
      return run;
    },
    pullNow() {
      if (queuedPull) return queuedPull;
      const run = enqueue(() => {
        queuedPull = null;
        return pull();
      });
      queuedPull = run;
      return run;
    },
    whenIdle: () => chain.then(() => undefined),
    subscribeDataChanged: (listener) => bus.subscribe(listener),
    subscribePushSettled(listener) {
      pushListeners.add(listener);
      return () => pushListeners.delete(listener);
    },
    notifyNeedsAttentionResolved(entityType) {
      bus.emit('needs-attention', entityType ? [entityType, NEEDS_ATTENTION_TYPE] : [NEEDS_ATTENTION_TYPE]);
    },
  };
  return engine;
}
