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

function show(props: Partial<NeedsAttentionSheetProps> = {}) {
  const handlers = { onClose: vi.fn(), onEditTask: vi.fn(), onResolved: vi.fn() };
  render(
    <TranslatorProvider locale="en">
      <NeedsAttentionSheet
        adapter={a.adapter}
        open
        reloadToken={0}
        retryFn={(id) => a.client.retryNeedsAttention(id)}
        discardFn={(id) => a.client.discardNeedsAttention(id)}
        {...handlers}
        {...props}
      />
    </TranslatorProvider>,
  );
  return handlers;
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
});
