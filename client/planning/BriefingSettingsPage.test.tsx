// @vitest-environment jsdom
// The phone's briefing settings page in the running root over the real host
// commands: opened from the settings panel, validated, saved key by key, and back.
import '../test-support/jsdomGaps';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { setHostTransport } from '../host';
import { englishTexts as en } from '../i18n/en';
import { App } from '../shell/Root';
import { BridgeHost } from '../test-support/bridge';
import { installFakeScreen, type FakeScreen } from '../test-support/fakeMediaQuery';

let host: BridgeHost;
let adapter: DatabaseAdapter;
let phone: FakeScreen;

beforeEach(() => {
  host = new BridgeHost();
  setHostTransport(host);
  adapter = new SqliteCommandAdapter();
  localStorage.clear();
  phone = installFakeScreen(390);
});

afterEach(async () => {
  cleanup();
  phone.restore();
  setHostTransport(null);
  await host.close();
});

const kWait = { timeout: 15000 };

async function openPage() {
  render(<App adapter={adapter} />);
  await waitFor(() => expect(document.querySelector('#app-ready[data-database="ready"]')).not.toBeNull(), kWait);
  fireEvent.click(document.querySelector('.shell-settings') as HTMLElement);
  fireEvent.click(await screen.findByRole('button', { name: en['briefing.settings.title'] }, kWait));
  return screen.findByRole('region', { name: en['briefing.settings.title'] }, kWait);
}

// Types digits into a time box's hour segment, as the web view's input events do.
function typeHour(page: HTMLElement, label: string, digits: string) {
  const box = within(page).getByRole('group', { name: label });
  const hour = within(box).getAllByRole('spinbutton')[0] as HTMLElement;
  for (const data of digits) {
    hour.focus();
    hour.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data, bubbles: true, cancelable: true }));
  }
}

async function storedSettings() {
  return adapter.select('SELECT key, value FROM setting WHERE deleted_at IS NULL ORDER BY key');
}

describe('the phone briefing settings page', () => {
  it('shows the problem of a night before the morning and saves nothing', async () => {
    const page = await openPage();
    expect(within(page).getByText(en['briefing.settings.intro'])).toBeTruthy();
    typeHour(page, en['briefing.settings.nightLabel'], '07');
    expect((await within(page).findByRole('alert')).textContent).toBe(en['briefing.settings.nightAfterMorning']);
    expect(await storedSettings()).toEqual([]);
  });

  it('writes only the changed key, then goes back to the settings panel', async () => {
    const page = await openPage();
    typeHour(page, en['briefing.settings.nightLabel'], '22');
    await waitFor(async () => expect(await storedSettings()).toEqual([{ key: 'briefing.night_time', value: '"22:00"' }]), kWait);
    expect(within(page).queryByRole('alert')).toBeNull();

    const back = within(page).getByRole('button', { name: en['shell.settings'] });
    expect(back.hasAttribute('data-back-closes')).toBe(true);
    fireEvent.click(back);
    await waitFor(() => expect(screen.queryByRole('region', { name: en['briefing.settings.title'] })).toBeNull());
    expect(await screen.findByRole('button', { name: en['briefing.settings.title'] })).toBeTruthy();
  });
});
