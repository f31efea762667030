// @vitest-environment jsdom
// Sign-in from the shell: the entry in the sync slot, and what the page shows when the
// desktop has no credential store to keep the user in.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { startIdentityProvider } from '../../tools/identity-provider/provider';
import { createUserManager } from '../auth/signIn';
import { NativeSecureStore } from '../auth/secureChunkStore';
import { SqliteCommandAdapter } from '../data/adapter';
import { setHostTransport } from '../host';
import { englishTexts } from '../i18n/en';
import { TranslatorProvider } from '../i18n/translator';
import { BridgeHost } from '../test-support/bridge';
import { App } from './Root';
import { fakeScreenForEachTest } from '../test-support/fakeMediaQuery';
import { SignInEntry } from './SignInEntry';

const screenWidth = fakeScreenForEachTest(1024);

describe('the sign-in entry', () => {
  it.each([
    { phone: false, pill: true, label: englishTexts['syncIndicator.signIn.desktop'] },
    { phone: true, pill: false, label: englishTexts['syncIndicator.signIn.phone'] },
  ])('offers sign-in while signed out (phone: $phone)', ({ phone, pill, label }) => {
    screenWidth.setWidth(phone ? 390 : 1024);
    const onSignIn = vi.fn();
    render(
      <TranslatorProvider locale="en">
        <SignInEntry authState="signed-out" onSignIn={onSignIn} />
      </TranslatorProvider>,
    );
    const button = screen.getByRole('button', { name: englishTexts['syncIndicator.signIn.desktop'] });
    expect(button.classList.contains('is-pill')).toBe(pill);
    expect(button.textContent).toBe(label);
    fireEvent.click(button);
    expect(onSignIn).toHaveBeenCalledOnce();
  });

  it('offers it again for an expired session and stays empty while signed in', () => {
    const { container, rerender } = render(
      <TranslatorProvider locale="en">
        <SignInEntry authState="sign-in-to-sync" onSignIn={() => undefined} />
      </TranslatorProvider>,
    );
    expect(container.querySelector('[data-sync-state="sign-in"]')).not.toBeNull();
    rerender(
      <TranslatorProvider locale="en">
        <SignInEntry authState="signed-in" onSignIn={() => undefined} />
      </TranslatorProvider>,
    );
    expect(container.innerHTML).toBe('');
  });
});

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

      fireEvent.click(screen.getByRole('button', { name: englishTexts['app.cancel'] }));
      await waitFor(() => expect(screen.queryByText(englishTexts['auth.keyringUnavailable'])).toBeNull());
    } finally {
      setHostTransport(null);
      await Promise.all([host.close(), idp.close()]);
      warn.mockRestore();
    }
  });
});
