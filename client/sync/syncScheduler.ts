// When sync cycles run: at start, every three minutes, and when the window
// comes back (at most once in 30 s); and the status the indicator shows.
import { ApiError, TOO_MANY_REQUESTS } from './apiEnvelope';
import { isNetworkFailure } from './syncClient';

export const PERIODIC_SYNC_INTERVAL_MS = 180_000;
export const RESUME_THROTTLE_MS = 30_000;

export interface SyncStatus {
  readonly offline: boolean;
  readonly syncing: boolean;
  /**
   * The server's code of the last cycle's failure other than a network one, or
   * null: a push the server keeps refusing shows as an error, not as
   * "Syncing…" for ever.
   */
  readonly lastErrorCode: string | null;
}

export type ResumeSubscriber = (callback: () => void) => () => void;

export interface SyncSchedulerOptions {
  readonly engine: { runSyncCycle(): Promise<void> };
  readonly periodicIntervalMs?: number;
  readonly resumeThrottleMs?: number;
  readonly now?: () => number;
  readonly subscribeResume?: ResumeSubscriber;
  readonly setIntervalFn?: (callback: () => void, ms: number) => unknown;
  readonly clearIntervalFn?: (handle: unknown) => void;
  readonly setTimeoutFn?: (callback: () => void, ms: number) => unknown;
  readonly clearTimeoutFn?: (handle: unknown) => void;
}

export interface SyncScheduler {
  start(): void;
  stop(): void;
  syncNow(): Promise<void>;
  /**
   * Starts no cycle until released and waits for the running one to end: the device can change
   * hands with no cycle of either account in between. Holds nest.
   */
  hold(): Promise<() => void>;
  getStatus(): SyncStatus;
  subscribeStatus(listener: (status: SyncStatus) => void): () => void;
}

/** Focus of the window, or the page becoming visible again. */
export const subscribeWindowResume: ResumeSubscriber = (callback) => {
  if (typeof window === 'undefined' || typeof document === 'undefined') return () => undefined;
  const onVisible = (): void => {
    if (document.visibilityState === 'visible') callback();
  };
  window.addEventListener('focus', callback);
  document.addEventListener('visibilitychange', onVisible);
  return () => {
    window.removeEventListener('focus', callback);
    document.removeEventListener('visibilitychange', onVisible);
  };
};

/** The code the indicator shows for a failed cycle. */
export const UNKNOWN_SYNC_ERROR = 'INTERNAL_ERROR';

/** The code the indicator shows for a 429 whose answer named none. */
export const RATE_LIMITED = 'RATE_LIMITED';

function failureCode(error: unknown): string {
  if (!(error instanceof ApiError)) return UNKNOWN_SYNC_ERROR;
  return error.code ?? (error.status === TOO_MANY_REQUESTS ? RATE_LIMITED : UNKNOWN_SYNC_ERROR);
}

export function createSyncScheduler(options: SyncSchedulerOptions): SyncScheduler {
  const now = options.now ?? Date.now;
  const interval = options.periodicIntervalMs ?? PERIODIC_SYNC_INTERVAL_MS;
  const throttle = options.resumeThrottleMs ?? RESUME_THROTTLE_MS;
  const subscribeResume = options.subscribeResume ?? subscribeWindowResume;
  const setIntervalFn = options.setIntervalFn ?? ((callback, ms) => setInterval(callback, ms));
  const clearIntervalFn = options.clearIntervalFn ?? ((handle) => clearInterval(handle as ReturnType<typeof setInterval>));
  const setTimeoutFn = options.setTimeoutFn ?? ((callback, ms) => setTimeout(callback, ms));
  const clearTimeoutFn = options.clearTimeoutFn ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  // While the server's wait lasts no cycle starts; one runs when it ends.
  let waitUntil = 0;
  let waitTimer: unknown = null;
  let status: SyncStatus = { offline: false, syncing: false, lastErrorCode: null };
  const listeners = new Set<(status: SyncStatus) => void>();
  let running: Promise<void> | null = null;
  let timer: unknown = null;
  let unsubscribeResume: (() => void) | null = null;
  let lastResume = 0;
  let holds = 0;

  function update(next: Partial<SyncStatus>): void {
    const merged = { ...status, ...next };
    if (
      merged.offline === status.offline &&
      merged.syncing === status.syncing &&
      merged.lastErrorCode === status.lastErrorCode
    )
      return;
    status = merged;
    for (const listener of [...listeners]) listener(status);
  }

  function waitAsAsked(ms: number): void {
    if (waitTimer !== null) clearTimeoutFn(waitTimer);
    waitUntil = now() + ms;
    waitTimer = setTimeoutFn(() => {
      waitTimer = null;
      waitUntil = 0;
      void cycle();
    }, ms);
  }

  function cycle(): Promise<void> {
    if (running) return running;
    if (holds > 0) return Promise.resolve();
    if (waitUntil !== 0 && now() < waitUntil) return Promise.resolve();
    update({ syncing: true });
    running = (async () => {
      try {
        await options.engine.runSyncCycle();
        update({ offline: false, lastErrorCode: null });
      } catch (error) {
        if (isNetworkFailure(error)) update({ offline: true });
        else update({ lastErrorCode: failureCode(error) });
        if (error instanceof ApiError && error.retryAfterMs !== null && error.retryAfterMs > 0) {
          waitAsAsked(error.retryAfterMs);
        }
      } finally {
        running = null;
        update({ syncing: false });
      }
    })();
    return running;
  }

  return {
    start() {
      if (timer !== null) return;
      if (waitUntil !== 0 && now() < waitUntil) waitAsAsked(waitUntil - now());
      void cycle();
      timer = setIntervalFn(() => void cycle(), interval);
      unsubscribeResume = subscribeResume(() => {
        const at = now();
        if (lastResume !== 0 && at - lastResume < throttle) return;
        lastResume = at;
        void cycle();
      });
    },
    stop() {
      if (timer !== null) clearIntervalFn(timer);
      timer = null;
      unsubscribeResume?.();
      unsubscribeResume = null;
      if (waitTimer !== null) clearTimeoutFn(waitTimer);
      waitTimer = null;
    },
    syncNow: () => cycle(),
    async hold() {
      holds += 1;
      let released = false;
      const release = () => {
        if (released) return;
        released = true;
        holds -= 1;
      };
      try {
        await running;
      } catch {
        // A failed cycle has ended all the same.
      }
      return release;
    },
    getStatus: () => status,
    subscribeStatus(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
