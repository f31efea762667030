// @vitest-environment jsdom
// The phone's task list against the real host commands: it draws only the rows in view of a long
// list, the done tab shows only done tasks, and a done box whose write fails shows its old value.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { DatabaseAdapter, SqlParam } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { TranslatorProvider } from '../i18n/translator';
import { UndoToastProvider } from '../shell/undo';
import { failingNthWrite } from '../test-support/failingWrites';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { PhoneTaskList } from './PhoneTaskList';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

async function seedTasks(adapter: DatabaseAdapter, workspaceId: string, count: number, status = 'todo') {
  const rows: { sql: string; params: SqlParam[] }[] = [];
  for (let i = 0; i < count; i++) {
    rows.push({
      sql: 'INSERT INTO task (id, title, status, workspace_id, created_at) VALUES (?, ?, ?, ?, ?)',
      params: [newUuidV7(), `Task ${i}`, status, workspaceId, new Date(Date.UTC(2025, 0, 1) + i * 1000).toISOString()],
    });
  }
  await adapter.writeAtomic(rows);
}

function renderList(adapter: DatabaseAdapter) {
  return render(
    <TranslatorProvider locale="en">
      <UndoToastProvider onRestored={() => {}}>
        <PhoneTaskList adapter={adapter} onEditTask={() => {}} onCreateTask={() => {}} />
      </UndoToastProvider>
    </TranslatorProvider>,
  );
}

const drawnRows = () => [...document.querySelectorAll<HTMLElement>('.task-row')];

describe('the phone task list', () => {
  it('draws only the rows in view of 3,000 tasks, each with the list size and its place', async () => {
    const { adapter, work } = seeded();
    await seedTasks(adapter, work, 3000);
    renderList(adapter);
    await waitFor(() => expect(drawnRows().length).toBeGreaterThan(0));
    const rows = drawnRows();
    expect(rows.length).toBeLessThan(60);
    expect(rows[0]?.getAttribute('aria-setsize')).toBe('3000');
    expect(rows.map((row) => Number(row.getAttribute('aria-posinset')))).toEqual(rows.map((_, n) => n + 1));
    // The list keeps the height of all its rows, so the page scrolls to the last one.
    const list = document.querySelector<HTMLElement>('.task-list-rows')!;
    expect(parseFloat(list.style.blockSize)).toBeGreaterThan(3000 * 50);
  });

  it('shows only done tasks on the done tab and all of them again on all', async () => {
    const { adapter, work } = seeded();
    await seedTasks(adapter, work, 2, 'todo');
    await seedTasks(adapter, work, 1, 'done');
    renderList(adapter);
    await waitFor(() => expect(drawnRows()).toHaveLength(3));
    fireEvent.click(screen.getByRole('tab', { name: 'Done' }));
    await waitFor(() => expect(drawnRows()).toHaveLength(1));
    expect(drawnRows()[0]?.querySelector<HTMLInputElement>('.task-row-check')?.checked).toBe(true);
    fireEvent.click(screen.getByRole('tab', { name: 'All' }));
    await waitFor(() => expect(drawnRows()).toHaveLength(3));
  });

  it('puts a done box back when its write fails', async () => {
    const { adapter, work } = seeded();
    await seedTasks(adapter, work, 1);
    const failing = failingNthWrite(adapter);
    renderList(failing);
    const box = await screen.findByRole<HTMLInputElement>('checkbox', { name: /Task 0/ });
    failing.failWrite(1);
    fireEvent.click(box);
    await screen.findByRole('alert');
    await waitFor(() => expect(box.checked).toBe(false));
    expect((await adapter.select('SELECT status FROM task'))[0]?.status).toBe('todo');
  });
});
