// The start-up chain's own hooks: the database start, the stored user, the
// reload tokens and the loads that wait for the database.
import { useCallback, useEffect, useState } from 'react';
import type { User } from 'oidc-client-ts';
import type { DatabaseAdapter } from '../data/adapter';
import { startDatabase, takeEarlyStart } from './startup';
import { useLatestRun } from '../data/useLatestLoad';
import { reportFailure } from '../data/reportFailure';
import { isCredentialStoreFailure } from '../auth/secureChunkStore';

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

/** The stored user. A failed load counts as signed out, and so does one that has not answered in
 * STORED_USER_WAIT_MS: start-up never waits on it. A late answer still counts. `keyringLocked`
 * says the load failed because the credential store could not be used (locked or not running):
 * the user is then likely stored and comes back once it can be read again. */
export function useStoredUser(
  userManager: StoredUserSource | null,
  /** False for a stored user that must not be adopted here (another account's data is on record). */
  vet?: (user: User) => Promise<boolean>,
) {
  const [user, setUser] = useState<User | null>(null);
  const [authLoaded, setAuthLoaded] = useState(false);
  const [keyringLocked, setKeyringLocked] = useState(false);
  const loadUser = useCallback(async () => {
    const stored = userManager ? await userManager.getUser() : null;
    return stored && vet && !(await vet(stored)) ? null : stored;
  }, [userManager, vet]);
  const settle = useCallback((stored: User | null) => {
    setUser(stored);
    setKeyringLocked(false);
    setAuthLoaded(true);
  }, []);
  useLatestRun(loadUser, 0, settle, (error) => {
    reportFailure('failed to load the stored user', error);
    settle(null);
    setKeyringLocked(isCredentialStoreFailure(error));
  });
  useEffect(() => {
    if (!userManager) return;
    // Still signed out (the initial state) until the answer comes.
    const wait = setTimeout(() => setAuthLoaded(true), STORED_USER_WAIT_MS);
    return () => clearTimeout(wait);
  }, [userManager]);
  return { user, setUser, authLoaded, keyringLocked };
}

/** Database chain: open, migrate, seed. `retry` (the error view's reload) runs it again. */
export function useDatabaseStart(adapter: DatabaseAdapter) {
  const [ready, setReady] = useState(false);
  const [dbError, setDbError] = useState<unknown>(null);
  const [retryToken, retry] = useToken();
  const start = useCallback(() => takeEarlyStart(adapter) ?? startDatabase(adapter), [adapter]);
  useLatestRun(
    start,
    retryToken,
    () => {
      setDbError(null);
      setReady(true);
    },
    (error) => setDbError(error ?? 'database start failed'),
  );
  return { ready, dbError, retry };
}
