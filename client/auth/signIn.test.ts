// The sign-in service against the test identity provider and the test sync server, the user
// kept by the real credential commands (quorvane-bridge on a keyring of its own). The system
// browser is the provider's stand-in that follows its pages over HTTP.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ErrorResponse, type UserManager } from 'oidc-client-ts';
import { followAuthorization } from '../../tools/identity-provider/browser';
import { startIdentityProvider, type IdentityProvider } from '../../tools/identity-provider/provider';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { HostRejection } from '../host';
import { runMigrations } from '../data/migrations';
import { readActorId } from '../changelog/device';
import { startBridgeHost, type BridgeHost } from '../test-support/bridge';
import { OIDC_CLIENT_ID } from './config';
import { LoopbackNavigator, SignInStopped, type LoopbackNavigatorDeps } from './loopbackNavigator';
import { NativeSecureStore } from './secureChunkStore';
import { ensureDeviceId } from '../changelog/device';
import { createApiClient } from '../sync/apiClient';
import { aiUsageRequest } from '../sync/wire';
import {
  authStateOf,
  completeSignIn,
  createUserManager,
  isInvalidGrant,
  refreshSession,
  sessionTokens,
  signInFailureOf,
  signInWithPopup,
  storedUserFits,
  SignInCancelled,
  SwitchIncomplete,
  type AccountSwitchAsk,
} from './signIn';
import { displayNameOf } from '../../tools/identity-provider/provider';
import { readMarker, SIGNED_IN_NAME_MARKER, SIGNED_IN_SUBJECT_MARKER } from '../sync/postUpgradePass';
import { seedWorkspacesAgain } from '../workspaces/workspaceStore';
import { signInFailureText } from '../shell/useSignIn';

let host: BridgeHost;
let adapter: DatabaseAdapter;
let idp: IdentityProvider;
let sync: SyncServer;

beforeAll(async () => {
  host = startBridgeHost(undefined, { keyring: true });
  adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  await runMigrations(adapter);
  [idp, sync] = await Promise.all([startIdentityProvider(), startSyncServer()]);
  // The sync server takes the provider's tokens as they are issued.
  idp.onAccessToken(({ token, subject }) => sync.addToken(token, subject));
});
afterAll(async () => {
  await Promise.all([idp.close(), sync.close()]);
  await host.close();
});

/** The loopback operations, with the system browser played by the provider's stand-in. */
function browserDeps(log: string[] = []): LoopbackNavigatorDeps {
  let deliver: ((url: string) => void) | null = null;
  return {
    startLoopbackServer: (port) => (log.push(`start ${port}`), Promise.resolve(port)),
    onLoopbackUrl: (callback) => {
      deliver = callback;
      return Promise.resolve(() => log.push('unsubscribe'));
    },
    openExternalUrl: async (url) => {
      log.push('open');
      deliver?.(await followAuthorization(url));
    },
    cancelLoopbackServer: (port) => (log.push(`cancel ${port}`), Promise.resolve()),
  };
}

const manager = (deps = browserDeps()): UserManager => createUserManager(new NativeSecureStore(), deps, { authority: idp.issuer });

async function signIn(account: string) {
  idp.signInAutomatically(account);
  const log: string[] = [];
  const user = await signInWithPopup(manager(browserDeps(log)), adapter, sync.url);
  return { user, log };
}

beforeEach(() => {
  sync.faults.clear();
});

describe('signing in through the system browser', () => {
  it('stores the user in the credential store and registers the device', async () => {
    const { user, log } = await signIn('alice');
    expect(user.profile.sub).toBe('alice');
    expect(user.refresh_token).toBeTruthy();
    expect(authStateOf(user)).toBe('signed-in');
    expect(log).toEqual(['start 8734', 'open', 'unsubscribe', 'cancel 8734']);

    // Under the client's own key, in chunks that each fit one credential.
    const stored = await new NativeSecureStore().get(`user:${idp.issuer}:${OIDC_CLIENT_ID}.count`);
    expect(stored).toMatch(/^\d+:\d+$/);
    expect(await readActorId(adapter)).toBe([...(sync.state.accounts.get('alice')?.devices.values() ?? [])][0]);

    // A restart: a new user manager over the same store finds the user.
    expect((await manager().getUser())?.profile.sub).toBe('alice');
  });

  it('rejects when the device cannot be registered, with the user already stored', async () => {
    sync.faults.answerNext({ path: '/devices/register' }, { status: 500, body: { content: null, messages: [] } });
    idp.signInAutomatically('bob');
    await expect(signInWithPopup(manager(), adapter, sync.url)).rejects.toThrow();
    expect((await manager().getUser())?.profile.sub).toBe('bob');
  });
});

describe('another account signing in on this computer', () => {
  /** This device as alice's, registered at her sign-in, with a task of hers. */
  async function aliceDevice(): Promise<UserManager> {
    await adapter.writeAtomic([
      { sql: 'DELETE FROM _sync_marker WHERE name IN (?, ?)', params: [SIGNED_IN_SUBJECT_MARKER, SIGNED_IN_NAME_MARKER] },
      { sql: 'DELETE FROM task', params: [] },
    ]);
    await seedWorkspacesAgain(adapter);
    await signIn('alice');
    const work = (await adapter.select("SELECT id FROM workspace WHERE seed_key = 'work'"))[0]?.id;
    await adapter.execute("INSERT INTO task (id, title, status, workspace_id, created_at) VALUES ('alice-task', 'A', 'backlog', ?, ?)", [
      work,
      new Date().toISOString(),
    ]);
    idp.signInAutomatically('bob');
    return manager();
  }

  const taskIds = async () => (await adapter.select('SELECT id FROM task ORDER BY id')).map((row) => String(row.id));

  it("cancel puts the first account's user back in the store, and the question names both accounts", async () => {
    const um = await aliceDevice();
    expect(await readMarker(adapter, SIGNED_IN_NAME_MARKER)).toBe(displayNameOf('alice'));
    const asked: AccountSwitchAsk[] = [];
    let storedWhileAsked: string | undefined;
    const error = await signInWithPopup(um, adapter, sync.url, undefined, async (question) => {
      asked.push(question);
      storedWhileAsked = (await manager().getUser())?.profile.sub;
      return false;
    }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SignInCancelled);
    expect((error as SignInCancelled).restored?.profile.sub).toBe('alice');
    expect(asked).toEqual([
      { subject: 'alice', name: displayNameOf('alice'), unsentChanges: expect.any(Number), signingInAs: displayNameOf('bob') },
    ]);
    // Never bob's while the user was asked, and alice's again after the answer.
    expect(storedWhileAsked).toBe('alice');
    expect((await manager().getUser())?.profile.sub).toBe('alice');
    expect(await taskIds()).toEqual(['alice-task']);
  });

  it('going on stops the first account first, tells every screen at once of the emptied device, and names a failed registration', async () => {
    const um = await aliceDevice();
    const steps: string[] = [];
    sync.faults.answerNext({ path: '/devices/register' }, { status: 503, body: { content: null, messages: [] } });
    const error = await signInWithPopup(um, adapter, sync.url, undefined, {
      ask: () => Promise.resolve(true),
      beforeRemoval: async () => {
        steps.push(`stopped with ${(await taskIds()).join()}`);
      },
      dataChanged: (types) => {
        steps.push('told');
        expect(types).toEqual(expect.arrayContaining(['task', 'workspace', 'setting', 'needs_attention']));
      },
    }).catch((e: unknown) => e);
    expect(steps).toEqual(['stopped with alice-task', 'told']);
    expect(error).toBeInstanceOf(SwitchIncomplete);
    expect(signInFailureOf(error)).toBe('switch-incomplete');
    expect(signInFailureText(signInFailureOf(error))).toBe('auth.otherAccount.incomplete');
    // The device is bob's, seeded afresh, and his user stored: sync registers it once the server answers.
    expect((error as SwitchIncomplete).user.profile.sub).toBe('bob');
    expect((await manager().getUser())?.profile.sub).toBe('bob');
    expect(await taskIds()).toEqual([]);
    expect(await adapter.select('SELECT seed_key FROM workspace ORDER BY seed_key')).toEqual([{ seed_key: 'home' }, { seed_key: 'work' }]);
    expect(await readMarker(adapter, SIGNED_IN_SUBJECT_MARKER)).toBeNull();
  });

  it("adopts a kept user only over its own account's data, and ends with the keyring's notice when it cannot be taken back", async () => {
    const um = await aliceDevice();
    const bob = await um.signinPopup();
    await um.storeUser((await manager().getUser()) ?? bob);
    const alice = (await adapter.select('SELECT 1 FROM task'))?.length;
    expect(alice).toBe(1);
    expect(await storedUserFits(adapter, bob)).toBe(false);
    const ask = vi.fn(() => Promise.resolve(true));
    const locked = new HostRejection("Couldn't access platform storage: locked", 'unavailable');
    const error = await completeSignIn(bob, adapter, sync.url, fetch, {
      ask,
      check: 'storedUser',
      userStore: { removeUser: () => Promise.reject(locked), storeUser: () => Promise.resolve() },
    }).catch((e: unknown) => e);
    expect(signInFailureOf(error)).toBe('keyring');
    expect(ask).not.toHaveBeenCalled();
    expect(await taskIds()).toEqual(['alice-task']);
    expect(await readMarker(adapter, SIGNED_IN_SUBJECT_MARKER)).toBe('alice');
  });
});

describe('renewal on demand', () => {
  it('renews once for callers that ask together, and stores the renewed user', async () => {
    const { user } = await signIn('carol');
    const um = manager();
    const issuedBefore = idp.accessTokens.length;
    const [first, second] = await Promise.all([refreshSession(um), refreshSession(um)]);
    expect(first).toBe(second);
    expect(idp.accessTokens.length).toBe(issuedBefore + 1);
    expect(first?.access_token).not.toBe(user.access_token);
    expect((await manager().getUser())?.access_token).toBe(first?.access_token);
  });

  it('renews an expired token once for every call the server refused with it, then sends each again', async () => {
    const { user } = await signIn('grace');
    let current: typeof user | null = user;
    const renewedUsers: (typeof user | null)[] = [];
    const tokens = sessionTokens({
      userManager: manager(),
      currentUser: () => current,
      onRenewed: (renewed) => {
        current = renewed;
        renewedUsers.push(renewed);
      },
    });
    const api = createApiClient({ adapter, deviceId: await ensureDeviceId(adapter), apiBaseUrl: sync.url, ...tokens });
    for (const token of await idp.expireAccessTokens('grace')) sync.revokeToken(token);
    const issuedBefore = idp.accessTokens.length;
    sync.requests.length = 0;

    // Three calls at once meet the expiry, and a fourth is refused after the renewal has finished.
    const together = await Promise.all([api.call(aiUsageRequest()), api.call(aiUsageRequest()), api.call(aiUsageRequest())]);
    expect(await tokens.refreshAccessToken?.(user.access_token)).toBe(current?.access_token);

    expect(idp.accessTokens.length).toBe(issuedBefore + 1);
    expect(renewedUsers).toHaveLength(1);
    expect(together.map((answer) => answer?.content)).toEqual(Array(3).fill(expect.objectContaining({ budgetUsd: 10 })));
    const sent = sync.requests.map((r) => r.headers.authorization?.replace('Bearer ', ''));
    expect(sent.filter((t) => t === user.access_token)).toHaveLength(3);
    expect(sent.filter((t) => t === current?.access_token)).toHaveLength(3);
    expect(authStateOf(current)).toBe('signed-in');
  });

  it('removes the stored user when the provider refuses the grant', async () => {
    await signIn('dave');
    await idp.revokeGrants('dave');
    const um = manager();
    expect(await refreshSession(um)).toBeNull();
    expect(await manager().getUser()).toBeNull();
  });

  it('keeps the stored user when the renewal fails for another reason', async () => {
    await signIn('erin');
    const um = createUserManager(new NativeSecureStore(), browserDeps(), {
      authority: idp.issuer,
      metadataSeed: { token_endpoint: 'http://127.0.0.1:9/token' },
    });
    await expect(refreshSession(um)).rejects.toBeDefined();
    expect((await manager().getUser())?.profile.sub).toBe('erin');
  });
});

describe('the loopback navigator', () => {
  it('waits past answers that are not its own, and takes its own', async () => {
    const deps = browserDeps();
    let callback: ((url: string) => void) | null = null;
    deps.onLoopbackUrl = (cb) => ((callback = cb), Promise.resolve(() => undefined));
    deps.openExternalUrl = () => Promise.resolve();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      const window = await new LoopbackNavigator(deps).prepare();
      const answer = window.navigate({ url: 'https://id.example/auth?state=mine' });
      const deliver = await vi.waitFor(() => {
        if (!callback) throw new Error('not listening yet');
        return callback;
      });
      for (const foreign of [
        'http://127.0.0.1:8734/callback?code=x&state=theirs',
        'http://127.0.0.1:8734/callback?code=x',
        'not an address',
      ])
        deliver(foreign);
      deliver('http://127.0.0.1:8734/callback?code=c&state=mine');
      await expect(answer).resolves.toEqual({ url: 'http://127.0.0.1:8734/callback?code=c&state=mine' });
      // The kind of each answer passed over, never its address (a code is in it).
      expect(warn.mock.calls.map((call) => call[1])).toEqual([
        'an answer with another state',
        'an answer without a state',
        'an answer without a state',
      ]);
      expect(JSON.stringify(warn.mock.calls)).not.toContain('code=');
    } finally {
      warn.mockRestore();
    }
  });

  it('stops listening and unsubscribes when the browser cannot be opened', async () => {
    const log: string[] = [];
    const deps = browserDeps(log);
    deps.openExternalUrl = () => Promise.reject(new HostRejection('Not allowed to open url x'));
    const window = await new LoopbackNavigator(deps).prepare();
    await expect(window.navigate({ url: 'https://id.example/auth' })).rejects.toThrow('Not allowed to open url x');
    expect(log).toEqual(['start 8734', 'unsubscribe', 'cancel 8734']);
    await expect(new LoopbackNavigator(deps).callback()).rejects.toThrow(
      'LoopbackNavigator.callback() is unreachable in the desktop loopback flow',
    );
  });
});

describe('renewal while another account signs in', () => {
  it("never carries this page's session on with the other account's stored user", async () => {
    const { user: alice } = await signIn('ivan');
    await signIn('judy');
    const renewed: unknown[] = [];
    const tokens = sessionTokens({ userManager: manager(), currentUser: () => alice, onRenewed: (user) => renewed.push(user) });
    expect(await tokens.refreshAccessToken?.(alice.access_token)).toBeNull();
    expect(renewed).toEqual([]);
  });
});

describe('a sign-in left waiting', () => {
  it('is ended by a new attempt, which opens the browser again and signs in', async () => {
    idp.signInAutomatically('heidi');
    const log: string[] = [];
    const deps = browserDeps(log);
    let opened = 0;
    // The first tab is closed without finishing; the second goes through.
    const open = deps.openExternalUrl;
    deps.openExternalUrl = async (url) => {
      opened += 1;
      if (opened === 1) log.push('open (closed)');
      else await open(url);
    };
    const um = manager(deps);
    const first = signInWithPopup(um, adapter, sync.url).then(
      () => null,
      (error: unknown) => error,
    );
    await vi.waitFor(() => expect(opened).toBe(1));
    const second = await signInWithPopup(um, adapter, sync.url);
    expect(signInFailureOf(await first)).toBe('superseded');
    expect(second.profile.sub).toBe('heidi');
    // The first listener is gone before the second starts on the same port.
    expect(log).toEqual(['start 8734', 'open (closed)', 'unsubscribe', 'cancel 8734', 'start 8734', 'open', 'unsubscribe', 'cancel 8734']);
  });

  it.each([
    {
      name: 'no answer within the time limit',
      arrange: (deps: LoopbackNavigatorDeps) => (deps.openExternalUrl = () => Promise.resolve()),
      stop: 'timed-out',
      log: ['start 8734', 'unsubscribe', 'cancel 8734'],
    },
    {
      name: 'the port held by another program',
      arrange: (deps: LoopbackNavigatorDeps) => (deps.startLoopbackServer = () => Promise.reject(new HostRejection('port 8734 is in use'))),
      stop: 'port-in-use',
      log: [],
    },
    {
      name: 'an answer to another request, which the wait passes over',
      arrange: (deps: LoopbackNavigatorDeps) => {
        const deliver = deps.onLoopbackUrl;
        let callback: (url: string) => void = () => undefined;
        deps.onLoopbackUrl = (cb) => ((callback = cb), deliver(cb));
        deps.openExternalUrl = () => Promise.resolve(callback('http://127.0.0.1:8734/callback?code=c&state=older'));
      },
      stop: 'timed-out',
      log: ['start 8734', 'unsubscribe', 'cancel 8734'],
    },
  ])('stops with its own reason: $name', async ({ arrange, stop, log: expected }) => {
    const log: string[] = [];
    const deps = browserDeps(log);
    arrange(deps);
    const window = await new LoopbackNavigator(deps, 50).prepare();
    const error = await window.navigate({ url: 'https://id.example/auth?state=mine' }).then(
      () => null,
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(SignInStopped);
    expect(signInFailureOf(error)).toBe(stop);
    expect(log).toEqual(expected);
  });

  it.each([
    { error: new HostRejection("Couldn't access platform storage: locked", 'unavailable'), failure: 'keyring' },
    { error: new Error('No matching state found in storage'), failure: 'mismatch' },
    { error: new Error('network failure'), failure: 'failed' },
  ])('names the failure of $error as $failure', ({ error, failure }) => {
    expect(signInFailureOf(error)).toBe(failure);
  });
});

describe('the sign-in state and the invalid grant', () => {
  it.each([
    { error: new ErrorResponse({ error: 'invalid_grant' }), invalid: true },
    { error: new ErrorResponse({ error: 'server_error' }), invalid: false },
    { error: { error: 'invalid_grant' }, invalid: true },
    { error: new Error('token refresh failed: invalid_grant'), invalid: true },
    { error: 'invalid_grant', invalid: false },
    { error: null, invalid: false },
  ])('$error is an invalid grant: $invalid', ({ error, invalid }) => {
    expect(isInvalidGrant(error)).toBe(invalid);
  });

  it('names an expired session and no user', () => {
    vi.useFakeTimers();
    try {
      const user = { expired: true } as Parameters<typeof authStateOf>[0];
      expect(authStateOf(user)).toBe('sign-in-to-sync');
      expect(authStateOf(null)).toBe('signed-out');
    } finally {
      vi.useRealTimers();
    }
  });
});
