// Sign-in with OpenID Connect (authorization code with PKCE, a public client) in the system
// browser, the user kept in the credential store, and renewal only when the sync client asks.
import { ErrorResponse, UserManager, type INavigator, type User, type UserManagerSettings } from 'oidc-client-ts';
import type { DatabaseAdapter } from '../data/adapter';
import { pageFetch, type FetchFn, type TokenSource } from '../sync/apiClient';
import { DEFAULT_API_BASE_URL } from '../sync/apiBase';
import { registerDevice } from '../sync/registration';
import {
  otherAccountOnDevice,
  removedTypes,
  removeOtherAccountData,
  type AccountCheck,
  type OtherAccountData,
} from '../sync/accountSwitch';
import { seedWorkspacesAgain } from '../workspaces/workspaceStore';
import {
  DESKTOP_REDIRECT_URI,
  OIDC_AUTHORITY,
  OIDC_CLIENT_ID,
  OIDC_SCOPES,
  TOKEN_REQUEST_TIMEOUT_S,
  type AuthState,
} from './config';
import { desktopLoopbackDeps, LoopbackNavigator, SignInStopped, type LoopbackNavigatorDeps } from './loopbackNavigator';
import { isCredentialStoreFailure, NativeSecureStore, type SecureStoreBackend } from './secureChunkStore';
import { TokenStore } from './tokenStore';

export function createUserManager(
  backend: SecureStoreBackend,
  deps: LoopbackNavigatorDeps,
  overrides: Partial<UserManagerSettings> = {},
  navigator?: INavigator,
): UserManager {
  const store = new TokenStore(backend);
  const settings: UserManagerSettings = {
    authority: OIDC_AUTHORITY,
    client_id: OIDC_CLIENT_ID,
    redirect_uri: DESKTOP_REDIRECT_URI,
    response_type: 'code',
    scope: OIDC_SCOPES,
    userStore: store,
    stateStore: store,
    automaticSilentRenew: false,
    requestTimeoutInSeconds: TOKEN_REQUEST_TIMEOUT_S,
    ...overrides,
  };
  return new UserManager(settings, undefined, navigator ?? new LoopbackNavigator(deps));
}

export function createDesktopUserManager(): UserManager {
  return createUserManager(new NativeSecureStore(), desktopLoopbackDeps);
}

export type { OtherAccountData };

/** What the user is asked about: the data on this computer, and the account signing in. */
export interface AccountSwitchAsk extends OtherAccountData {
  /** The name of the account signing in, as its sign-in shows it. */
  readonly signingInAs: string;
}

/** Asked when this computer holds another account's data: true removes it and goes on, false cancels. */
export type AccountSwitchQuestion = (other: AccountSwitchAsk) => Promise<boolean>;

/** The user chose to keep the other account's data: the sign-in ends and nothing of it stays. */
export class SignInCancelled extends Error {
  override readonly name = 'SignInCancelled';

  /** The user the store holds again, the one from before this sign-in, or null. */
  constructor(readonly restored: User | null = null) {
    super("the sign-in was cancelled to keep the other account's data");
  }
}

/**
 * The other account's data was removed, but a later step (the new seeds, storing the new user,
 * its registration) failed: the device is the new account's, and its data comes once sync reaches
 * the server.
 */
export class SwitchIncomplete extends Error {
  override readonly name = 'SwitchIncomplete';

  constructor(
    readonly user: User,
    override readonly cause: unknown,
  ) {
    super("the sign-in did not complete after the other account's data was removed");
  }
}

/** The account's name as the user knows it: its display name, else its e-mail, else its subject. */
export function accountNameOf(user: User): string {
  const { name, preferred_username: username, email, sub } = user.profile;
  for (const candidate of [name, username, email])
    if (typeof candidate === 'string' && candidate.trim() !== '') return candidate;
  return sub;
}

/** How a sign-in meets another account's data on this computer. */
export interface AccountSwitch {
  readonly userStore: Pick<UserManager, 'removeUser' | 'storeUser'>;
  readonly ask: AccountSwitchQuestion;
  /** The user the store held before this sign-in: put back while the user is asked. */
  readonly previousUser?: User | null;
  /** A fresh sign-in, or a user the keyring kept (see `AccountCheck`). */
  readonly check?: AccountCheck;
  /** Runs before the removal: the first account's sync stops and its session leaves the page. */
  readonly beforeRemoval?: () => Promise<void>;
  /** Told right after the removal and the new seeds, with every type they changed. */
  readonly dataChanged?: (entityTypes: readonly string[]) => void;
}

/** Whether a user the keyring kept may be adopted: no other account is on record on this device. */
export async function storedUserFits(adapter: DatabaseAdapter, user: User): Promise<boolean> {
  return (await otherAccountOnDevice(adapter, user.profile.sub, 'storedUser')) === null;
}

/**
 * Registers this device with the sync server for the new user, then hands the user back. When
 * the device holds another account's data, the store gets back the user it held before (or none)
 * while the user is asked, so neither a sync nor a restart meanwhile goes on as the new account;
 * going on empties the device, seeds it as a start does and stores the user again before
 * registering.
 */
export async function completeSignIn(
  user: User,
  adapter: DatabaseAdapter,
  apiBaseUrl: string,
  fetchFn: FetchFn,
  switching?: AccountSwitch,
): Promise<User> {
  const subject = user.profile.sub;
  const registration = { apiBaseUrl, accessToken: user.access_token, fetchFn, subject, name: accountNameOf(user) };
  const other = switching ? await otherAccountOnDevice(adapter, subject, switching.check ?? 'signIn') : null;
  if (!switching || !other) {
    await registerDevice(adapter, registration);
    return user;
  }
  // A failure here is the keyring's: the sign-in ends with its notice and nothing is adopted.
  const previous = switching.previousUser ?? null;
  if (previous) await switching.userStore.storeUser(previous);
  else await switching.userStore.removeUser();
  if (!(await switching.ask({ ...other, signingInAs: accountNameOf(user) }))) throw new SignInCancelled(previous);
  await switching.beforeRemoval?.();
  await removeOtherAccountData(adapter);
  // From here on the device is the new account's, whatever fails: the screens show it emptied,
  // and a failure says so.
  try {
    try {
      await seedWorkspacesAgain(adapter);
    } finally {
      switching.dataChanged?.(removedTypes());
    }
    await switching.userStore.storeUser(user);
    await registerDevice(adapter, registration);
  } catch (error) {
    throw new SwitchIncomplete(user, error);
  }
  return user;
}

/**
 * The desktop sign-in: the provider's pages in the system browser, the redirect through the
 * loopback listener, the user stored, then the device registered. Rejects on any failure; a
 * registration failure comes after the user was stored, so the next start finds it. With a
 * question, another account's data on the device is asked about first.
 */
export async function signInWithPopup(
  userManager: UserManager,
  adapter: DatabaseAdapter,
  apiBaseUrl: string = DEFAULT_API_BASE_URL,
  fetchFn: FetchFn = pageFetch,
  askAccountSwitch?: AccountSwitchQuestion | Omit<AccountSwitch, 'userStore' | 'previousUser' | 'check'>,
): Promise<User> {
  const asking = typeof askAccountSwitch === 'function' ? { ask: askAccountSwitch } : askAccountSwitch;
  // The client stores the new user over the one it held: that one goes back if the new one stops.
  const previousUser = asking ? await userManager.getUser() : null;
  const user = await userManager.signinPopup();
  const switching = asking ? { ...asking, userStore: userManager, previousUser, check: 'signIn' as const } : undefined;
  return completeSignIn(user, adapter, apiBaseUrl, fetchFn, switching);
}

/**
 * Why a sign-in did not complete, as the user is told: the credential store could not be used,
 * the loopback port is taken, the answer belonged to no sign-in of this program, the wait ran
 * out, a newer attempt replaced it or the user cancelled it (nothing to tell), the new account's
 * registration failed after the other account's data was removed, or anything else.
 */
export type SignInFailure =
  'keyring' | 'port-in-use' | 'mismatch' | 'timed-out' | 'superseded' | 'cancelled' | 'switch-incomplete' | 'failed';

export function signInFailureOf(error: unknown): SignInFailure {
  if (isCredentialStoreFailure(error)) return 'keyring';
  if (error instanceof SignInStopped) return error.stop;
  if (error instanceof SignInCancelled) return 'cancelled';
  if (error instanceof SwitchIncomplete) return 'switch-incomplete';
  // The client's own words for an answer whose state it never stored (or already used).
  if (error instanceof Error && error.message.includes('No matching state')) return 'mismatch';
  return 'failed';
}

export function isInvalidGrant(error: unknown): boolean {
  if (error instanceof ErrorResponse) return error.error === 'invalid_grant';
  if (typeof error !== 'object' || error === null) return false;
  const { error: code, message } = error as { error?: unknown; message?: unknown };
  return code === 'invalid_grant' || (typeof message === 'string' && message.includes('invalid_grant'));
}

const renewals = new WeakMap<UserManager, Promise<User | null>>();

async function renew(userManager: UserManager): Promise<User | null> {
  const stored = await userManager.getUser();
  // Without a refresh token the client would try a hidden frame at the loopback address, which
  // never answers here: there is nothing to renew with.
  if (!stored?.refresh_token) return null;
  try {
    return await userManager.signinSilent();
  } catch (error) {
    if (!isInvalidGrant(error)) throw error;
    await userManager.removeUser();
    return null;
  }
}

/**
 * A renewed user, or null when there is none to renew or the provider refused the grant (the
 * stored user is then removed: the one way to end up signed out). One renewal runs at a time
 * per user manager; callers during it share its result.
 */
export function refreshSession(userManager: UserManager): Promise<User | null> {
  const running = renewals.get(userManager);
  if (running) return running;
  const renewal = renew(userManager).finally(() => renewals.delete(userManager));
  renewals.set(userManager, renewal);
  return renewal;
}

/**
 * The signed-in user's tokens as every server call reads them. A renewal after a 401 is shared
 * by every call that the server refused with the same token: one that arrives after the
 * renewal has finished gets the renewed token at once instead of renewing again, so one expiry
 * costs one renewal, however many calls met it.
 */
export function sessionTokens(options: {
  readonly userManager: UserManager;
  /** The current user, read at call time. */
  readonly currentUser: () => User | null;
  /** Takes the renewed user, or null when the session ended. */
  readonly onRenewed: (user: User | null) => void;
}): TokenSource {
  let renewedFrom: { rejected: string; renewal: Promise<string | null> } | null = null;
  return {
    getAccessToken: () => options.currentUser()?.access_token ?? null,
    refreshAccessToken(rejected) {
      const current = options.currentUser()?.access_token ?? null;
      if (current !== null && current !== rejected) return Promise.resolve(current);
      if (renewedFrom?.rejected === rejected) return renewedFrom.renewal;
      const renewal = refreshSession(options.userManager).then((user) => {
        // The store holds another account's user while its sign-in asks about this computer's data:
        // this page's session is not carried on with it.
        const current = options.currentUser();
        if (user && current && user.profile.sub !== current.profile.sub) return null;
        options.onRenewed(user);
        return user?.access_token ?? null;
      });
      renewedFrom = { rejected, renewal };
      // A failed renewal may be tried again by the next call.
      renewal.catch(() => {
        if (renewedFrom?.renewal === renewal) renewedFrom = null;
      });
      return renewal;
    },
  };
}

export function authStateOf(user: User | null): AuthState {
  if (!user) return 'signed-out';
  return user.expired === true ? 'sign-in-to-sync' : 'signed-in';
}
