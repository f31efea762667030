// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { renderHook, waitFor } from '@testing-library/react';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { runMigrations } from '../data/migrations';
import type { Project, Workspace } from '../workspaces/workspaceStore';
import { setHostTransport } from '../host';
import { BridgeHost } from '../test-support/bridge';
import { BOOT_LOCALE_KEY, LEGACY_LOCALE_KEY, readBootLocale } from '../settings/settingsStore';
import {
  chooseTodayView,
  defaultWorkspaceId,
  effectiveWorkspaceFilter,
  engineRetryDelay,
  sidebarProjects,
  startDatabase,
  startDatabaseEarly,
  tokensForDataChanged,
  type TodayView,
} from './startup';
import { computeDayClock } from '../planning/dayClock';
import { useDatabaseStart } from './startHooks';

describe('the language a page starts in', () => {
  afterEach(() => localStorage.clear());

  const cases: { stored: Record<string, string>; expected: 'en' | 'fa' }[] = [
    { stored: {}, expected: 'en' },
    { stored: { [BOOT_LOCALE_KEY]: 'fa' }, expected: 'fa' },
    { stored: { [BOOT_LOCALE_KEY]: 'en' }, expected: 'en' },
    { stored: { [LEGACY_LOCALE_KEY]: 'fa' }, expected: 'fa' },
    // The older place wins while it still exists.
    { stored: { [LEGACY_LOCALE_KEY]: 'en', [BOOT_LOCALE_KEY]: 'fa' }, expected: 'en' },
    { stored: { [LEGACY_LOCALE_KEY]: 'fa', [BOOT_LOCALE_KEY]: 'en' }, expected: 'fa' },
    // Anything but the two exact texts is passed over.
    { stored: { [LEGACY_LOCALE_KEY]: 'de', [BOOT_LOCALE_KEY]: 'fa' }, expected: 'fa' },
    { stored: { [LEGACY_LOCALE_KEY]: 'FA' }, expected: 'en' },
    { stored: { [BOOT_LOCALE_KEY]: ' fa' }, expected: 'en' },
    { stored: { [BOOT_LOCALE_KEY]: '"fa"' }, expected: 'en' },
    { stored: { [BOOT_LOCALE_KEY]: 'fa-IR' }, expected: 'en' },
  ];

  it.each(cases)('reads $stored as $expected', ({ stored, expected }) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    expect(readBootLocale()).toBe(expected);
  });

  it('starts in English when web storage cannot be reached or read', () => {
    localStorage.setItem(BOOT_LOCALE_KEY, 'fa');
    const unreachable = () => {
      throw new DOMException('storage disabled', 'SecurityError');
    };
    const unreadable = () =>
      ({
        getItem: () => {
          throw new DOMException('storage disabled', 'SecurityError');
        },
      }) as unknown as Storage;
    expect(readBootLocale(unreachable)).toBe('en');
    expect(readBootLocale(unreadable)).toBe('en');
    expect(readBootLocale(() => undefined)).toBe('en');
  });
});

describe('the first view of Today', () => {
  const defaults = { morningTime: '07:30', nightTime: '21:00' };
  const day = '2026-03-10';
  const at = (time: string, on = day) => {
    const [y, m, d] = on.split('-').map(Number);
    const [h, min] = time.split(':').map(Number);
    return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1, h ?? 0, min ?? 0, 0, 0);
  };

  const cases: {
    time: string;
    settings?: { morningTime: string; nightTime: string };
    closed?: string;
    phone: boolean;
    committed?: boolean;
    view: TodayView;
    reviewDay: string | null;
  }[] = [
    // An early start always opens on the review of yesterday.
    { time: '00:00', phone: false, view: 'night-review', reviewDay: '2026-03-09' },
    { time: '06:00', phone: true, view: 'night-review', reviewDay: '2026-03-09' },
    { time: '07:29', phone: false, view: 'night-review', reviewDay: '2026-03-09' },
    // Closed before the morning: the phone shows today's plan until the morning time.
    { time: '06:00', closed: '2026-03-09', phone: true, view: 'today-plan', reviewDay: '2026-03-09' },
    { time: '06:00', closed: '2026-03-09', phone: false, view: 'desktop-briefing', reviewDay: '2026-03-09' },
    // Closing another day does not close this one.
    { time: '06:00', closed: '2026-03-08', phone: false, view: 'night-review', reviewDay: '2026-03-09' },
    { time: '07:30', phone: true, view: 'phone-briefing', reviewDay: null },
    { time: '07:30', phone: true, committed: true, view: 'today-plan', reviewDay: null },
    { time: '07:30', phone: false, committed: true, view: 'desktop-briefing', reviewDay: null },
    { time: '20:59', phone: false, view: 'desktop-briefing', reviewDay: null },
    { time: '21:00', phone: false, view: 'night-review', reviewDay: day },
    { time: '23:59', phone: true, view: 'night-review', reviewDay: day },
    // Closed tonight: back to the briefing for the rest of the page's life.
    { time: '21:00', closed: day, phone: false, view: 'desktop-briefing', reviewDay: day },
    { time: '22:00', closed: day, phone: true, view: 'phone-briefing', reviewDay: day },
    { time: '22:00', closed: day, phone: true, committed: true, view: 'today-plan', reviewDay: day },
    // The user's own times move every boundary.
    {
      time: '08:00',
      settings: { morningTime: '09:00', nightTime: '23:00' },
      phone: false,
      view: 'night-review',
      reviewDay: '2026-03-09',
    },
    { time: '22:00', settings: { morningTime: '09:00', nightTime: '23:00' }, phone: false, view: 'desktop-briefing', reviewDay: null },
  ];

  it.each(cases)('at $time (closed $closed, phone $phone, committed $committed) shows $view', (c) => {
    const clock = computeDayClock(at(c.time), c.settings ?? defaults);
    expect(clock.today).toBe(day);
    expect(clock.reviewDay).toBe(c.reviewDay);
    const view = chooseTodayView({
      ready: true,
      clock,
      closedReviewDay: c.closed ?? null,
      isPhone: c.phone,
      committed: c.committed ?? false,
    });
    expect(view).toBe(c.view);
  });

  it('shows the loading text until the database is ready, whatever the hour', () => {
    for (const time of ['06:00', '12:00', '22:00']) {
      const clock = computeDayClock(at(time), defaults);
      expect(chooseTodayView({ ready: false, clock, closedReviewDay: null, isPhone: true, committed: true })).toBe('loading');
    }
  });

  it.each([
    { time: '06:00', next: ['07:30', day] },
    { time: '07:30', next: ['21:00', day] },
    { time: '21:00', next: ['00:00', '2026-03-11'] },
  ])('after $time the clock next changes at $next', ({ time, next }) => {
    const [nextTime, nextDay] = next as [string, string];
    expect(computeDayClock(at(time), defaults).nextChange).toEqual(at(nextTime, nextDay));
  });
});

describe('retrying a failed sync engine build', () => {
  it('waits 1, 2, 4 ... 32 seconds and then a minute for every further failure', () => {
    const waits = Array.from({ length: 10 }, (_, n) => engineRetryDelay(n));
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000, 60000]);
  });
});

describe('reload tokens moved by a data-changed event', () => {
  it.each([
    { types: ['task'], expected: { data: true, workspaces: false, overrides: false, settings: false } },
    { types: ['workspace'], expected: { data: true, workspaces: true, overrides: false, settings: false } },
    { types: ['text_override'], expected: { data: true, workspaces: false, overrides: true, settings: false } },
    { types: ['needs_attention', 'setting'], expected: { data: true, workspaces: false, overrides: false, settings: true } },
    {
      types: ['project', 'setting', 'text_override', 'workspace'],
      expected: { data: true, workspaces: true, overrides: true, settings: true },
    },
  ])('$types', ({ types, expected }) => {
    expect(tokensForDataChanged(types)).toEqual(expected);
  });
});

describe('the database chain', () => {
  // A seed without a guard of its own, as the fault needs: it looks, then inserts.
  async function naiveSeed(adapter: DatabaseAdapter) {
    const rows = await adapter.select('SELECT id FROM workspace LIMIT 1');
    if (rows.length > 0) return;
    for (const name of ['Work', 'Home']) {
      await adapter.execute(
        "INSERT INTO workspace (id, name, color, created_at) VALUES (lower(hex(randomblob(16))), ?, '#000000', 'now')",
        [name],
      );
    }
  }

  it('shares a run in progress, so two starts at once seed once; a failed run is tried afresh', async () => {
    const host = new BridgeHost();
    setHostTransport(host);
    try {
      const adapter = new SqliteCommandAdapter();
      let seeds = 0;
      let failNext = true;
      const steps = {
        migrate: runMigrations,
        seed: async (a: DatabaseAdapter) => {
          seeds += 1;
          if (failNext) {
            failNext = false;
            throw new Error('disk full');
          }
          await naiveSeed(a);
        },
      };
      const first = startDatabase(adapter, steps);
      expect(startDatabase(adapter, steps)).toBe(first);
      await expect(first).rejects.toThrow('disk full');
      expect(seeds).toBe(1);

      await Promise.all([startDatabase(adapter, steps), startDatabase(adapter, steps), startDatabase(adapter, steps)]);
      expect(seeds).toBe(2);
      const rows = await adapter.select('SELECT name FROM workspace ORDER BY name');
      expect(rows.map((row) => row.name)).toEqual(['Home', 'Work']);
    } finally {
      setHostTransport(null);
      await host.close();
    }
  });
});

describe('the database chain started before the first render', () => {
  // The root takes the early run over whatever became of it: its outcome shows, and nothing is run twice.
  it.each([
    { outcome: 'fails', mountAfterSettled: true },
    { outcome: 'fails', mountAfterSettled: false },
    { outcome: 'succeeds', mountAfterSettled: true },
    { outcome: 'succeeds', mountAfterSettled: false },
  ])('an early run that $outcome (root mounted after it settled: $mountAfterSettled)', async (c) => {
    const host = new BridgeHost();
    setHostTransport(host);
    try {
      const adapter = new SqliteCommandAdapter();
      let seeds = 0;
      let failNext = c.outcome === 'fails';
      let settle = () => {};
      const settled = new Promise<void>((resolve) => (settle = resolve));
      void startDatabaseEarly(adapter, {
        migrate: runMigrations,
        seed: async () => {
          seeds += 1;
          settle();
          if (failNext) {
            failNext = false;
            throw new Error('disk full');
          }
        },
      });
      if (c.mountAfterSettled) await settled;
      const { result } = renderHook(() => useDatabaseStart(adapter));
      if (c.outcome === 'fails') {
        await waitFor(() => expect(String(result.current.dbError)).toContain('disk full'));
        expect(result.current.ready).toBe(false);
        expect(seeds).toBe(1);
        // Only the error view's reload runs the chain again.
        result.current.retry();
        await waitFor(() => expect(result.current.ready).toBe(true));
        expect(result.current.dbError).toBeNull();
        expect(seeds).toBe(1);
      } else {
        await waitFor(() => expect(result.current.ready).toBe(true));
        expect(seeds).toBe(1);
      }
      const tables = await adapter.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'task'");
      expect(tables).toHaveLength(1);
    } finally {
      setHostTransport(null);
      await host.close();
    }
  });
});

describe('workspaces and projects the root hands down', () => {
  const ws = (id: string, archived = false): Workspace => ({
    id,
    name: id,
    color: '#000000',
    seedKey: null,
    archivedAt: archived ? '2026-01-01T00:00:00Z' : null,
    createdAt: '2026-01-01T00:00:00Z',
  });
  const active = [ws('work'), ws('home')];

  it.each([
    { chosen: 'all', expected: 'all' },
    { chosen: 'home', expected: 'home' },
    { chosen: 'archived', expected: 'all' },
    { chosen: 'vanished', expected: 'all' },
  ])('the filter $chosen shows $expected', ({ chosen, expected }) => {
    expect(effectiveWorkspaceFilter(chosen, active)).toBe(expected);
  });

  it.each([
    { filter: 'all', list: active, expected: 'work' },
    { filter: 'home', list: active, expected: 'home' },
    { filter: 'all', list: [], expected: null },
  ])('new tasks under $filter go to $expected', ({ filter, list, expected }) => {
    expect(defaultWorkspaceId(filter, list)).toBe(expected);
  });

  it('lists the sidebar projects of shown workspaces, on-hold ones last and archived ones never', () => {
    const project = (id: string, workspaceId: string, status: string): Project => ({
      id,
      workspaceId,
      name: id,
      color: '#000000',
      createdAt: '2026-01-01T00:00:00Z',
      description: null,
      status,
      targetDate: null,
    });
    const projects = [
      project('paused', 'work', 'on_hold'),
      project('launch', 'work', 'active'),
      project('old', 'work', 'archived'),
      project('garden', 'home', 'active'),
      project('elsewhere', 'gone', 'active'),
    ];
    expect(sidebarProjects(projects, 'all', active).map((p) => p.id)).toEqual(['launch', 'garden', 'paused']);
    expect(sidebarProjects(projects, 'home', active).map((p) => p.id)).toEqual(['garden']);
  });
});
