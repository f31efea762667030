// Sign-in in the real program of a test build: the test identity provider and the test sync
// server on the build's loopback origins, the user kept in a gnome-keyring of the program's own
// session bus, and a stand-in system browser that hands the address to the test. The redirect
// listener's port is fixed, so these tests run one after another.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { CLIENT_ID, type IdentityProvider } from '../../tools/identity-provider/provider';
import type { SyncServer } from '../../tools/sync-server/server';
import { createServer } from 'node:net';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { followAuthorization } from '../../tools/identity-provider/browser';
import { callHost, programSession, reloadInPersian, saveScreenshot, waitFor, type Program } from './harness';
import { authState, dirsWithBrowser, openedAddresses, setKeyringLocked, signIn as signInWith, startTestServers } from './signInSupport';

const session = programSession();

let idp: IdentityProvider;
let sync: SyncServer;

beforeAll(async () => {
  ({ idp, sync } = await startTestServers());
});
afterAll(async () => {
  await Promise.all([idp?.close(), sync?.close()]);
});
beforeEach(() => {
  idp.signInAutomatically('alice');
  sync.requests.length = 0;
});

const signIn = (program: Program) => signInWith(program, idp);

const userKey = () => `user:${idp.issuer}:${CLIENT_ID}`;

async function storedUserCount(program: Program): Promise<unknown> {
  return callHost(program.browser, 'secure_storage_get', { account: `${userKey()}.count` });
}

/**
 * Opens the settings panel, whose AI usage line is read from the sync server, waits for the line
 * to read `expected`, and closes the panel again.
 */
async function awaitUsageLine(program: Program, expected: string): Promise<void> {
  await (await program.browser.$('.shell-settings')).click();
  await waitFor(async () => {
    const text = await program.browser.execute(() => document.querySelector('.settings-panel-usage')?.textContent ?? '');
    return text.includes(expected) || undefined;
  }, `the AI usage line to read ${expected}`);
  await (await program.browser.$('.settings-panel-close')).click();
}

const usageTokens = () =>
  sync.requests
    .filter((r) => r.method === 'GET' && r.path.startsWith('/ai/usage'))
    .map((r) => r.headers.authorization?.replace('Bearer ', ''));

async function showProfileMenu(program: Program): Promise<void> {
  await (await program.browser.$('.profile-pill')).click();
  await (await program.browser.$('.profile-menu')).waitForExist();
}

// The profile menu is a modal dialog: Escape closes it.
async function closeProfileMenu(program: Program): Promise<void> {
  await program.browser.keys('Escape');
  await waitFor(async () => !(await program.browser.$('.profile-menu').isExisting()) || undefined, 'the profile menu to close');
}

describe('signing in from the real program', () => {
  it('signs in, survives a restart, renews an expired token and ends signed out after an invalid grant', async () => {
    const dirs = dirsWithBrowser();
    let program = await session.start({ dirs, keyring: true });
    expect(await authState(program)).toBe('signed-out');
    await showProfileMenu(program);
    await saveScreenshot(program, 'profile switcher signed out (en)');
    await closeProfileMenu(program);

    await signIn(program);
    expect(await storedUserCount(program)).toEqual({ ok: expect.stringMatching(/^\d+:\d+$/) });
    expect(sync.state.accounts.get('alice')?.devices.size).toBe(1);
    await showProfileMenu(program);
    await saveScreenshot(program, 'profile switcher signed in (en)');

    // A restart finds the user in the keyring.
    await session.stop({ keepData: true });
    program = await session.start({ dirs, keyring: true });
    expect(await authState(program)).toBe('signed-in');

    // The sync server no longer takes the access token: the next request renews it once.
    const expired = await idp.expireAccessTokens('alice');
    for (const token of expired) sync.revokeToken(token);
    await awaitUsageLine(program, '10.00');
    const [refused, renewed] = usageTokens();
    expect(usageTokens()).toHaveLength(2);
    expect(expired).toContain(refused);
    expect(idp.accessTokens.at(-1)).toEqual({ token: renewed, subject: 'alice' });
    expect(await authState(program)).toBe('signed-in');

    // The provider refuses the grant: the stored user is removed and the page shows signed out.
    await idp.revokeGrants('alice');
    for (const token of await idp.expireAccessTokens('alice')) sync.revokeToken(token);
    await awaitUsageLine(program, englishTexts.AUTH_SIGNED_OUT);
    expect(await authState(program)).toBe('signed-out');
    expect(await storedUserCount(program)).toEqual({ ok: null });
    expect(await program.browser.$('[data-sync-state="sign-in"]').isExisting()).toBe(true);
  });

  it('signs in in Persian and moves the signed-out language under the account', async () => {
    idp.signInAutomatically('farah');
    const program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
    expect(await authState(program)).toBe('signed-out');
    await program.browser.execute(() => {
      localStorage.setItem('qv-locale', 'fa');
      location.reload();
    });
    await waitFor(
      async () => ((await program.browser.execute(() => document.documentElement.dir)) === 'rtl' ? true : undefined),
      'Persian',
    );
    expect(await authState(program)).toBe('signed-out');
    await showProfileMenu(program);
    await saveScreenshot(program, 'profile switcher signed out (fa)');
    await closeProfileMenu(program);

    // The signed-out settings move under the account just after the sign-in: the row of the
    // signed-out owner gives way to the account's (the owner is part of a setting's id).
    const localeRows = async () => {
      const rows = (await callHost(program.browser, 'sqlite_select', {
        sql: "SELECT id, value FROM setting WHERE key = 'locale' AND deleted_at IS NULL",
        params: [],
      })) as { ok: { id: string; value: string }[] };
      return rows.ok;
    };
    const signedOutIds = (await localeRows()).map((row) => row.id);
    await signIn(program);
    const moved = await waitFor(async () => {
      const rows = await localeRows();
      return rows.length === 1 && !signedOutIds.includes(rows[0]!.id) ? rows : undefined;
    }, 'the language to move under the account');
    expect(moved.map((row) => row.value)).toEqual(['"fa"']);
    await showProfileMenu(program);
    await saveScreenshot(program, 'profile switcher signed in (fa)');
  });
});

const noticeText = (program: Program) => program.browser.execute(() => document.querySelector('.shell-notice')?.textContent ?? '');

async function awaitNotice(program: Program, text: string): Promise<void> {
  await waitFor(async () => (await noticeText(program)).includes(text) || undefined, `the notice "${text}"`);
}

describe('a keyring locked at start', () => {
  it('says so, and once the user unlocks it sync comes back without the browser, in English and in Persian', async () => {
    const program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
    await signIn(program);
    const browserStarts = openedAddresses(program.dirs).length;
    for (const [language, texts] of [
      ['en', englishTexts],
      ['fa', persianTexts],
    ] as const) {
      // The desktop locked the keyring, and the page starts over it.
      setKeyringLocked(program, true);
      if (language === 'fa') await reloadInPersian(program.browser);
      else await program.browser.execute(() => location.reload());
      await awaitNotice(program, texts['auth.keyringUnavailable']);
      expect(await authState(program)).toBe('signed-out');
      await (await program.browser.$('[data-sync-state="sign-in"]')).waitForExist({ timeout: 30_000 });
      await saveScreenshot(program, `keyring locked at start (${language})`);

      // The user unlocks it elsewhere: the stored user comes back and syncs, with nothing clicked.
      const sent = sync.requests.length;
      setKeyringLocked(program, false);
      await waitFor(async () => ((await authState(program)) === 'signed-in' ? true : undefined), 'the stored user to come back');
      await waitFor(() => sync.requests.slice(sent).some((r) => r.path.startsWith('/sync/pull')) || undefined, 'a pull');
      await waitFor(async () => ((await noticeText(program)) === '' ? true : undefined), 'the keyring notice to go');
      await (await program.browser.$('[data-sync-state="synced"]')).waitForExist({ timeout: 30_000 });
    }
    expect(openedAddresses(program.dirs)).toHaveLength(browserStarts);
  });
});

describe('a sign-in that does not finish', () => {
  /** Clicks the indicator and waits for the browser to be opened on a new address. */
  async function startSignIn(program: Program, state: 'sign-in' | 'signing-in'): Promise<string> {
    const before = openedAddresses(program.dirs).length;
    await (await program.browser.$(`[data-sync-state="${state}"]`)).click();
    return waitFor(() => openedAddresses(program.dirs)[before], 'the opener to launch the browser');
  }

  it('passes over a foreign answer, names a busy port, and a waiting one can be started again, in English and in Persian', async () => {
    const program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
    expect(await authState(program)).toBe('signed-out');
    const indicatorLabel = () => program.browser.$('[data-sync-state="signing-in"]').getAttribute('aria-label');

    for (const [language, texts] of [
      ['en', englishTexts],
      ['fa', persianTexts],
    ] as const) {
      if (language === 'fa') {
        // The page goes, the host's listener of its waiting sign-in stays: the next one replaces it.
        await reloadInPersian(program.browser);
        expect(await authState(program)).toBe('signed-out');
      }
      // The tab is left alone: the indicator says so, and its click starts over with a new request.
      const abandoned = await startSignIn(program, 'sign-in');
      expect(await indicatorLabel()).toBe(texts['syncIndicator.signingIn.desktop']);
      expect(await noticeText(program)).toBe('');
      await saveScreenshot(program, `sign-in waiting for the browser (${language})`);
      const retried = await startSignIn(program, 'signing-in');
      expect(new URL(retried).searchParams.get('state')).not.toBe(new URL(abandoned).searchParams.get('state'));

      // The old tab finishes after all: its answer is not taken for the new request, and the new
      // one goes on waiting.
      const answer = await fetch(await followAuthorization(abandoned));
      expect(await answer.text()).toBe('This page belongs to no sign-in that is waiting. You can close it.');
      expect(await noticeText(program)).toBe('');
      expect(await indicatorLabel()).toBe(texts['syncIndicator.signingIn.desktop']);
      await saveScreenshot(program, `sign-in answer of another request passed over (${language})`);
      // The waiting request's own answer still ends it: here the provider's refusal. Had the old
      // tab's answer ended the wait, this one would find no sign-in to end.
      const refusal = new URL('http://127.0.0.1:8734/callback');
      refusal.searchParams.set('error', 'access_denied');
      refusal.searchParams.set('state', new URL(retried).searchParams.get('state') ?? '');
      await fetch(refusal);
      await awaitNotice(program, texts['syncIndicator.signInFailed']);
      await (await program.browser.$('[data-sync-state="sign-in"]')).waitForExist({ timeout: 30_000 });
      // Another program holds the loopback port: its own text, and no browser.
      const squatter = createServer();
      await new Promise<void>((resolve) => squatter.listen(8734, '127.0.0.1', resolve));
      const opened = openedAddresses(program.dirs).length;
      await (await program.browser.$('[data-sync-state="sign-in"]')).click();
      await awaitNotice(program, texts['syncIndicator.signInPortBusy']);
      expect(openedAddresses(program.dirs)).toHaveLength(opened);
      await saveScreenshot(program, `sign-in port busy (${language})`);
      await new Promise((resolve) => squatter.close(resolve));

      // Left waiting for the Persian page's start.
      if (language === 'en') await startSignIn(program, 'sign-in');
    }

    // Now it goes through.
    await signIn(program);
    expect(await noticeText(program)).toBe('');
  });
});
