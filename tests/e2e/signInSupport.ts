// Signing the real program in against the test identity provider and the test sync server on the
// test build's loopback origins. The stand-in system browser hands the provider's address to the
// test, which plays it through and delivers the redirect. The redirect listener's port is fixed:
// programs sign in one after another.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, expect } from 'vitest';
import { followAuthorization } from '../../tools/identity-provider/browser';
import { startIdentityProvider, type IdentityProvider } from '../../tools/identity-provider/provider';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { makeDataDirs, processesUsing, repoRoot, waitFor, type DataDirs, type Program } from './harness';

/** The origins the test build was made with (scripts/test.sh builds with this file). */
export function testOrigins(): { identity: URL; sync: URL } {
  const values = new Map(
    readFileSync(join(repoRoot, 'tests/e2e/test-origins.env'), 'utf8')
      .split('\n')
      .filter((line) => /^[A-Z_]+=/.test(line))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)] as const),
  );
  return { identity: new URL(values.get('QUORVANE_IDENTITY_ORIGIN')!), sync: new URL(values.get('QUORVANE_SYNC_ORIGIN')!) };
}

function isAddressInUse(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { code?: unknown }).code === 'EADDRINUSE';
}

/**
 * Both test servers on the build's origins; the sync server takes the provider's tokens as issued.
 * The ports are fixed by the build, so another run on this machine may hold them for a while:
 * wait for them rather than fail.
 */
export async function startTestServers(waitMs = 100_000): Promise<{ idp: IdentityProvider; sync: SyncServer }> {
  const origins = testOrigins();
  const end = Date.now() + waitMs;
  for (;;) {
    let idp: IdentityProvider | undefined;
    try {
      idp = await startIdentityProvider({ port: Number(origins.identity.port) });
      const sync = await startSyncServer({ port: Number(origins.sync.port) });
      const provider = idp;
      provider.onAccessToken(({ token, subject }) => sync.addToken(token, subject));
      return { idp: provider, sync };
    } catch (error) {
      await idp?.close();
      if (!isAddressInUse(error) || Date.now() > end) throw error;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
}

/**
 * The test servers of the calling test file, started before its first test and closed after its
 * last; each test starts with an empty sync server and the provider signing alice in.
 */
export function testServersPerFile(): { readonly idp: IdentityProvider; readonly sync: SyncServer } {
  let servers: { idp: IdentityProvider; sync: SyncServer } | undefined;
  const started = () => {
    if (!servers) throw new Error('the test servers start in beforeAll');
    return servers;
  };
  beforeAll(async () => {
    servers = await startTestServers();
  });
  afterAll(async () => {
    await Promise.all([servers?.idp.close(), servers?.sync.close()]);
  });
  beforeEach(() => {
    started().idp.signInAutomatically('alice');
    started().sync.reset();
  });
  return {
    get idp() {
      return started().idp;
    },
    get sync() {
      return started().sync;
    },
  };
}

/** Data folders whose desktop opens http(s) addresses with the stand-in browser. */
export function dirsWithBrowser(): DataDirs {
  const dirs = makeDataDirs();
  const applications = join(dirs.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  const browser = join(repoRoot, 'tests/e2e/fake-browser.sh');
  chmodSync(browser, 0o755);
  writeFileSync(
    join(applications, 'quorvane-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dirs.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=quorvane-test-browser.desktop\nx-scheme-handler/https=quorvane-test-browser.desktop\n',
  );
  return dirs;
}

export function openedAddresses(dirs: DataDirs): string[] {
  const file = join(dirs.XDG_RUNTIME_DIR, 'opened-addresses');
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

/** The page's sign-in state once the database is ready and the stored user is known. */
export async function authState(program: Program): Promise<string> {
  return waitFor(async () => {
    const value = await program.browser.execute(() => {
      const root = document.querySelector('#app-ready[data-database="ready"]');
      return root?.getAttribute('data-auth') ?? '';
    });
    return value !== '' && value !== 'loading' ? value : undefined;
  }, 'the stored user to be known');
}

/**
 * Clicks sign-in (the sync indicator's, unless another control is named), plays the browser
 * through the provider's pages and delivers the redirect.
 */
export async function answerSignIn(program: Program, idp: IdentityProvider, control = '[data-sync-state="sign-in"]'): Promise<void> {
  const before = openedAddresses(program.dirs).length;
  await (await program.browser.$(control)).click();
  const address = await waitFor(() => openedAddresses(program.dirs)[before], 'the opener to launch the browser');
  expect(address.startsWith(`${idp.issuer}/auth?`)).toBe(true);
  const redirect = await followAuthorization(address);
  // The program's own loopback listener takes the redirect and answers the browser.
  const answer = await fetch(redirect);
  expect(await answer.text()).toBe('Please return to the app.');
}

/** A sign-in through the browser, until the page is signed in. */
export async function signIn(program: Program, idp: IdentityProvider, control = '[data-sync-state="sign-in"]'): Promise<void> {
  await answerSignIn(program, idp, control);
  await waitFor(async () => ((await authState(program)) === 'signed-in' ? true : undefined), 'the page to be signed in');
}

/** The session bus of the program started with its own keyring, read from the program's environment. */
function programBus(dirs: DataDirs): string {
  for (const { pid, name } of processesUsing(dirs)) {
    if (!name.startsWith('quorvane')) continue;
    const address = readFileSync(`/proc/${pid}/environ`, 'latin1')
      .split('\0')
      .find((entry) => entry.startsWith('DBUS_SESSION_BUS_ADDRESS='));
    if (address) return address.slice('DBUS_SESSION_BUS_ADDRESS='.length);
  }
  throw new Error('the program runs on no session bus of its own');
}

/**
 * Locks the program's keyring as the desktop would, or unlocks it as the user typing its
 * password ("test", tests/support/with-keyring.sh) would, with no prompt.
 */
export function setKeyringLocked(program: Program, locked: boolean): void {
  execFileSync(join(repoRoot, 'build/bin/quorvane-keyring'), [locked ? 'lock' : 'unlock'], {
    input: 'test',
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: programBus(program.dirs) },
  });
}
