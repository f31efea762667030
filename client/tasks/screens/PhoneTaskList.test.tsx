// @vitest-environment jsdom
// The phone's task list against the real host commands: it draws only the rows in view of a long
// list, the done tab shows only done tasks, and a done box whose write fails shows its old value
// (in both directions) while one that is written moves the task.
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter, SqlParam } from '../../data/adapter';
import { newUuidV7 } from '../../data/uuid';
import { failingNthWrite } from '../../test-support/failingWrites';
import { renderScreen, testEnvironment } from '../../test-support/renderScreen';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import '../../test-support/jsdomGaps';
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

function renderList(adapter: DatabaseAdapter, onWrote?: () => void) {
  return renderScreen(testEnvironment(adapter), (env) => (
    <PhoneTaskList {...env} onWrote={onWrote ?? env.onWrote} onEditTask={() => {}} onCreateTask={() => {}} />
  ));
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

  it('says so on the done tab when nothing is done', async () => {
    const { adapter, work } = seeded();
    await seedTasks(adapter, work, 2, 'todo');
    renderList(adapter);
    await waitFor(() => expect(drawnRows()).toHaveLength(2));
    fireEvent.click(screen.getByRole('tab', { name: 'Done' }));
    expect(await screen.findByText('No done tasks.')).toBeTruthy();
    expect(drawnRows()).toHaveLength(0);
  });

  it.each([
    { from: 'todo', to: 'done' },
    { from: 'done', to: 'todo' },
  ])('puts a done box of a $from task back when its write fails, and moves it once written', async ({ from, to }) => {
    const { adapter, work } = seeded();
    await seedTasks(adapter, work, 1, from);
    const failing = failingNthWrite(adapter);
    const onWrote = vi.fn();
    renderList(failing, onWrote);
    const box = () => screen.getByRole<HTMLInputElement>('checkbox', { name: /Task 0/ });
    await screen.findByRole('checkbox', { name: /Task 0/ });
    failing.failWrite(1);
    fireEvent.click(box());
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't move this task. Try again.");
    await waitFor(() => expect(box().checked).toBe(from === 'done'));
    expect((await adapter.select('SELECT status FROM task'))[0]?.status).toBe(from);
    expect(onWrote).not.toHaveBeenCalled();

    fireEvent.click(box());
    await waitFor(() => expect(onWrote).toHaveBeenCalledOnce());
    await waitFor(() => expect(box().checked).toBe(to === 'done'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect((await adapter.select('SELECT status FROM task'))[0]?.status).toBe(to);
  });
});
