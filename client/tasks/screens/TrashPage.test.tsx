// @vitest-environment jsdom
// The trash against the real host commands: a restore that fails keeps its row and says so, one
// that succeeds takes the row away; a trash that cannot be read offers Retry.
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../../data/adapter';
import { newUuidV7 } from '../../data/uuid';
import { failingNthWrite } from '../../test-support/failingWrites';
import { renderScreen, testEnvironment } from '../../test-support/renderScreen';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import '../../test-support/jsdomGaps';
import { createTask, softDeleteTask } from '../model/taskRepository';
import { TrashPage } from './TrashPage';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

async function deletedTask(adapter: DatabaseAdapter, workspaceId: string, title: string, at: string) {
  const id = newUuidV7();
  await createTask(adapter, { taskId: id, opId: newUuidV7(), workspaceId, fields: { title } });
  await softDeleteTask(adapter, { id, workspaceId }, at);
  return id;
}

const rowOf = (title: string) => screen.getByText(title).closest('li') as HTMLElement;
const deletedAt = async (adapter: DatabaseAdapter, id: string) =>
  (await adapter.select('SELECT deleted_at FROM task WHERE id = ?', [id]))[0]?.deleted_at ?? null;

function renderTrash(adapter: DatabaseAdapter) {
  const env = testEnvironment(adapter, {
    workspaces: [{ id: seeded().work, name: 'Work', color: '#0E7490', seedKey: null, archivedAt: null, createdAt: '' }],
  });
  renderScreen(env, () => <TrashPage onClose={vi.fn()} />);
  return env.onWrote;
}

describe('the trash', () => {
  it('keeps a row whose restore fails, and takes it away once a restore is written', async () => {
    const { adapter, work } = seeded();
    const now = Date.now();
    const id = await deletedTask(adapter, work, 'Return the library books', new Date(now - 60_000).toISOString());
    await deletedTask(adapter, work, 'Order new filters', new Date(now - 120_000).toISOString());
    const failing = failingNthWrite(adapter);
    const onRestored = renderTrash(failing);
    await screen.findByText('Return the library books');
    // Latest deletion first, each with its day and the workspace's dot.
    expect([...document.querySelectorAll('.trash-row-title')].map((title) => title.textContent)).toEqual([
      'Return the library books',
      'Order new filters',
    ]);
    expect(within(rowOf('Order new filters')).getByText(/^Deleted /)).toBeTruthy();
    expect(rowOf('Order new filters').querySelector('.trash-dot')).not.toBeNull();

    failing.failWriteHolding('deleted_at = NULL');
    fireEvent.click(within(rowOf('Return the library books')).getByRole('button', { name: 'Restore' }));
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't save this. Try again.");
    expect(screen.getByText('Return the library books')).toBeTruthy();
    expect(onRestored).not.toHaveBeenCalled();
    expect(await deletedAt(adapter, id)).not.toBeNull();

    fireEvent.click(within(rowOf('Return the library books')).getByRole('button', { name: 'Restore' }));
    await waitFor(() => expect(screen.queryByText('Return the library books')).toBeNull());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(onRestored).toHaveBeenCalledOnce();
    expect(await deletedAt(adapter, id)).toBeNull();

    fireEvent.click(within(rowOf('Order new filters')).getByRole('button', { name: 'Restore' }));
    expect(await screen.findByText('Trash is empty.')).toBeTruthy();
  });

  it('offers Retry when the trash cannot be read, and lists it once it can', async () => {
    const { adapter, work } = seeded();
    await deletedTask(adapter, work, 'Fix the gate', new Date(Date.now() - 60_000).toISOString());
    const failing = failingNthWrite(adapter);
    failing.failReadHolding('deleted_at');
    renderTrash(failing);
    expect((await screen.findByRole('alert')).textContent).toContain("Couldn't load the trash.");
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('Fix the gate')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
