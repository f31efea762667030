// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SyncServer } from '../../tools/sync-server/server';
import { TranslatorProvider } from '../i18n/translator';
import { createTask, devicesPerFile, outboxIds, workId, type TestDevice } from '../test-support/testDevices';
import { NeedsAttentionSheet, type NeedsAttentionSheetProps } from './NeedsAttentionSheet';

let server: SyncServer;
let a: TestDevice;
devicesPerFile(1, (started, [first]) => {
  server = started;
  a = first as TestDevice;
});
beforeEach(async () => {
  await a.client.runSyncCycle();
});
afterEach(cleanup);

/** The sheet over the bridge device; `rerender` shows it again with other properties, same handlers. */
function show(props: Partial<NeedsAttentionSheetProps> = {}, locale: 'en' | 'fa' = 'en') {
  const handlers = { onClose: vi.fn(), onEditTask: vi.fn(), onResolved: vi.fn() };
  const sheet = (shown: Partial<NeedsAttentionSheetProps>) => (
    <TranslatorProvider locale={locale}>
      <NeedsAttentionSheet
        adapter={a.adapter}
        open
        reloadToken={0}
        retryFn={(id) => a.client.retryNeedsAttention(id)}
        discardFn={(id) => a.client.discardNeedsAttention(id)}
        {...handlers}
        {...shown}
      />
    </TranslatorProvider>
  );
  const { rerender } = render(sheet(props));
  return { ...handlers, rerender: (next: Partial<NeedsAttentionSheetProps>) => rerender(sheet(next)) };
}

describe('the needs-attention sheet', () => {
  it('shows a refused new task with its reason, and discarding it after confirming deletes it and closes the sheet', async () => {
    const id = await createTask(a, await workId(a), { title: '' });
    await a.client.pushNow();
    await a.adapter.execute("UPDATE task SET title = 'Untitled plan' WHERE id = ?", [id]);
    const handlers = show();
    expect(await screen.findByText('Untitled plan')).toBeTruthy();
    expect(screen.getByText(/This change has a value the app does not allow, so it was set aside\. Title: is required/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    expect(handlers.onEditTask).toHaveBeenCalledWith(id);

    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    const confirmation = screen.getByRole('dialog', { name: /Discard this new task\?/ });
    fireEvent.keyDown(confirmation, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: /Discard this new task\?/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete task' }));
    await waitFor(() => expect(handlers.onClose).toHaveBeenCalled());
    expect(handlers.onResolved).toHaveBeenCalledWith('task');
    expect((await a.adapter.select('SELECT deleted_at FROM task WHERE id = ?', [id]))[0]?.deleted_at).not.toBeNull();
  });

  it('keeps a row the server still refuses, with its new reason, and asks no second time after a failed write', async () => {
    await createTask(a, await workId(a), { title: '' });
    await a.client.pushNow();
    const retryFn = vi.fn((id: string) => a.client.retryNeedsAttention(id));
    show({ retryFn });
    fireEvent.click(await screen.findByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(retryFn).toHaveBeenCalledTimes(1));
    expect(await screen.findByText(/Title: is required/)).toBeTruthy();
    expect(await outboxIds(a)).toEqual([]);
  });

  it('shows an entry set aside here and dismisses it, and says when nothing is left', async () => {
    server.injectPullRow('alice', {
      entityType: 'gadget',
      entityId: 'g',
      field: 'name',
      value: '"x"',
      hlc: `${Date.now()}:000000:x`,
      actorId: 'x',
      workspaceId: null,
    });
    await a.client.pullNow();
    const handlers = show();
    expect(await screen.findByText('An item from another device')).toBeTruthy();
    expect(screen.getByText('Field: Unknown field')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await waitFor(() => expect(handlers.onClose).toHaveBeenCalled());
    cleanup();
    show();
    expect(await screen.findByText('Nothing needs attention')).toBeTruthy();
  });

  it('offers the sign-in above the rows while signed out, and not once signed in', async () => {
    const onSignIn = vi.fn();
    const handlers = show({ reminderHealth: { exactAlarms: 'granted', notifications: 'denied' }, onSignIn });
    await screen.findByText('Notifications are off for Quorvane');
    const titles = [...document.querySelectorAll('.attention-row-title')].map((title) => title.textContent);
    expect(titles).toEqual(['Sign in to sync', 'Notifications are off for Quorvane']);
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(onSignIn).toHaveBeenCalledTimes(1);
    // Not an entry: it counts for nothing and never keeps the sheet open.
    handlers.rerender({ reminderHealth: { exactAlarms: 'granted', notifications: 'denied' } });
    await waitFor(() => expect(screen.queryByText('Sign in to sync')).toBeNull());
    expect(screen.getByText('Notifications are off for Quorvane')).toBeTruthy();
    handlers.rerender({ reminderHealth: { exactAlarms: 'granted', notifications: 'granted' }, onSignIn });
    await waitFor(() => expect(handlers.onClose).toHaveBeenCalled());
  });

  describe("this device's reminder problems", () => {
    const denied = { exactAlarms: 'denied', notifications: 'denied' } as const;

    it('come first, exact alarms then notifications, each with its own fix', async () => {
      const id = await createTask(a, await workId(a), { title: '' });
      await a.client.pushNow();
      await a.adapter.execute("UPDATE task SET title = 'Untitled plan' WHERE id = ?", [id]);
      const onFixExactAlarms = vi.fn();
      const onFixNotifications = vi.fn();
      show({ reminderHealth: denied, onFixExactAlarms, onFixNotifications });
      await screen.findByText('Untitled plan');
      const titles = [...document.querySelectorAll('.attention-row-title')].map((title) => title.textContent);
      expect(titles).toEqual(['Reminders may be late', 'Notifications are off for Quorvane', 'Untitled plan']);
      const [fixLate, fixOff] = screen.getAllByRole('button', { name: 'Fix' });
      fireEvent.click(fixOff!);
      expect([onFixExactAlarms.mock.calls.length, onFixNotifications.mock.calls.length]).toEqual([0, 1]);
      fireEvent.click(fixLate!);
      expect([onFixExactAlarms.mock.calls.length, onFixNotifications.mock.calls.length]).toEqual([1, 1]);
    });

    it('show without the empty text when they are all there is; a sheet opened with nothing stays, saying so', async () => {
      const props = { reminderHealth: { exactAlarms: 'denied', notifications: 'granted' } as const };
      const handlers = show(props);
      expect(await screen.findByText('Reminders may be late')).toBeTruthy();
      expect(screen.queryByText('Notifications are off for Quorvane')).toBeNull();
      expect(screen.queryByText('Nothing needs attention')).toBeNull();
      expect(handlers.onClose).not.toHaveBeenCalled();
      cleanup();
      const again = show({ reminderHealth: { exactAlarms: 'granted', notifications: 'granted' } });
      // Opened with nothing to show: it stays, saying so.
      expect(await screen.findByText('Nothing needs attention')).toBeTruthy();
      expect(again.onClose).not.toHaveBeenCalled();
    });

    it('go once the fix has worked, and the sheet with them', async () => {
      const handlers = show({ reminderHealth: { exactAlarms: 'granted', notifications: 'denied' } }, 'fa');
      expect(await screen.findByText('اعلان‌های Quorvane خاموش است')).toBeTruthy();
      expect(screen.getByRole('button', { name: 'رفع مشکل' })).toBeTruthy();
      handlers.rerender({ reminderHealth: { exactAlarms: 'granted', notifications: 'granted' } });
      await waitFor(() => expect(handlers.onClose).toHaveBeenCalled());
    });
  });
});
