// The root's sign-in: the sign-in action with its failure notice, and the token source the
// sync server's client reads (renewal on demand through refreshSession).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { UserManager, type User } from 'oidc-client-ts';
import { sessionTokens, signInFailureOf, signInWithPopup, type OtherAccountData, type SignInFailure } from '../auth/signIn';
import { isCredentialStoreFailure, onCredentialStoreUnlocked } from '../auth/secureChunkStore';
import type { DatabaseAdapter } from '../data/adapter';
import type { TokenSource } from '../sync/apiClient';
import { reportFailure } from '../data/reportFailure';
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
  readonly otherAccount: OtherAccountData | null;
  /** True removes that data and goes on as the new account; false cancels the sign-in. */
  readonly answerOtherAccount: (goOn: boolean) => void;
  readonly tokens: TokenSource;
}

export function useSignIn(
  userManager: unknown,
  adapter: DatabaseAdapter,
  apiBaseUrl: string,
  user: User | null,
  setUser: (user: User | null) => void,
  /** The stored user could not be read at start because the keyring was locked. */
  keyringLocked = false,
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
  const [otherAccount, setOtherAccount] = useState<OtherAccountData | null>(null);
  const answerRef = useRef<((goOn: boolean) => void) | null>(null);
  const askOtherAccount = useCallback(
    (other: OtherAccountData) =>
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
    readStoredUser()
      .then((found) => {
        if (found) return found;
        return signInWithPopup(userManager, adapter, apiBaseUrl, undefined, askOtherAccount);
      })
      .then(
        (signedIn) => {
          if (attempt === attempts.current) setInProgress(false);
          setUser(signedIn);
        },
        (error: unknown) => {
          const kind = signInFailureOf(error);
          if (kind === 'cancelled' && attempt === attempts.current) setInProgress(false);
          if (attempt !== attempts.current || kind === 'superseded' || kind === 'cancelled') return;
          // The failure's kind only: a token never reaches the log.
          reportFailure(`sign-in did not complete (${kind})`, error instanceof Error ? error.name : typeof error);
          setInProgress(false);
          setFailure(kind);
        },
      );
  }, [userManager, adapter, apiBaseUrl, setUser, askOtherAccount, readStoredUser]);

  // The user unlocked the keyring the host found locked: the stored user is read as a sign-in
  // would read it, and the keyring's notice goes, whether or not a user was kept there.
  useEffect(() => {
    if (!(userManager instanceof UserManager)) return;
    let gone = false;
    const readAgain = () => {
      if (userRef.current) return;
      readStoredUser().then(
        (found) => {
          if (gone || userRef.current) return;
          setFailure((shown) => (shown === 'keyring' ? null : shown));
          setStartNoticeDone(true);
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
  }, [userManager, readStoredUser, setUser]);

  const tokens = useMemo<TokenSource>(() => {
    if (!(userManager instanceof UserManager)) {
      return { getAccessToken: () => userRef.current?.access_token ?? null, refreshAccessToken: async () => null };
    }
    // Made at the first call, outside rendering: it reads the user through the reference.
    let session: TokenSource | null = null;
    const open = (): TokenSource =>
      (session ??= sessionTokens({
        userManager,
        currentUser: () => userRef.current,
        onRenewed: (renewed) => {
          // At once, so that a call refused just after this renewal takes the new token.
          userRef.current = renewed;
          setUser(renewed);
        },
      }));
    return {
      getAccessToken: () => open().getAccessToken(),
      refreshAccessToken: (rejected) => open().refreshAccessToken?.(rejected) ?? Promise.resolve(null),
    };
  }, [userManager, setUser]);

  const dismissFailure = useCallback(() => {
    setFailure(null);
    setStartNoticeDone(true);
  }, []);
  return { signIn, inProgress, failure: shownFailure, dismissFailure, otherAccount, answerOtherAccount, tokens };
}
