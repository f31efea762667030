// @vitest-environment jsdom
// The phone board against the real host commands, driven by synthetic touches: a card held and
// dragged onto another lane's chip moves there (and comes back with the message when its write
// fails); a card held and released opens its menu, and the tap that follows opens nothing.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { TranslatorProvider } from '../i18n/translator';
import { UndoToastProvider } from '../shell/undo';
import { createTask, moveTaskToLaneEnd } from '../tasks/model/taskRepository';
import { failingNthWrite, type FailingWritesAdapter } from '../test-support/failingWrites';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { PhoneBoard } from './PhoneBoard';

const seeded = seededDatabasePerFile();
afterEach(() => {
  cleanup();
  Reflect.deleteProperty(document, 'elementsFromPoint');
});

async function todoTask(adapter: DatabaseAdapter, workspaceId: string, title: string): Promise<string> {
  const id = newUuidV7();
  await createTask(adapter, { taskId: id, opId: newUuidV7(), workspaceId, fields: { title } });
  await moveTaskToLaneEnd(adapter, { id, workspaceId, status: 'backlog' }, { to: 'todo' });
  return id;
}

function renderBoard(adapter: FailingWritesAdapter, onOpenTask = vi.fn()) {
  render(
    <TranslatorProvider locale="en">
      <UndoToastProvider>
        <PhoneBoard
          adapter={adapter}
          reloadToken={0}
          workspaceFilter="all"
          projects={[]}
          workspaces={[]}
          onOpenTask={onOpenTask}
          onWrote={() => {}}
        />
      </UndoToastProvider>
    </TranslatorProvider>,
  );
  return onOpenTask;
}

const lane = (name: string) => document.querySelector(`[data-lane="${name}"]`) as HTMLElement;
const chip = (name: string) => document.querySelector(`.kb-chip[data-chip="${name}"]`) as HTMLElement;
const status = async (adapter: DatabaseAdapter, id: string) =>
  (await adapter.select('SELECT status FROM task WHERE id = ?', [id]))[0]?.status;
const at = (x: number, y: number) => ({ touches: [{ clientX: x, clientY: y }] });

// The chips stand along the top of the screen, the lane's cards below them.
function layOutChipsAbove() {
  document.elementsFromPoint = (_x: number, y: number) => (y < 60 ? [chip('in_progress'), document.body] : [document.body]);
}

/** Holds a card until it arms. */
async function holdCard(id: string): Promise<HTMLElement> {
  const handle = lane('todo').querySelector(`.kb-card[data-id="${id}"] .kb-card-handle`) as HTMLElement;
  fireEvent.touchStart(handle, at(60, 300));
  await waitFor(() => expect(handle.closest('.kb-card')!.classList.contains('armed')).toBe(true));
  return handle;
}

/** Holds a card, drags it up onto the In progress chip and lets go. */
async function dragOntoChip(id: string) {
  const handle = await holdCard(id);
  fireEvent.touchMove(handle, at(60, 200));
  expect(document.querySelector('.phone-board')!.classList.contains('dragging')).toBe(true);
  fireEvent.touchMove(handle, at(60, 30));
  expect(chip('in_progress').classList.contains('hot')).toBe(true);
  fireEvent.touchEnd(handle, { touches: [], changedTouches: at(60, 30).touches });
}

describe('the phone board', () => {
  it('moves a card dropped on another lane’s chip, and puts it back with the message when the write fails', async () => {
    const { adapter, work } = seeded();
    const id = await todoTask(adapter, work, 'Draft the budget');
    const failing = failingNthWrite(adapter);
    renderBoard(failing);
    await screen.findByText('Draft the budget');
    layOutChipsAbove();

    failing.failWrite(1);
    await dragOntoChip(id);
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't move this task. Try again.");
    await waitFor(() => expect(within(lane('todo')).queryByText('Draft the budget')).not.toBeNull());
    expect(within(lane('in_progress')).queryByText('Draft the budget')).toBeNull();
    expect(chip('in_progress').classList.contains('hot')).toBe(false);
    expect(await status(adapter, id)).toBe('todo');

    await dragOntoChip(id);
    await waitFor(() => expect(within(lane('in_progress')).queryByText('Draft the budget')).not.toBeNull());
    await waitFor(async () => expect(await status(adapter, id)).toBe('in_progress'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('starts no drag for a finger that moves at once, and drops nothing on the current lane’s own chip', async () => {
    const { adapter, work } = seeded();
    const id = await todoTask(adapter, work, 'Call the printer');
    const failing = failingNthWrite(adapter);
    renderBoard(failing);
    await screen.findByText('Call the printer');
    document.elementsFromPoint = (_x: number, y: number) => (y < 60 ? [chip('todo')] : []);
    const before = failing.writeCount;
    // A finger that moves at once scrolls the page: no drag starts.
    const early = lane('todo').querySelector(`.kb-card[data-id="${id}"] .kb-card-handle`) as HTMLElement;
    fireEvent.touchStart(early, at(60, 300));
    fireEvent.touchMove(early, at(60, 200));
    fireEvent.touchMove(early, at(60, 30));
    expect(document.querySelector('.phone-board.dragging')).toBeNull();
    fireEvent.touchEnd(early, { touches: [], changedTouches: at(60, 30).touches });

    const handle = await holdCard(id);
    fireEvent.touchMove(handle, at(60, 200));
    fireEvent.touchMove(handle, at(60, 30));
    expect(chip('todo').classList.contains('hot')).toBe(false);
    fireEvent.touchEnd(handle, { touches: [], changedTouches: at(60, 30).touches });
    await waitFor(() => expect(document.querySelector('.phone-board.dragging')).toBeNull());
    expect(failing.writeCount).toBe(before);
    expect(await status(adapter, id)).toBe('todo');
  });

  it('opens the card’s menu on a long press, ignores the tap that follows, and moves the card from the menu', async () => {
    const { adapter, work } = seeded();
    const id = await todoTask(adapter, work, 'Renew the lease');
    const onOpenTask = renderBoard(failingNthWrite(adapter));
    await screen.findByText('Renew the lease');
    const handle = await holdCard(id);
    // The clock stands still from the release on, so the quiet time after it is exact.
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      fireEvent.touchEnd(handle, { touches: [], changedTouches: at(60, 300).touches });
      // The finger lifting off the card is no tap on it, nor is a tap within the quiet time.
      const title = within(lane('todo')).getByText('Renew the lease');
      fireEvent.click(title);
      vi.setSystemTime(Date.now() + 499);
      fireEvent.click(title);
      expect(onOpenTask).not.toHaveBeenCalled();
      vi.setSystemTime(Date.now() + 1);
      fireEvent.click(title);
      expect(onOpenTask).toHaveBeenCalledWith(id);
    } finally {
      vi.useRealTimers();
    }
    const menu = await screen.findByRole('menu');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((item) => item.textContent),
    ).toEqual(['Open', 'In progress', 'Done', 'Blocked/Waiting', 'Needs follow-up', 'Move to backlog', 'Delete']);
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Done' }));
    await waitFor(() => expect(within(lane('done')).queryByText('Renew the lease')).not.toBeNull());
    await waitFor(async () => expect(await status(adapter, id)).toBe('done'));
  });
});
