// The root's sign-in: the sign-in action with its failure notice, and the token source the
// sync server's client reads (renewal on demand through refreshSession).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { UserManager, type User } from 'oidc-client-ts';
import {
  completeSignIn,
  SignInCancelled,
  sessionTokens,
  signInFailureOf,
  signInWithPopup,
  storedUserFits,
  SwitchIncomplete,
  type AccountSwitch,
  type AccountSwitchAsk,
  type AccountSwitchQuestion,
  type SignInFailure,
} from '../auth/signIn';
import { isCredentialStoreFailure, onCredentialStoreUnlocked } from '../auth/secureChunkStore';
import type { DatabaseAdapter } from '../data/adapter';
import type { TokenSource } from '../sync/apiClient';
import { reportFailure } from '../data/reportFailure';
import { pageFetch } from '../sync/apiClient';
import { stopWhenMade } from '../host';
import type { TextKey } from '../i18n/translator';

export type { SignInFailure };

/** The notice of a sign-in that did not complete. */
export function signInFailureText(failure: SignInFailure | null): TextKey {
  switch (failure) {
    case 'keyring':
      return 'auth.keyringUnavailable';
    case 'port-in-use':
      return 'syncIndicator.signInPortBusy';
    case 'mismatch':
      return 'syncIndicator.signInMismatch';
    case 'switch-incomplete':
      return 'auth.otherAccount.incomplete';
    case 'failed':
    case 'timed-out':
    case 'superseded':
    case 'cancelled':
    case null:
      return 'syncIndicator.signInFailed';
  }
}

export interface SignIn {
  readonly signIn: () => void;
  /** A sign-in waits for the browser; signing in again replaces it. */
  readonly inProgress: boolean;
  readonly failure: SignInFailure | null;
  readonly dismissFailure: () => void;
  /** Another account's data on this computer, while the user is asked what to do with it. */
  readonly otherAccount: AccountSwitchAsk | null;
  /** True removes that data and goes on as the new account; false cancels the sign-in. */
  readonly answerOtherAccount: (goOn: boolean) => void;
  readonly tokens: TokenSource;
}

/**
 * What a switch to another account needs of the rest of the page, read when it happens: the
 * sync held (its running cycle awaited) until the new account is registered, and the screens
 * told that the device was emptied.
 */
export interface SwitchControl {
  /** Stops new sync cycles and waits for the running one; the answer lets them run again. */
  readonly holdSync: () => Promise<() => void>;
  readonly dataChanged: (entityTypes: readonly string[]) => void;
}

/**
 * One sign-in: the user the keyring kept when there is one, else the browser's; another account's
 * data on this computer is asked about first. Going on drops the first account's user from the
 * page and holds sync until the new account is registered.
 */
async function signInOnce(options: {
  readonly userManager: UserManager;
  readonly adapter: DatabaseAdapter;
  readonly apiBaseUrl: string;
  readonly readStoredUser: () => Promise<User | null>;
  readonly ask: AccountSwitchQuestion;
  readonly dropFirstUser: () => void;
  readonly switchControl?: { readonly current: SwitchControl | null };
}): Promise<User> {
  const { userManager, adapter, apiBaseUrl, switchControl } = options;
  let releaseSync: (() => void) | null = null;
  const switching: Omit<AccountSwitch, 'userStore' | 'previousUser' | 'check'> = {
    ask: options.ask,
    beforeRemoval: async () => {
      // The first account's user and token leave the page before its data does, and no cycle
      // runs again until the new account is registered.
      options.dropFirstUser();
      releaseSync = (await switchControl?.current?.holdSync()) ?? null;
    },
    dataChanged: (types) => switchControl?.current?.dataChanged(types),
  };
  try {
    const found = await options.readStoredUser();
    if (!found) return await signInWithPopup(userManager, adapter, apiBaseUrl, undefined, switching);
    // A user the keyring kept is adopted only over this device's own data; over another
    // account's the user is asked, as at a sign-in.
    if (await storedUserFits(adapter, found)) return found;
    return await completeSignIn(found, adapter, apiBaseUrl, pageFetch, {
      ...switching,
      userStore: userManager,
      previousUser: null,
      check: 'storedUser',
    });
  } finally {
    (releaseSync as (() => void) | null)?.();
  }
}

export function useSignIn(
  userManager: unknown,
  adapter: DatabaseAdapter,
  apiBaseUrl: string,
  user: User | null,
  setUser: (user: User | null) => void,
  /** The stored user could not be read at start because the keyring was locked. */
  keyringLocked = false,
  switchControl?: { readonly current: SwitchControl | null },
): SignIn {
  const [failure, setFailure] = useState<SignInFailure | null>(null);
  // The start's locked keyring is told as a sign-in's would be, until dismissed or signed in again.
  const [startNoticeDone, setStartNoticeDone] = useState(false);
  const shownFailure = failure ?? (keyringLocked && !startNoticeDone ? 'keyring' : null);
  // Read through a reference, so that signing in or renewing does not rebuild the clients.
  const userRef = useRef(user);
  useEffect(() => {
    userRef.current = user;
  }, [user]);

  const [inProgress, setInProgress] = useState(false);
  const [otherAccount, setOtherAccount] = useState<AccountSwitchAsk | null>(null);
  const answerRef = useRef<((goOn: boolean) => void) | null>(null);
  // While the device changes hands no token of the first account leaves the page, not even a renewed one.
  const suspended = useRef(false);
  const askOtherAccount = useCallback(
    (other: AccountSwitchAsk) =>
      new Promise<boolean>((resolve) => {
        answerRef.current = resolve;
        setOtherAccount(other);
      }),
    [],
  );
  const answerOtherAccount = useCallback((goOn: boolean) => {
    const answer = answerRef.current;
    answerRef.current = null;
    setOtherAccount(null);
    answer?.(goOn);
  }, []);
  // The stored user read again while none is signed in: one the keyring held back at start
  // (locked then, unlocked since) comes back without the browser. Only a keyring that still
  // cannot be used fails it; any other failure reads as no stored user.
  const readStoredUser = useCallback(async (): Promise<User | null> => {
    if (!(userManager instanceof UserManager) || userRef.current) return null;
    return userManager.getUser().catch((error: unknown) => {
      if (isCredentialStoreFailure(error)) throw error;
      return null;
    });
  }, [userManager]);

  // Only the latest attempt reports: one that a newer attempt replaced ends silently.
  const attempts = useRef(0);
  const signIn = useCallback(() => {
    if (!(userManager instanceof UserManager)) return;
    const attempt = ++attempts.current;
    setFailure(null);
    setStartNoticeDone(true);
    setInProgress(true);
    const dropFirstUser = () => {
      suspended.current = true;
      userRef.current = null;
      setUser(null);
    };
    signInOnce({ userManager, adapter, apiBaseUrl, readStoredUser, ask: askOtherAccount, dropFirstUser, switchControl })
      .finally(() => {
        suspended.current = false;
      })
      .then(
        (signedIn) => {
          if (attempt === attempts.current) setInProgress(false);
          setUser(signedIn);
        },
        (error: unknown) => {
          // The device is the new account's now: it syncs as that account once the server answers.
          if (error instanceof SwitchIncomplete) setUser(error.user);
          // The first account's user went back to the store: it stays signed in, over its own data only.
          else if (error instanceof SignInCancelled && error.restored && !userRef.current) {
            const restored = error.restored;
            void storedUserFits(adapter, restored).then(
              (fits) => fits && !userRef.current && setUser(restored),
              () => undefined,
            );
          }
          const kind = signInFailureOf(error);
          if (kind === 'cancelled' && attempt === attempts.current) setInProgress(false);
          if (attempt !== attempts.current || kind === 'superseded' || kind === 'cancelled') return;
          // The failure's kind only: a token never reaches the log.
          reportFailure(`sign-in did not complete (${kind})`, error instanceof Error ? error.name : typeof error);
          setInProgress(false);
          setFailure(kind);
        },
      );
  }, [userManager, adapter, apiBaseUrl, setUser, askOtherAccount, readStoredUser, switchControl]);

  // The user unlocked the keyring the host found locked: the stored user is read as a sign-in
  // would read it, and the keyring's notice goes, whether or not a user was kept there.
  useEffect(() => {
    if (!(userManager instanceof UserManager)) return;
    let gone = false;
    const readAgain = () => {
      if (userRef.current) return;
      readStoredUser()
        .then(async (found) => (found && (await storedUserFits(adapter, found)) ? found : null))
        .then(
          (found) => {
            if (gone || userRef.current) return;
            setFailure((shown) => (shown === 'keyring' ? null : shown));
            setStartNoticeDone(true);
            // Another account's data is on record here: the next sign-in asks about it.
            if (found) setUser(found);
          },
          (error: unknown) =>
            reportFailure(
              'the stored user could not be read after the keyring was unlocked',
              error instanceof Error ? error.name : typeof error,
            ),
        );
    };
    // No host to tell of it (a page outside the program): nothing to listen to.
    const unlisten = stopWhenMade(onCredentialStoreUnlocked(readAgain));
    return () => {
      gone = true;
      unlisten();
    };
  }, [userManager, adapter, readStoredUser, setUser]);

  const tokens = useMemo<TokenSource>(() => {
    if (!(userManager instanceof UserManager)) {
      return {
        getAccessToken: () => (suspended.current ? null : (userRef.current?.access_token ?? null)),
        refreshAccessToken: async () => null,
      };
    }
    // Made at the first call, outside rendering: it reads the user through the reference.
    let session: TokenSource | null = null;
    const open = (): TokenSource =>
      (session ??= sessionTokens({
        userManager,
        currentUser: () => userRef.current,
        onRenewed: (renewed) => {
          // A renewal that ends while the device changes hands belongs to the account leaving it.
          if (suspended.current) return;
          // At once, so that a call refused just after this renewal takes the new token.
          userRef.current = renewed;
          setUser(renewed);
        },
      }));
    return {
      getAccessToken: () => (suspended.current ? null : open().getAccessToken()),
      refreshAccessToken: async (rejected) => {
        if (suspended.current) return null;
        const renewed = await (open().refreshAccessToken?.(rejected) ?? Promise.resolve(null));
        return suspended.current ? null : renewed;
      },
    };
  }, [userManager, setUser]);

  const dismissFailure = useCallback(() => {
    setFailure(null);
    setStartNoticeDone(true);
  }, []);
  return { signIn, inProgress, failure: shownFailure, dismissFailure, otherAccount, answerOtherAccount, tokens };
}
