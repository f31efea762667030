// The sync client of the page: built once the database is ready, on the
// adapter's clock, with its scheduler started; torn down with the page.
import { useEffect, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { TokenSource } from '../sync/apiClient';
import { DEFAULT_API_BASE_URL } from '../sync/apiBase';
import { getClockContext } from '../changelog/clockContext';
import type { DataChangedEvent } from '../sync/dataChangedBus';
import { readActorId } from '../changelog/device';
import { createSyncClient, type SyncClient } from '../sync/syncClient';
import { createSyncScheduler, type SyncScheduler, type SyncStatus } from '../sync/syncScheduler';
import { engineRetryDelay } from './startup';
import { reportFailure } from '../data/reportFailure';

/** What sync needs of the signed-in user; the sign-in service provides it. */
export interface SyncTokenSource extends TokenSource {
  getSignedInSubject(): string | null;
}

export interface SyncSession {
  readonly client: SyncClient | null;
  readonly scheduler: SyncScheduler | null;
  readonly status: SyncStatus;
}

const kIdle: SyncStatus = { offline: false, syncing: false, lastErrorCode: null };

export function useSyncSession(options: {
  adapter: DatabaseAdapter;
  ready: boolean;
  tokens: SyncTokenSource;
  onDataChanged: (event: DataChangedEvent) => void;
  apiBaseUrl?: string;
  /** The signed-in subject, or null. */
  signedInAs?: string | null;
}): SyncSession {
  const { adapter, ready } = options;
  // The latest callbacks, read at call time, so a new user needs no new client.
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  const [session, setSession] = useState<{ client: SyncClient; scheduler: SyncScheduler } | null>(null);
  const [status, setStatus] = useState<SyncStatus>(kIdle);
  const [retries, setRetries] = useState(0);
  const failures = useRef(0);

  useEffect(() => {
    if (!ready) return;
    let cancelled = false;
    let retry: ReturnType<typeof setTimeout> | undefined;
    let teardown: (() => void) | undefined;
    // Every step of the build can throw (the clock context, the client, the scheduler's start): any failure
    // undoes what was built so far and is tried again on the same back-off.
    const build = async () => {
      const context = await getClockContext(adapter);
      if (cancelled) return;
      const undo: (() => void)[] = [];
      try {
        const tokens = latest.current.tokens;
        const client = createSyncClient({
          adapter,
          deviceId: context.actorId,
          apiBaseUrl: latest.current.apiBaseUrl ?? DEFAULT_API_BASE_URL,
          getAccessToken: () => latest.current.tokens.getAccessToken(),
          ...(tokens.refreshAccessToken
            ? {
                refreshAccessToken: (rejected: string) =>
                  latest.current.tokens.refreshAccessToken?.(rejected) ?? Promise.resolve(null),
              }
            : {}),
          getActorId: () => readActorId(adapter),
          getSignedInSubject: () => latest.current.tokens.getSignedInSubject(),
          hlcGenerator: context.hlcGenerator,
        });
        undo.push(() => client.cancelDebouncedPush());
        undo.push(client.subscribeDataChanged((event) => latest.current.onDataChanged(event)));
        const scheduler = createSyncScheduler({ engine: client });
        undo.push(scheduler.subscribeStatus(setStatus));
        // A push outside a cycle (after an edit) changes no status but may empty the
        // outbox: a fresh status object has the indicator count again.
        undo.push(client.subscribePushSettled(() => setStatus({ ...scheduler.getStatus() })));
        undo.push(() => scheduler.stop());
        scheduler.start();
        failures.current = 0;
        setSession({ client, scheduler });
        teardown = () => {
          for (const step of undo.reverse()) step();
        };
      } catch (error) {
        for (const step of undo.reverse()) step();
        throw error;
      }
    };
    build().catch((error: unknown) => {
      if (cancelled) return;
      reportFailure('sync engine build failed; retrying', error);
      const delay = engineRetryDelay(failures.current);
      failures.current += 1;
      retry = setTimeout(() => setRetries((n) => n + 1), delay);
    });
    return () => {
      cancelled = true;
      if (retry !== undefined) clearTimeout(retry);
      teardown?.();
    };
  }, [adapter, ready, retries]);

  // A sign-in syncs at once: what was written while signed out goes up and the
  // account's data comes down, instead of waiting for the next focus or interval.
  const signedInAs = options.signedInAs ?? null;
  const scheduler = session?.scheduler ?? null;
  useEffect(() => {
    if (scheduler === null || signedInAs === null) return;
    // A cycle already running (the start's, say) may have begun before this user was there and
    // sent nothing; joining it would leave the changes for the next interval, so one more runs.
    const joined = scheduler.getStatus().syncing;
    let gone = false;
    void scheduler.syncNow().then(() => {
      if (joined && !gone) void scheduler.syncNow();
    });
    return () => {
      gone = true;
    };
  }, [scheduler, signedInAs]);

  return { client: session?.client ?? null, scheduler, status };
}
