// @vitest-environment jsdom
// The root's start-up against the real host commands: database chain, seed,
// error view, stored user and settings, first view of Today.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { User } from 'oidc-client-ts';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { runMigrations } from '../data/migrations';
import { setHostTransport } from '../host';
import { englishTexts } from '../i18n/en';
import { persianTexts } from '../i18n/fa';
import { BridgeHost } from '../test-support/bridge';
import { App, type StoredUserSource } from './Root';
import { BOOT_LOCALE_KEY, LEGACY_LOCALE_KEY, readSetting, settingId, writeSetting } from '../settings/settingsStore';
import { SIGNED_IN_SUBJECT_MARKER, writeMarker } from '../sync/postUpgradePass';

let host: BridgeHost;
let adapter: DatabaseAdapter;

// jsdom has no layout, so the width query is answered here.
function useLayout(phone: boolean) {
  window.matchMedia = (query: string) => ({
    matches: phone,
    media: query,
    onchange: null,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
    addListener: () => undefined,
    removeListener: () => undefined,
    dispatchEvent: () => false,
  });
}

beforeEach(() => {
  host = new BridgeHost();
  setHostTransport(host);
  adapter = new SqliteCommandAdapter();
  localStorage.clear();
  useLayout(false);
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  setHostTransport(null);
  await host.close();
});

const kWait = { timeout: 15000 };

async function waitForDatabase() {
  await waitFor(() => expect(document.querySelector('#app-ready[data-database="ready"]')).not.toBeNull(), kWait);
}

async function count(sql: string): Promise<number> {
  const rows = await adapter.select(sql);
  return Number(rows[0]?.n);
}

describe('a first start', () => {
  it('migrates, seeds Work and Home exactly once under strict mode, and shows the shell', async () => {
    render(
      <StrictMode>
        <App adapter={adapter} />
      </StrictMode>,
    );
    expect(screen.getAllByText(englishTexts['taskList.loading']).length).toBeGreaterThan(0);
    await waitForDatabase();

    expect(await count('SELECT COUNT(*) AS n FROM _migrations')).toBe(27);
    const seeded = await adapter.select('SELECT name, seed_key FROM workspace ORDER BY seed_key DESC');
    expect(seeded).toEqual([
      { name: 'Work', seed_key: 'work' },
      { name: 'Home', seed_key: 'home' },
    ]);
    expect(await count("SELECT COUNT(*) AS n FROM outbox WHERE entity_type = 'workspace'")).toBe(2);

    await waitFor(() => expect(document.querySelector('.today-pane')).not.toBeNull(), kWait);
    expect(screen.queryByText(englishTexts['taskList.loading'])).toBeNull();
    expect(screen.getByRole('navigation', { name: englishTexts['shell.nav.ariaLabel'] })).toBeTruthy();
    // Signed out, with the seeds queued: the indicator asks for a sign-in, and nothing was sent.
    const indicator = await waitFor(() => {
      const found = document.querySelector('button[data-sync-state]');
      if (!found) throw new Error('no sync indicator yet');
      return found;
    }, kWait);
    expect(indicator.getAttribute('data-sync-state')).toBe('sign-in');
    expect(await count('SELECT COUNT(*) AS n FROM outbox')).toBe(2);
  });

  it('never seeds again when the database is opened by a later start', async () => {
    const first = render(<App adapter={adapter} />);
    await waitForDatabase();
    first.unmount();
    const dataDir = host.dataDir;
    await host.close({ keepData: true });

    host = new BridgeHost(dataDir);
    setHostTransport(host);
    adapter = new SqliteCommandAdapter();
    render(<App adapter={adapter} />);
    await waitForDatabase();
    expect(await count('SELECT COUNT(*) AS n FROM workspace')).toBe(2);
  });
});

describe('a database that fails to start', () => {
  it('shows the error view in the tasks pane, and its reload runs the whole chain again', async () => {
    // A view in place of the migrations table: the first migration cannot be recorded.
    await adapter.execute('CREATE VIEW _migrations AS SELECT 0 AS id, 0 AS applied_at WHERE 0');
    let failedStatements = 0;
    const execute = adapter.execute.bind(adapter);
    adapter.execute = async (sql, params) => {
      try {
        await execute(sql, params);
      } catch (error) {
        failedStatements += 1;
        throw error;
      }
    };
    render(<App adapter={adapter} />);

    const alert = await screen.findByRole('alert', {}, kWait);
    expect(alert.textContent).toContain(englishTexts['database.error.heading']);
    // What is wrong, in the host's words when it is none of the known damages, and which file.
    expect(alert.textContent).toContain('The database answered: cannot modify _migrations because it is a view');
    await waitFor(() => expect(alert.querySelector('.database-error-path')?.textContent).toBe(`${host.dataDir}/quorvane.sqlite`), kWait);
    // Today is not shown while the database is in error: no loading text there.
    expect(screen.queryByText(englishTexts['taskList.loading'])).toBeNull();
    expect(document.querySelector('.today-pane')).toBeNull();

    expect(failedStatements).toBe(1);

    // Still broken: the reload runs the chain again and fails the same way.
    fireEvent.click(within(alert).getByRole('button', { name: englishTexts['database.error.retry'] }));
    await waitFor(() => expect(failedStatements).toBe(2), kWait);
    expect(screen.getByRole('alert')).toBeTruthy();

    await adapter.execute('DROP VIEW _migrations');
    fireEvent.click(screen.getByRole('button', { name: englishTexts['database.error.retry'] }));
    await waitForDatabase();
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull(), kWait);
    expect(await count('SELECT COUNT(*) AS n FROM _migrations')).toBe(27);
    expect(await count('SELECT COUNT(*) AS n FROM workspace')).toBe(2);
  });
});

describe('sections that need the database', () => {
  async function breakMigrations() {
    // A view in place of the migrations table: the first migration cannot be recorded.
    await adapter.execute('CREATE VIEW _migrations AS SELECT 0 AS id, 0 AS applied_at WHERE 0');
  }

  it('while the database is in error the shell offers nothing that needs it, and the retry first', async () => {
    await breakMigrations();
    render(<App adapter={adapter} />);
    const alert = await screen.findByRole('alert', {}, kWait);
    expect(alert.closest('[hidden]')).toBeNull();
    expect(alert.textContent).toContain(englishTexts['database.error.heading']);
    for (const key of [
      'shell.nav.today',
      'shell.nav.tasks',
      'shell.nav.calendar',
      'shell.nav.notes',
      'taskList.primaryCta.create',
      'shell.settings',
    ] as const) {
      expect(screen.queryByRole('button', { name: englishTexts[key] }), key).toBeNull();
    }
    expect(document.querySelector('.shell-nav, .shell-projects, .shell-profile')).toBeNull();
    expect(within(alert).getByRole('button', { name: englishTexts['database.error.retry'] }).className).toContain('btn-primary');
  });

  it.each([
    { layout: 'desktop', phone: false, head: false },
    { layout: 'phone', phone: true, head: true },
  ])('opening projects on the $layout keeps the shell head: $head', async ({ phone, head }) => {
    useLayout(phone);
    render(<App adapter={adapter} />);
    await waitForDatabase();
    // The phone opens them from its navigation bar, the desktop from the sidebar heading.
    fireEvent.click(document.querySelector(phone ? '.shell-nav-item.is-phone-only' : '.shell-projects-heading')!);
    expect(document.querySelector('.shell-head') !== null).toBe(head);
    // The tasks pane and its footer give way to the projects.
    expect(screen.getByText(/v0\.1\.0/).closest('[hidden]')).not.toBeNull();
  });
});

describe('the stored user at start', () => {
  function storedUser(sub: string): StoredUserSource {
    const user = new User({
      access_token: 'token',
      token_type: 'Bearer',
      profile: { sub, iss: 'https://id.example', aud: 'quorvane', exp: 0, iat: 0 },
    });
    return { getUser: () => Promise.resolve(user) };
  }

  it('moves signed-out settings under the account and follows its language in web storage', async () => {
    await runMigrations(adapter);
    await writeSetting(adapter, null, 'locale', 'fa');
    await writeSetting(adapter, null, 'briefing.morning_time', '06:45');

    render(<App adapter={adapter} userManager={storedUser('alice')} />);
    await waitFor(async () => expect(await readSetting(adapter, 'alice', 'locale')).toBe('fa'), kWait);
    await waitFor(async () => expect(await readSetting(adapter, 'alice', 'briefing.morning_time')).toBe('06:45'), kWait);
    await waitFor(() => expect(localStorage.getItem(BOOT_LOCALE_KEY)).toBe('fa'), kWait);
    const signedOut = await adapter.select('SELECT id FROM setting WHERE id IN (?, ?)', [
      await settingId(null, 'locale'),
      await settingId(null, 'briefing.morning_time'),
    ]);
    expect(signedOut).toEqual([]);
  });

  it('leaves a stored user of another account out over the data of the one on record: the next sign-in asks', async () => {
    await runMigrations(adapter);
    await writeMarker(adapter, SIGNED_IN_SUBJECT_MARKER, 'alice');
    await writeSetting(adapter, null, 'locale', 'fa');

    render(<App adapter={adapter} userManager={storedUser('bob')} />);
    await waitForDatabase();
    await waitFor(() => expect(document.querySelector('[data-auth]')?.getAttribute('data-auth')).not.toBe('loading'), kWait);
    expect(document.querySelector('[data-auth]')?.getAttribute('data-auth')).toBe('signed-out');
    // Nothing moved under the other account: the settings saved while signed out stay where they were.
    await waitFor(() => expect(localStorage.getItem(BOOT_LOCALE_KEY)).toBe('fa'), kWait);
    expect(await readSetting(adapter, null, 'locale')).toBe('fa');
    expect(await readSetting(adapter, 'bob', 'locale')).not.toBe('fa');
  });

  it('counts a stored user that cannot be loaded as signed out and still finishes start-up', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    localStorage.setItem(LEGACY_LOCALE_KEY, 'fa');
    const broken: StoredUserSource = { getUser: () => Promise.reject(new Error('credential store locked')) };

    render(<App adapter={adapter} userManager={broken} />);
    await waitForDatabase();
    // The signed-out owner's step ran: the older language value moved into the setting.
    await waitFor(() => expect(localStorage.getItem(LEGACY_LOCALE_KEY)).toBeNull(), kWait);
    expect(await readSetting(adapter, null, 'locale')).toBe('fa');
    expect(localStorage.getItem(BOOT_LOCALE_KEY)).toBe('fa');
    await waitFor(() => expect(document.querySelector('.today-pane')).not.toBeNull(), kWait);
    warn.mockRestore();
  });

  it('goes on signed out while the stored user never answers', async () => {
    localStorage.setItem(LEGACY_LOCALE_KEY, 'fa');
    const silent: StoredUserSource = { getUser: () => new Promise<User | null>(() => undefined) };
    render(<App adapter={adapter} userManager={silent} />);
    await waitForDatabase();
    await waitFor(() => expect(document.querySelector('.today-pane')).not.toBeNull(), kWait);
    // The signed-out settings step runs once the wait for the stored user is over.
    await waitFor(() => expect(localStorage.getItem(LEGACY_LOCALE_KEY)).toBeNull(), kWait);
    expect(await readSetting(adapter, null, 'locale')).toBe('fa');
  });

  it('takes a stored user that answers after the wait', async () => {
    await runMigrations(adapter);
    await writeSetting(adapter, null, 'locale', 'fa');
    let answer: (user: User | null) => void = () => undefined;
    const slow: StoredUserSource = { getUser: () => new Promise<User | null>((resolve) => (answer = resolve)) };
    render(<App adapter={adapter} userManager={slow} />);
    await waitFor(() => expect(localStorage.getItem(BOOT_LOCALE_KEY)).toBe('fa'), kWait);
    expect(await readSetting(adapter, 'alice', 'locale')).toBe('en');

    answer(await storedUser('alice').getUser());
    await waitFor(async () => expect(await readSetting(adapter, 'alice', 'locale')).toBe('fa'), kWait);
  });
});

describe('the first view of Today in the running root', () => {
  it.each([
    { time: '06:00', phone: false, view: 'night-review' },
    { time: '06:00', phone: true, view: 'night-review' },
    { time: '10:00', phone: false, view: 'desktop-briefing' },
    { time: '10:00', phone: true, view: 'phone-briefing' },
    { time: '21:30', phone: true, view: 'night-review' },
  ])('at $time (phone $phone) opens on $view', async ({ time, phone, view }) => {
    const [h, m] = time.split(':').map(Number);
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 10, h, m));
    useLayout(phone);
    render(<App adapter={adapter} />);
    await waitForDatabase();
    await waitFor(() => expect(document.querySelector('.today-pane')?.getAttribute('data-today-view')).toBe(view), kWait);
  });

  it('follows the briefing times stored for the owner', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 10, 8, 0));
    await runMigrations(adapter);
    await writeSetting(adapter, null, 'briefing.morning_time', '09:00');

    render(<App adapter={adapter} />);
    await waitForDatabase();
    await waitFor(() => expect(document.querySelector('.today-pane')?.getAttribute('data-today-view')).toBe('night-review'), kWait);
  });
});

describe('the page language', () => {
  it.each([
    { stored: 'fa', texts: persianTexts },
    { stored: 'de', texts: englishTexts },
  ])('a boot locale of "$stored" renders the shell in its language', async ({ stored, texts }) => {
    localStorage.setItem(BOOT_LOCALE_KEY, stored);
    vi.resetModules();
    const root = await import('./Root');
    // As the page does before its first render.
    await (await import('../i18n/textLookup')).loadBuiltInTexts(root.bootLocale);
    render(<root.App adapter={adapter} />);
    expect(screen.getByRole('navigation', { name: texts['shell.nav.ariaLabel'] })).toBeTruthy();
    await waitForDatabase();
  });
});

describe("the shell's create button", () => {
  it.each([
    { view: 'shell.nav.tasks', starts: 'shell.nav.backlog' },
    // From the board a new task starts in To do.
    { view: 'shell.nav.board', starts: 'board.lane.todo' },
  ] as const)('from $view opens the new-task page starting at $starts; Cancel closes it', async ({ view, starts }) => {
    render(<App adapter={adapter} />);
    await waitForDatabase();
    fireEvent.click(screen.getByRole('button', { name: englishTexts[view] }));
    fireEvent.click(await screen.findByRole('button', { name: englishTexts['taskList.primaryCta.create'] }));
    const page = await screen.findByRole('region', { name: englishTexts['app.region.createTask'] });
    // A full page: no head, and the tasks pane beneath it hidden.
    expect(document.querySelector('.shell-head')).toBeNull();
    expect(within(page).getByRole('radio', { name: englishTexts[starts] }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(within(page).getAllByRole('button', { name: englishTexts['app.cancel'] }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole('region', { name: englishTexts['app.region.createTask'] })).toBeNull());
    expect(document.querySelector('.shell-head')).not.toBeNull();
  });
});

describe('the pages opened from the settings panel', () => {
  it.each(['trash.title', 'reminder.settings.title'] as const)(
    '%s covers the panes beneath it, and a section opened from the sidebar closes it',
    async (entry) => {
      render(<App adapter={adapter} />);
      await waitForDatabase();
      fireEvent.click(screen.getAllByRole('button', { name: englishTexts['shell.settings'] })[0]!);
      fireEvent.click(await screen.findByRole('button', { name: englishTexts[entry] }));
      const heading = await screen.findByRole('heading', { name: englishTexts[entry] }, kWait);
      expect(document.querySelector('.shell-head')).toBeNull();
      expect(screen.getByText(/v0\.1\.0/).closest('[hidden]')).not.toBeNull();
      fireEvent.click(screen.getByRole('button', { name: englishTexts['shell.nav.today'] }));
      await waitFor(() => expect(heading.isConnected).toBe(false));
      expect(document.querySelector('.today-pane')?.closest('[hidden]')).toBeNull();
    },
  );
});

describe('the reminder probe path', () => {
  afterEach(() => window.history.replaceState(null, '', '/'));

  const probeTitle = () => screen.queryByRole('heading', { name: englishTexts['probe.title'] });
  const navigation = () => screen.queryByRole('navigation', { name: englishTexts['shell.nav.ariaLabel'] });

  it('shows only the probe at load while the database still starts, and its back returns to the shell', async () => {
    window.history.replaceState(null, '', '/__reminder-spike');
    render(<App adapter={adapter} />);
    expect(probeTitle()).not.toBeNull();
    expect(navigation()).toBeNull();
    await waitForDatabase();
    expect(await count('SELECT COUNT(*) AS n FROM workspace')).toBe(2);

    fireEvent.click(screen.getByRole('button', { name: englishTexts['probe.back'] }));
    expect(window.location.pathname).toBe('/');
    expect(probeTitle()).toBeNull();
    expect(navigation()).not.toBeNull();
    expect(screen.getByRole('contentinfo', { name: englishTexts['shell.footer.ariaLabel'] })).toBeTruthy();
  });

  it('opens from the version footer held down, pushing its path', async () => {
    render(<App adapter={adapter} />);
    await waitForDatabase();
    fireEvent.click(await screen.findByRole('button', { name: englishTexts['shell.nav.tasks'] }));
    const before = window.history.length;
    fireEvent.pointerDown(screen.getByRole('contentinfo', { name: englishTexts['shell.footer.ariaLabel'] }));
    await waitFor(() => expect(probeTitle()).not.toBeNull(), kWait);
    expect(window.location.pathname).toBe('/__reminder-spike');
    expect(window.history.length).toBe(before + 1);
    expect(navigation()).toBeNull();
  });
});
