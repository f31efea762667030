// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { englishTexts } from '../i18n/en';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter, SqlRow } from '../data/adapter';
import { TranslatorProvider } from '../i18n/translator';
import type { Locale } from '../i18n/locale';
import type { SyncStatus } from '../sync/syncScheduler';
import { SyncIndicator, type SyncIndicatorProps } from './SyncIndicator';

afterEach(cleanup);

// The three reads the indicator makes, answered from a fixture.
function fixtureAdapter(data: {
  pending?: number;
  attention?: number;
  minProtocol?: number | null;
  clockFlag?: string | null;
}): DatabaseAdapter {
  return {
    open: async () => undefined,
    execute: async () => undefined,
    writeAtomic: async () => undefined,
    select: async (sql): Promise<SqlRow[]> => {
      if (sql.includes('FROM outbox')) return [{ count: data.pending ?? 0 }];
      if (sql.includes('needs_attention')) return [{ count: data.attention ?? 0 }];
      return [{ server_min_protocol_version: data.minProtocol ?? null, clock_skew_flag_at: data.clockFlag ?? null }];
    },
  };
}

const idle: SyncStatus = { offline: false, syncing: false, lastErrorCode: null };

function show(data: Parameters<typeof fixtureAdapter>[0], props: Partial<SyncIndicatorProps> = {}, locale: Locale = 'en') {
  const handlers = { onSyncNow: vi.fn(), onOpenNeedsAttention: vi.fn(), onSignIn: vi.fn() };
  render(
    <TranslatorProvider locale={locale}>
      <SyncIndicator
        adapter={fixtureAdapter(data)}
        authState="signed-in"
        syncStatus={idle}
        writeTick={0}
        isPhone={false}
        {...handlers}
        {...props}
      />
    </TranslatorProvider>,
  );
  return handlers;
}

async function button(state: string): Promise<HTMLButtonElement> {
  return waitFor(() => {
    const found = document.querySelector<HTMLButtonElement>(`button[data-sync-state="${state}"]`);
    if (!found) throw new Error(`no ${state} indicator; shows ${document.body.innerHTML}`);
    return found;
  });
}

describe('the sync indicator', () => {
  it.each([true, false])('shows 150 queued changes as 99+ and leads nowhere (phone %s)', async (isPhone) => {
    show({ pending: 150 }, { isPhone });
    const b = await button('pending');
    expect(b.textContent).toBe(isPhone ? 'Syncing (99+)' : 'Syncing… (99+)');
    expect(b.getAttribute('aria-label')).toBe('Syncing… (99+)');
    expect(b.disabled).toBe(true);
  });

  it('counts a running cycle with an empty outbox as one', async () => {
    show({}, { syncStatus: { ...idle, syncing: true } });
    expect((await button('pending')).textContent).toBe('Syncing… (1)');
  });

  it('puts an entry before signing in, and signing in before queued changes', async () => {
    const first = show({ pending: 2, attention: 1 }, { authState: 'signed-out' });
    fireEvent.click(await button('needs-attention'));
    expect(first.onOpenNeedsAttention).toHaveBeenCalledTimes(1);
    cleanup();
    const second = show({ pending: 2 }, { authState: 'signed-out' });
    fireEvent.click(await button('sign-in'));
    expect(second.onSignIn).toHaveBeenCalledTimes(1);
  });

  it('syncs at once when offline on the desktop, and opens a note with a sync action on the phone', async () => {
    const desktop = show({}, { syncStatus: { ...idle, offline: true } });
    fireEvent.click(await button('offline'));
    expect(desktop.onSyncNow).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('note')).toBeNull();
    cleanup();
    const phone = show({}, { syncStatus: { ...idle, offline: true }, isPhone: true });
    fireEvent.click(await button('offline'));
    expect(screen.getByRole('note').textContent).toContain('Offline — changes saved on this device');
    fireEvent.click(screen.getByRole('button', { name: 'Sync now' }));
    expect(phone.onSyncNow).toHaveBeenCalledTimes(1);
  });

  it('shows the last failed cycle with the server code text, not "Syncing…" for ever', async () => {
    show({ pending: 3 }, { syncStatus: { ...idle, lastErrorCode: 'DEVICE_UNKNOWN' } });
    const b = await button('sync-error');
    expect(b.textContent).toBe("Couldn't sync");
    fireEvent.click(b);
    expect(screen.getByRole('note').textContent).toContain('This device is not registered.');
  });

  it('names a bare 429 as a busy server that sync waits out, with no sync action', async () => {
    show({ pending: 1 }, { syncStatus: { ...idle, lastErrorCode: 'RATE_LIMITED' } });
    fireEvent.click(await button('sync-error'));
    expect(screen.getByRole('note').textContent).toBe(englishTexts.RATE_LIMITED);
    expect(screen.queryByRole('button', { name: 'Sync now' })).toBeNull();
  });

  it.each([true, false])('shows a sign-in in progress, whose click starts it again (phone %s)', async (isPhone) => {
    const handlers = show({ pending: 2 }, { authState: 'signed-out', signingIn: true, isPhone });
    const b = await button('signing-in');
    expect(b.getAttribute('aria-label')).toBe(englishTexts['syncIndicator.signingIn.desktop']);
    expect(b.className).toBe('sync-indicator is-pill');
    fireEvent.click(b);
    expect(handlers.onSignIn).toHaveBeenCalledTimes(1);
  });

  it('opens the clock note when synced, and lists it after the update note', async () => {
    show({ clockFlag: '2026-12-01T00:00:00Z' });
    const b = await button('synced');
    // The clock flag is read after the state: the button opens once it is known.
    await waitFor(() => expect(b.disabled).toBe(false));
    fireEvent.click(b);
    expect(screen.getByRole('note').textContent).toContain("This device's clock looks wrong");
    cleanup();
    show({ clockFlag: '2026-12-01T00:00:00Z', minProtocol: 7 });
    fireEvent.click(await button('update-required'));
    const note = screen.getByRole('note').getAttribute('aria-label') ?? '';
    expect(note.indexOf("This version can't sync")).toBeLessThan(note.indexOf("This device's clock"));
    expect(note.indexOf("This device's clock")).toBeGreaterThan(0);
  });

  it('counts a denied reminder permission as needing attention', async () => {
    show({}, { deviceAttentionCount: 1 });
    await button('needs-attention');
  });

  it('speaks Persian', async () => {
    show({ pending: 2 }, {}, 'fa');
    expect((await button('pending')).textContent).toBe('در حال همگام‌سازی… (2)');
  });
});
