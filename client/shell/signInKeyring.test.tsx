// @vitest-environment jsdom
// Sign-in from the shell: what the page shows when the desktop has no credential store to
// keep the user in.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { User } from 'oidc-client-ts';
import { startIdentityProvider } from '../../tools/identity-provider/provider';
import { createUserManager } from '../auth/signIn';
import { CREDENTIAL_STORE_UNLOCKED_EVENT, NativeSecureStore, type SecureStoreBackend } from '../auth/secureChunkStore';
import { SqliteCommandAdapter } from '../data/adapter';
import { dispatchHostEvent, HostRejection, setHostTransport } from '../host';
import { openTestDatabase } from '../test-support/testDatabase';
import { englishTexts } from '../i18n/en';
import { BridgeHost } from '../test-support/bridge';
import { App } from './Root';
import { fakeScreenForEachTest } from '../test-support/fakeMediaQuery';

fakeScreenForEachTest(1024);

describe('signing in without a credential store', () => {
  it('tells the user the keyring is unavailable and stays signed out', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    // The real host commands on a session bus with no Secret Service on it.
    const host = new BridgeHost(undefined, { env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' } });
    setHostTransport(host);
    const idp = await startIdentityProvider();
    try {
      const opened: string[] = [];
      const userManager = createUserManager(
        new NativeSecureStore(),
        {
          openExternalUrl: (url) => (opened.push(url), Promise.resolve()),
          startLoopbackServer: (port) => Promise.resolve(port),
          onLoopbackUrl: () => Promise.resolve(() => undefined),
          cancelLoopbackServer: () => Promise.resolve(),
        },
        { authority: idp.issuer },
      );
      render(<App adapter={new SqliteCommandAdapter()} userManager={userManager} />);
      const entry = await screen.findByRole('button', { name: englishTexts['syncIndicator.signIn.desktop'] }, { timeout: 15000 });
      fireEvent.click(entry);
      // The sync indicator keeps a status region of its own: find the notice by its text.
      expect(await screen.findByText(englishTexts['auth.keyringUnavailable'], {}, { timeout: 15000 })).toBeTruthy();
      expect(opened).toEqual([]);
      expect(screen.getByRole('button', { name: englishTexts['syncIndicator.signIn.desktop'] })).toBeTruthy();

      fireEvent.click(screen.getByRole('button', { name: englishTexts['shell.notice.dismiss'] }));
      await waitFor(() => expect(screen.queryByText(englishTexts['auth.keyringUnavailable'])).toBeNull());
    } finally {
      setHostTransport(null);
      await Promise.all([host.close(), idp.close()]);
      warn.mockRestore();
    }
  });
});

// A credential store as a locked keyring answers (every call refused as unavailable) holding a
// signed-in user, and a page started over it.
async function startLocked() {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const idp = await startIdentityProvider();
  const items = new Map<string, string>();
  const keyring = { locked: false };
  const refuse = () => Promise.reject(new HostRejection("Couldn't access platform storage: locked", 'unavailable'));
  const backend: SecureStoreBackend = {
    get: (key) => (keyring.locked ? refuse() : Promise.resolve(items.get(key) ?? null)),
    set: (key, value) => (keyring.locked ? refuse() : Promise.resolve(void items.set(key, value))),
    remove: (key) => (keyring.locked ? refuse() : Promise.resolve(void items.delete(key))),
  };
  const opened: string[] = [];
  const userManager = createUserManager(
    backend,
    {
      openExternalUrl: (url) => (opened.push(url), Promise.resolve()),
      startLoopbackServer: (port) => Promise.resolve(port),
      onLoopbackUrl: () => Promise.resolve(() => undefined),
      cancelLoopbackServer: () => Promise.resolve(),
    },
    { authority: idp.issuer },
  );
  const stored = new User({
    access_token: 'a',
    token_type: 'Bearer',
    profile: { sub: 'alice', iss: idp.issuer, aud: 'quorvane', exp: 0, iat: 0 },
    expires_at: Math.floor(Date.now() / 1000) + 3600,
  });
  await userManager.storeUser(stored);
  keyring.locked = true;
  const db = await openTestDatabase();
  render(<App adapter={db.adapter} userManager={userManager} />);
  expect(await screen.findByText(englishTexts['auth.keyringUnavailable'], {}, { timeout: 15000 })).toBeTruthy();
  const entry = await screen.findByRole('button', { name: englishTexts['syncIndicator.signIn.desktop'] }, { timeout: 15000 });
  return {
    keyring,
    opened,
    entry,
    warn,
    close: async () => {
      await Promise.all([db.close(), idp.close()]);
      warn.mockRestore();
    },
  };
}

const authState = () => document.querySelector('[data-auth]')?.getAttribute('data-auth');

describe('a keyring locked at start', () => {
  it('says so, and a sign-in once it is unlocked brings the stored user back without the browser', async () => {
    const page = await startLocked();
    try {
      page.keyring.locked = false;
      fireEvent.click(page.entry);
      await waitFor(() => expect(screen.queryByText(englishTexts['auth.keyringUnavailable'])).toBeNull());
      await waitFor(() => expect(authState()).toBe('signed-in'));
      expect(page.opened).toEqual([]);
    } finally {
      await page.close();
    }
  });

  it('brings the stored user back by itself when the host says the keyring was unlocked', async () => {
    // The host's event channel: the page listens, and the test sends the event as the host would.
    let listening = false;
    setHostTransport({
      call: (command) => {
        if (command !== 'plugin:event|listen') return Promise.reject(new HostRejection('host not present', 'unavailable'));
        listening = true;
        return Promise.resolve(1);
      },
    });
    const page = await startLocked();
    try {
      await waitFor(() => expect(listening).toBe(true));
      // Still locked: the notice stays and nobody is signed in.
      dispatchHostEvent(CREDENTIAL_STORE_UNLOCKED_EVENT, null);
      await waitFor(() =>
        expect(page.warn).toHaveBeenCalledWith('the stored user could not be read after the keyring was unlocked', expect.anything()),
      );
      expect(screen.getByText(englishTexts['auth.keyringUnavailable'])).toBeTruthy();
      expect(authState()).toBe('signed-out');

      page.keyring.locked = false;
      dispatchHostEvent(CREDENTIAL_STORE_UNLOCKED_EVENT, null);
      await waitFor(() => expect(authState()).toBe('signed-in'));
      expect(screen.queryByText(englishTexts['auth.keyringUnavailable'])).toBeNull();
      expect(page.opened).toEqual([]);
    } finally {
      setHostTransport(null);
      await page.close();
    }
  });
});
