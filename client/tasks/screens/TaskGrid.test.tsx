// @vitest-environment jsdom
// The desktop grid against the real host commands: its rows, the rows it leaves out of the page,
// delete with undo, a failed delete, and an older load answered after a newer one.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter, SqlParam } from '../../data/adapter';
import { newUuidV7 } from '../../data/uuid';
import { TranslatorProvider } from '../../i18n/translator';
import { UndoToastProvider } from '../../shell/undo';
import { failingNthWrite } from '../../test-support/failingWrites';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import { sizeTaskGridBody } from '../../test-support/taskGridLayout';
import '../../test-support/jsdomGaps';
import { TaskGrid } from './TaskGrid';
import { createTask } from '../model/taskRepository';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

beforeAll(sizeTaskGridBody);

async function makeTask(adapter: DatabaseAdapter, workspaceId: string, title: string): Promise<string> {
  const taskId = newUuidV7();
  await createTask(adapter, { taskId, opId: newUuidV7(), workspaceId, fields: { title, priority: 'P2' } });
  return taskId;
}

// As the root does: a write or a restore moves the reload token.
function Screen({ adapter, onWrote, token }: { adapter: DatabaseAdapter; onWrote: () => void; token: number }) {
  const [own, setOwn] = useState(0);
  const wrote = () => {
    onWrote();
    setOwn((n) => n + 1);
  };
  return (
    <TranslatorProvider locale="en">
      <UndoToastProvider onRestored={() => setOwn((n) => n + 1)}>
        <TaskGrid
          adapter={adapter}
          reloadToken={token * 1000 + own}
          workspaceFilter="all"
          projects={[]}
          onOpenTask={() => {}}
          onWrote={wrote}
        />
      </UndoToastProvider>
    </TranslatorProvider>
  );
}

function renderGrid(adapter: DatabaseAdapter, onWrote = vi.fn()) {
  const result = render(<Screen adapter={adapter} onWrote={onWrote} token={0} />);
  return { ...result, rerenderWith: (token: number) => result.rerender(<Screen adapter={adapter} onWrote={onWrote} token={token} />) };
}

const deleted = async (adapter: DatabaseAdapter, id: string) =>
  (await adapter.select('SELECT deleted_at FROM task WHERE id = ?', [id]))[0]?.deleted_at ?? null;

describe('the task grid', () => {
  it('deletes from the row menu, reports the write and restores from the undo notice', async () => {
    const { adapter, work } = seeded();
    const id = await makeTask(adapter, work, 'Call the bank');
    await makeTask(adapter, work, 'Pay rent');
    const onWrote = vi.fn();
    renderGrid(adapter, onWrote);
    const row = (await screen.findByText('Call the bank')).closest('[role="row"]') as HTMLElement;
    fireEvent.contextMenu(row);
    fireEvent.click(within(row).getByRole('menuitem', { name: 'Delete task' }));
    await waitFor(() => expect(screen.queryByText('Call the bank')).toBeNull());
    expect(await deleted(adapter, id)).not.toBeNull();
    expect(onWrote).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Task deleted')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    await screen.findByText('Call the bank');
    expect(await deleted(adapter, id)).toBeNull();
  });

  it('keeps the row and says so when the delete is not written', async () => {
    const { adapter, work } = seeded();
    const id = await makeTask(adapter, work, 'Call the bank');
    const failing = failingNthWrite(adapter, 1);
    const onWrote = vi.fn();
    renderGrid(failing, onWrote);
    const row = (await screen.findByText('Call the bank')).closest('[role="row"]') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'More actions for Call the bank' }));
    fireEvent.click(within(row).getByRole('menuitem', { name: 'Delete task' }));
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't delete this task. Try again.");
    expect(screen.getByText('Call the bank')).toBeTruthy();
    expect(await deleted(adapter, id)).toBeNull();
    expect(onWrote).not.toHaveBeenCalled();
    expect(screen.queryByText('Task deleted')).toBeNull();
  });

  it('renders only the rows in view of 10,000 tasks', async () => {
    const { adapter, work } = seeded();
    const rows: { sql: string; params: SqlParam[] }[] = [];
    for (let i = 0; i < 10_000; i++) {
      rows.push({
        sql: "INSERT INTO task (id, title, status, workspace_id, created_at) VALUES (?, ?, 'todo', ?, ?)",
        params: [newUuidV7(), `Task ${i}`, work, new Date(Date.UTC(2025, 0, 1) + i * 1000).toISOString()],
      });
    }
    await adapter.writeAtomic(rows);
    renderGrid(adapter);
    await screen.findByText('10,000 tasks match');
    const shown = document.querySelectorAll('.task-grid-data-row').length;
    expect(shown).toBeGreaterThan(0);
    expect(shown).toBeLessThan(100);
    // Newest first: the last one made heads the list.
    expect(document.querySelector('.task-grid-data-row')?.textContent).toContain('Task 9999');
  });

  it('sorts by a column header: text up first, dates down first with the undated last, then back to the list order', async () => {
    const { adapter, work } = seeded();
    // Made in this order, so the list (newest first) reads Beta, task 10, Task 9, Alpha.
    for (const [title, planned_date] of [
      ['Alpha', '2026-03-02'],
      ['Task 9', null],
      ['task 10', '2026-03-09'],
      ['Beta', '2026-03-05'],
    ] as const) {
      await createTask(adapter, { taskId: newUuidV7(), opId: newUuidV7(), workspaceId: work, fields: { title, planned_date } });
    }
    renderGrid(adapter);
    await screen.findByText('4 tasks match');
    const order = () => [...document.querySelectorAll('.task-grid-data-row')].map((row) => row.querySelector('span')?.textContent);
    const header = (caption: string) => screen.getByRole('columnheader', { name: caption });
    const press = (caption: string) => fireEvent.click(within(header(caption)).getByRole('button'));
    const sortOf = (caption: string) => header(caption).getAttribute('aria-sort');
    const list = ['Beta', 'task 10', 'Task 9', 'Alpha'];
    expect(order()).toEqual(list);
    const cases: [string, string[], string][] = [
      ['Task', ['Alpha', 'Beta', 'Task 9', 'task 10'], 'ascending'],
      ['Task', ['task 10', 'Task 9', 'Beta', 'Alpha'], 'descending'],
      ['Task', list, 'none'],
      ['When', ['task 10', 'Beta', 'Alpha', 'Task 9'], 'descending'],
      ['When', ['Alpha', 'Beta', 'task 10', 'Task 9'], 'ascending'],
      ['When', list, 'none'],
    ];
    for (const [caption, expected, sort] of cases) {
      press(caption);
      await waitFor(() => expect(order()).toEqual(expected));
      expect(sortOf(caption)).toBe(sort);
    }
  });

  it('lets a load in flight finish when a newer token comes, then reads once more and ends on the newer rows', async () => {
    const { adapter, work } = seeded();
    await makeTask(adapter, work, 'Old');
    let holdNext = false;
    let release: (() => void) | null = null;
    const slow: DatabaseAdapter = {
      ...adapter,
      open: () => adapter.open(),
      execute: (sql, params) => adapter.execute(sql, params),
      writeAtomic: (statements) => adapter.writeAtomic(statements),
      select: async (sql, params) => {
        const rows = await adapter.select(sql, params);
        if (holdNext && sql.includes('FROM task')) {
          holdNext = false;
          await new Promise<void>((resolve) => (release = resolve));
        }
        return rows;
      },
    };
    const view = renderGrid(slow);
    await screen.findByText('Old');
    holdNext = true;
    view.rerenderWith(1); // this load reads only "Old" and is held
    await waitFor(() => expect(release).not.toBeNull());
    await makeTask(adapter, work, 'New');
    view.rerenderWith(2); // waits for the held load rather than starting it over
    await act(async () => release!());
    await screen.findByText('New');
    expect(screen.getByText('Old')).toBeTruthy();
  });
});
