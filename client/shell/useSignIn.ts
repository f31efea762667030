// The root's sign-in: the sign-in action with its failure notice, and the token source the
// sync server's client reads (renewal on demand through refreshSession).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { UserManager, type User } from 'oidc-client-ts';
import { refreshSession, signInWithPopup } from '../auth/signIn';
import { isCredentialStoreFailure } from '../auth/secureChunkStore';
import type { DatabaseAdapter } from '../data/adapter';
import type { TokenSource } from '../sync/apiClient';
import { reportFailure } from '../data/reportFailure';

/** Why the last sign-in did not complete: the credential store could not be used, or anything else. */
export type SignInFailure = 'keyring' | 'failed';

export interface SignIn {
  readonly signIn: () => void;
  readonly failure: SignInFailure | null;
  readonly dismissFailure: () => void;
  readonly tokens: TokenSource;
}

export function useSignIn(
  userManager: unknown,
  adapter: DatabaseAdapter,
  apiBaseUrl: string,
  user: User | null,
  setUser: (user: User | null) => void,
): SignIn {
  const [failure, setFailure] = useState<SignInFailure | null>(null);
  // Read through a reference, so that signing in or renewing does not rebuild the clients.
  const userRef = useRef(user);
  useEffect(() => {
    userRef.current = user;
  }, [user]);

  const signIn = useCallback(() => {
    if (!(userManager instanceof UserManager)) return;
    setFailure(null);
    signInWithPopup(userManager, adapter, apiBaseUrl).then(setUser, (error: unknown) => {
      // The failure's kind only: a token never reaches the log.
      reportFailure('sign-in did not complete', error instanceof Error ? error.name : typeof error);
      setFailure(isCredentialStoreFailure(error) ? 'keyring' : 'failed');
    });
  }, [userManager, adapter, apiBaseUrl, setUser]);

  const tokens = useMemo<TokenSource>(
    () => ({
      getAccessToken: () => userRef.current?.access_token ?? null,
      refreshAccessToken: async () => {
        if (!(userManager instanceof UserManager)) return null;
        const renewed = await refreshSession(userManager);
        userRef.current = renewed;
        setUser(renewed);
        return renewed?.access_token ?? null;
      },
    }),
    [userManager, setUser],
  );

  const dismissFailure = useCallback(() => setFailure(null), []);
  return { signIn, failure, dismissFailure, tokens };
}
