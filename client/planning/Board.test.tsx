// @vitest-environment jsdom
// The board against the real host commands: a failed move comes back with its message and
// leaves the stored state on screen; a guarded move waits for its sheet and survives a failure.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { TranslatorProvider } from '../i18n/translator';
import { UndoToastProvider } from '../shell/undo';
import { createTask, moveTaskToLaneEnd } from '../tasks/model/taskRepository';
import { failingNthWrite, type FailingWritesAdapter } from '../test-support/failingWrites';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { Board } from './Board';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

async function todoTask(adapter: DatabaseAdapter, workspaceId: string, title: string): Promise<string> {
  const id = newUuidV7();
  await createTask(adapter, { taskId: id, opId: newUuidV7(), workspaceId, fields: { title } });
  await moveTaskToLaneEnd(adapter, { id, workspaceId, status: 'backlog' }, { to: 'todo' });
  return id;
}

function renderBoard(adapter: FailingWritesAdapter, onWrote = vi.fn()) {
  render(
    <TranslatorProvider locale="en">
      <UndoToastProvider>
        <Board
          adapter={adapter}
          reloadToken={0}
          workspaceFilter="all"
          projects={[]}
          workspaces={[]}
          onOpenTask={() => {}}
          onWrote={onWrote}
        />
      </UndoToastProvider>
    </TranslatorProvider>,
  );
  return onWrote;
}

const lane = (name: string) => document.querySelector(`[data-lane="${name}"]`) as HTMLElement;
const stored = async (adapter: DatabaseAdapter, id: string) =>
  (await adapter.select('SELECT status, waiting_on FROM task WHERE id = ?', [id]))[0];

async function chooseFromMenu(title: string, item: string) {
  const card = (await screen.findByText(title)).closest('.kb-card') as HTMLElement;
  fireEvent.click(within(card).getByRole('button', { name: 'Open task actions' }));
  fireEvent.click(await screen.findByRole('menuitem', { name: item }));
}

// As the root does: every write moves the reload token.
function TokenRoot({ adapter }: { adapter: DatabaseAdapter }) {
  const [token, setToken] = useState(0);
  return (
    <TranslatorProvider locale="en">
      <UndoToastProvider>
        <Board
          adapter={adapter}
          reloadToken={token}
          workspaceFilter="all"
          projects={[]}
          workspaces={[]}
          onOpenTask={() => {}}
          onWrote={() => setToken((n) => n + 1)}
        />
      </UndoToastProvider>
    </TranslatorProvider>
  );
}

describe('the board', () => {
  it('reads the board once after a move whose write moved the reload token', async () => {
    const { adapter, work } = seeded();
    await todoTask(adapter, work, 'Draft the budget');
    let reads = 0;
    let writes = 0;
    const counting: DatabaseAdapter = {
      ...adapter,
      select: (sql, params) => {
        // The board's rows; their checklist progress is read beside them.
        if (sql.includes("status <> 'backlog'") && !sql.includes('checklist_item')) reads += 1;
        return adapter.select(sql, params);
      },
      writeAtomic: async (statements) => {
        await adapter.writeAtomic(statements);
        writes += 1;
      },
    };
    render(<TokenRoot adapter={counting} />);
    await chooseFromMenu('Draft the budget', 'In progress');
    const before = reads;
    // The move's write is answered; the reads it leads to are sent within the next frames.
    await waitFor(() => expect(writes).toBe(1));
    await waitFor(() => expect(reads).toBeGreaterThan(before));
    // A second read would go out with the first; a round trip and a few frames later none has.
    await adapter.writeAtomic([]);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(reads - before).toBe(1);
  });

  it('puts a card back and says so when its move is not written', async () => {
    const { adapter, work } = seeded();
    const id = await todoTask(adapter, work, 'Draft the budget');
    const failing = failingNthWrite(adapter);
    const onWrote = renderBoard(failing);
    await screen.findByText('Draft the budget');
    failing.failWrite(1);
    await chooseFromMenu('Draft the budget', 'In progress');
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't move this task. Try again.");
    await waitFor(() => expect(within(lane('todo')).queryByText('Draft the budget')).not.toBeNull());
    expect(within(lane('in_progress')).queryByText('Draft the budget')).toBeNull();
    expect(await stored(adapter, id)).toEqual({ status: 'todo', waiting_on: null });
    expect(onWrote).not.toHaveBeenCalled();

    // The next move goes through and clears the message.
    await chooseFromMenu('Draft the budget', 'In progress');
    await waitFor(() => expect(within(lane('in_progress')).queryByText('Draft the budget')).not.toBeNull());
    expect(screen.queryByRole('alert')).toBeNull();
    await waitFor(() => expect(onWrote).toHaveBeenCalledTimes(1));
    expect((await stored(adapter, id))?.status).toBe('in_progress');
  });

  it('moves into Blocked/Waiting only once the sheet is answered, and keeps the sheet open when that fails', async () => {
    const { adapter, work } = seeded();
    const id = await todoTask(adapter, work, 'Renew the lease');
    const failing = failingNthWrite(adapter);
    renderBoard(failing);
    await chooseFromMenu('Renew the lease', 'Blocked/Waiting');
    const dialog = await screen.findByRole('dialog');
    expect(within(lane('todo')).queryByText('Renew the lease')).not.toBeNull();

    const box = within(dialog).getByPlaceholderText('Who or what is this waiting on?');
    fireEvent.change(box, { target: { value: `  the landlord${'!'.repeat(200)}` } });
    expect((box as HTMLInputElement).value).toHaveLength(120);
    fireEvent.change(box, { target: { value: '  the landlord  ' } });
    failing.failWrite(1);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Move to Blocked/Waiting' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe("Couldn't save this. Try again.");
    expect(within(lane('todo')).queryByText('Renew the lease')).not.toBeNull();
    expect((await stored(adapter, id))?.status).toBe('todo');

    fireEvent.click(within(dialog).getByRole('button', { name: 'Move to Blocked/Waiting' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(within(lane('blocked')).getByText('Waiting on the landlord')).toBeTruthy();
    expect(await stored(adapter, id)).toEqual({ status: 'blocked', waiting_on: 'the landlord' });
  });

  it('changes nothing when the sheet is cancelled', async () => {
    const { adapter, work } = seeded();
    const id = await todoTask(adapter, work, 'Book the venue');
    const failing = failingNthWrite(adapter);
    renderBoard(failing);
    await chooseFromMenu('Book the venue', 'Needs follow-up');
    const dialog = await screen.findByRole('dialog');
    const before = failing.writeCount;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep it where it is' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(failing.writeCount).toBe(before);
    expect((await stored(adapter, id))?.status).toBe('todo');
  });

  it("draws a long lane a screen at a time and reads every card's checklist in one query, drawn with the cards", async () => {
    const { adapter, work } = seeded();
    const ids: string[] = [];
    for (let n = 1; n <= 60; n++) ids.push(await todoTask(adapter, work, `Step ${n}`));
    for (const [n, done] of ['1', '0'].entries()) {
      await adapter.execute('INSERT INTO checklist_item (id, task_id, text, done) VALUES (?, ?, ?, ?)', [`c${n}`, ids[0]!, 'x', done]);
    }
    const select = vi.spyOn(adapter, 'select');
    // The progress is read beside the cards: the card's first drawing already shows it.
    let firstDrawing: string | null = null;
    const observer = new MutationObserver(() => {
      firstDrawing ??= screen.queryByText('Step 1')?.closest('.kb-card')?.textContent ?? null;
    });
    observer.observe(document.body, { childList: true, subtree: true });
    renderBoard(failingNthWrite(adapter));
    const first = (await screen.findByText('Step 1')).closest('.kb-card') as HTMLElement;
    observer.disconnect();
    expect(firstDrawing).toContain('1/2');
    expect(within(first).queryByText('1/2')).not.toBeNull();
    const checklistReads = select.mock.calls.filter(([sql]) => sql.includes('checklist_item'));
    expect(checklistReads).toHaveLength(1);
    select.mockRestore();
    // The lane counts the whole lane (the end-to-end test sees that only a screen is drawn).
    expect(within(lane('todo')).getByText('60')).toBeTruthy();
  });
});
