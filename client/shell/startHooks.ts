// The start-up chain's own hooks: the database start, the stored user, the
// reload tokens and the loads that wait for the database.
import { useCallback, useEffect, useState } from 'react';
import type { User } from 'oidc-client-ts';
import type { DatabaseAdapter } from '../data/adapter';
import { startDatabase } from './startup';

export const STORED_USER_WAIT_MS = 3000;

/** Where the stored user comes from (the sign-in service's user manager). */
export interface StoredUserSource {
  getUser(): Promise<User | null>;
}

/** A reload token and its bump. */
export function useToken(): [number, () => void] {
  const [token, setToken] = useState(0);
  const bump = useCallback(() => setToken((n) => n + 1), []);
  return [token, bump];
}

/**
 * While the database is ready: runs `load` and hands its answer to `apply`, again when `token`
 * or `load` changes (keep `load` stable with useCallback). A failure is logged as `failure` and
 * keeps what was loaded before; an answer that arrives after a re-run or unmount is dropped.
 */
export function useLoadWhenReady<T>(
  ready: boolean,
  token: number,
  load: () => Promise<T>,
  apply: (value: T) => void,
  failure: string,
): void {
  useEffect(() => {
    if (!ready) return;
    let cancelled = false;
    load().then(
      (value) => {
        if (!cancelled) apply(value);
      },
      (error: unknown) => {
        if (!cancelled) console.warn(failure, error);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [ready, token, load, apply, failure]);
}

/** The stored user. A failed load counts as signed out, and so does one that has not answered in
 * STORED_USER_WAIT_MS: start-up never waits on it. A late answer still counts. */
export function useStoredUser(userManager: StoredUserSource | null) {
  const [user, setUser] = useState<User | null>(null);
  const [authLoaded, setAuthLoaded] = useState(false);
  useEffect(() => {
    let cancelled = false;
    const settle = (stored: User | null) => {
      if (cancelled) return;
      setUser(stored);
      setAuthLoaded(true);
    };
    if (!userManager) {
      settle(null);
      return () => {
        cancelled = true;
      };
    }
    let answered = false;
    const wait = setTimeout(() => {
      if (!answered) settle(null);
    }, STORED_USER_WAIT_MS);
    userManager.getUser().then(
      (stored) => {
        answered = true;
        settle(stored);
      },
      (error: unknown) => {
        answered = true;
        console.warn('failed to load the stored user', error);
        settle(null);
      },
    );
    return () => {
      cancelled = true;
      clearTimeout(wait);
    };
  }, [userManager]);
  return { user, setUser, authLoaded };
}

/** Database chain: open, migrate, seed. `retry` (the error view's reload) runs it again. */
export function useDatabaseStart(adapter: DatabaseAdapter) {
  const [ready, setReady] = useState(false);
  const [dbError, setDbError] = useState<unknown>(null);
  const [retryToken, retry] = useToken();
  useEffect(() => {
    let cancelled = false;
    startDatabase(adapter).then(
      () => {
        if (cancelled) return;
        setDbError(null);
        setReady(true);
      },
      (error: unknown) => {
        if (!cancelled) setDbError(error ?? 'database start failed');
      },
    );
    return () => {
      cancelled = true;
    };
  }, [adapter, retryToken]);
  return { ready, dbError, retry };
}
