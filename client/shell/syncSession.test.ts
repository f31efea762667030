// @vitest-environment jsdom
// The shell's sync session over the real host commands: a failed build is tried
// again, and a saved briefing setting is pushed like any other write.
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setHostTransport } from '../host';
import { openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import { createSyncClient } from '../sync/syncClient';
import { createSyncScheduler } from '../sync/syncScheduler';
import { readSetting } from '../settings/settingsStore';
import { engineRetryDelay } from './startup';
import { useSyncSession } from './syncSession';
import { useShellData } from './useShellData';

vi.mock('../sync/syncClient', async (original) => {
  const real = await original<typeof import('../sync/syncClient')>();
  return { ...real, createSyncClient: vi.fn(real.createSyncClient) };
});
vi.mock('../sync/syncScheduler', async (original) => {
  const real = await original<typeof import('../sync/syncScheduler')>();
  return { ...real, createSyncScheduler: vi.fn(real.createSyncScheduler) };
});

let db: TestDatabase;

beforeEach(async () => {
  db = await openTestDatabase();
  setHostTransport(db.host);
});

afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  vi.mocked(createSyncClient).mockClear();
  vi.mocked(createSyncScheduler).mockClear();
  setHostTransport(null);
  await db.close();
});

const kWait = { timeout: 15000 };
const signedOut = { getAccessToken: () => Promise.resolve(null), getSignedInSubject: () => null };

describe('building the sync engine', () => {
  const boom = () => {
    throw new Error('boom');
  };
  it.each([
    ['the client', () => vi.mocked(createSyncClient).mockImplementationOnce(boom)],
    ['the scheduler', () => vi.mocked(createSyncScheduler).mockImplementationOnce(boom)],
  ])('tries again on the back-off when building %s throws', async (_step, breakOnce) => {
    breakOnce();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const timeout = vi.spyOn(globalThis, 'setTimeout');
    const { result } = renderHook(() =>
      useSyncSession({ adapter: db.adapter, ready: true, tokens: signedOut, onDataChanged: () => undefined }),
    );
    await waitFor(() => expect(result.current.client).not.toBeNull(), kWait);
    expect(warn).toHaveBeenCalledWith('sync engine build failed; retrying', expect.any(Error));
    expect(timeout.mock.calls.some(([, delay]) => delay === engineRetryDelay(0))).toBe(true);
    expect(createSyncClient).toHaveBeenCalledTimes(2);
  });
});

describe('a sign-in', () => {
  it('syncs once more after a cycle that was running when the user came', async () => {
    const real = await vi.importActual<typeof import('../sync/syncScheduler')>('../sync/syncScheduler');
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    const cycles: (string | null)[] = [];
    let subject: string | null = null;
    // The start's cycle is held until the user has come; each cycle notes who it began as.
    vi.mocked(createSyncScheduler).mockImplementationOnce((options) =>
      real.createSyncScheduler({
        ...options,
        engine: {
          runSyncCycle: () => {
            cycles.push(subject);
            return cycles.length === 1 ? held : Promise.resolve();
          },
        },
      }),
    );
    const tokens = { getAccessToken: () => Promise.resolve(subject), getSignedInSubject: () => subject };
    const { result, rerender } = renderHook(
      ({ signedInAs }: { signedInAs: string | null }) =>
        useSyncSession({ adapter: db.adapter, ready: true, tokens, signedInAs, onDataChanged: () => undefined }),
      { initialProps: { signedInAs: null as string | null } },
    );
    await waitFor(() => expect(result.current.scheduler).not.toBeNull(), kWait);
    expect(cycles).toEqual([null]);
    subject = 'alice';
    rerender({ signedInAs: 'alice' });
    release();
    await waitFor(() => expect(cycles).toEqual([null, 'alice']), kWait);
    result.current.scheduler?.stop();
  });
});

describe('saving the briefing settings', () => {
  it('stores the changed time and schedules a push', async () => {
    const { result } = renderHook(() => useShellData(db.adapter, true, true, null, { getAccessToken: () => Promise.resolve(null) }));
    await waitFor(() => expect(result.current.sync.client).not.toBeNull(), kWait);
    await waitFor(() => expect(result.current.briefingLoaded).toBe(true), kWait);
    const push = vi.spyOn(result.current.sync.client!, 'scheduleDebouncedPush');
    await act(() => result.current.saveBriefing({ ...result.current.briefingSettings, nightTime: '22:15' }));
    expect(push).toHaveBeenCalledTimes(1);
    expect(await readSetting(db.adapter, null, 'briefing.night_time')).toBe('22:15');
    // The settings read again after the save has settled before the host closes.
    await waitFor(() => expect(result.current.briefingSettings.nightTime).toBe('22:15'), kWait);
  });
});
