// @vitest-environment jsdom
// The backlog against the real host commands: a row dragged into another band shows there at once
// and goes back when its write fails; "Move to board" puts the task at the end of To do; a
// read-only backlog offers no move, no drag and no create.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { createTask, moveTaskToLaneEnd } from '../tasks/model/taskRepository';
import { failingNthWrite } from '../test-support/failingWrites';
import { renderScreen, testEnvironment } from '../test-support/renderScreen';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { Backlog } from './Backlog';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

// jsdom lays nothing out: the bands stand one under the other, each row 50 px, so that the
// keyboard drag finds the row below as a real page would.
const kRow = 50;
beforeAll(() => {
  const rectOf = (element: Element): { top: number; height: number } | null => {
    const bands = [...document.querySelectorAll('[data-band]')];
    let top = 0;
    for (const band of bands) {
      const rows = [...band.querySelectorAll('[data-index]')];
      if (band.contains(element)) {
        const row = element.closest('[data-index]');
        if (row) return { top: top + Number(row.getAttribute('data-index')) * kRow, height: kRow - 6 };
        if (element.classList.contains('kb-lane-body')) return { top, height: rows.length * kRow };
        return null;
      }
      top += rows.length * kRow + 40;
    }
    return null;
  };
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const rect = rectOf(this) ?? { top: 0, height: 0 };
    const width = rect.height === 0 ? 0 : 300;
    return {
      x: 0,
      y: rect.top,
      top: rect.top,
      left: 0,
      width,
      height: rect.height,
      right: width,
      bottom: rect.top + rect.height,
      toJSON: () => rect,
    };
  });
});

async function backlogTask(adapter: DatabaseAdapter, workspaceId: string, title: string, priority: string | null) {
  const id = newUuidV7();
  await createTask(adapter, { taskId: id, opId: newUuidV7(), workspaceId, fields: { title, priority } });
  return id;
}

const band = (name: string) => document.querySelector<HTMLElement>(`[data-band="${name}"]`);
const titlesIn = (name: string) => [...(band(name)?.querySelectorAll('.bl-row-title') ?? [])].map((element) => element.textContent);
const stored = async (adapter: DatabaseAdapter, id: string) =>
  (await adapter.select('SELECT status, priority, board_order FROM task WHERE id = ?', [id]))[0];
const turn = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

/** Drags a row by its grip with the keyboard: space, arrows down, space. */
async function dragDown(title: string, steps: number) {
  const row = screen.getByText(title).closest('.bl-row-inner') as HTMLElement;
  const grip = row.querySelector('.bl-grip') as HTMLElement;
  act(() => grip.focus());
  fireEvent.keyDown(grip, { code: 'Space', key: ' ' });
  await turn();
  for (let n = 0; n < steps; n++) {
    fireEvent.keyDown(document.activeElement ?? grip, { code: 'ArrowDown', key: 'ArrowDown' });
    await turn();
  }
  fireEvent.keyDown(document.activeElement ?? grip, { code: 'Space', key: ' ' });
  await turn();
}

describe('the backlog', () => {
  it('moves a row into the band below and puts it back when the write fails', async () => {
    const { adapter, work } = seeded();
    const urgent = await backlogTask(adapter, work, 'File the taxes', 'P1');
    await backlogTask(adapter, work, 'Paint the fence', 'P2');
    const failing = failingNthWrite(adapter);
    const env = testEnvironment(failing);
    renderScreen(env, () => <Backlog />);
    await screen.findByText('File the taxes');
    expect(within(band('P1')!).getByRole('heading').textContent).toBe('P1 · 1');

    failing.failWrite(1);
    await dragDown('File the taxes', 1);
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't move this task. Try again.");
    await waitFor(() => expect(titlesIn('P1')).toEqual(['File the taxes']));
    expect(titlesIn('P2')).toEqual(['Paint the fence']);
    expect(await stored(adapter, urgent)).toMatchObject({ priority: 'P1', status: 'backlog' });
    expect(env.onWrote).not.toHaveBeenCalled();

    // The same drag written: the row takes the band's priority and the message goes.
    await dragDown('File the taxes', 1);
    await waitFor(() => expect(titlesIn('P2')).toEqual(['File the taxes', 'Paint the fence']));
    expect(band('P1')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    await waitFor(() => expect(env.onWrote).toHaveBeenCalledTimes(1));
    expect(await stored(adapter, urgent)).toMatchObject({ priority: 'P2', status: 'backlog' });
  });

  it('sends a row to the end of To do with "Move to board", and keeps it when that fails', async () => {
    const { adapter, work } = seeded();
    const first = newUuidV7();
    await createTask(adapter, { taskId: first, opId: newUuidV7(), workspaceId: work, fields: { title: 'Already on the board' } });
    await moveTaskToLaneEnd(adapter, { id: first, workspaceId: work, status: 'backlog' }, { to: 'todo' });
    const id = await backlogTask(adapter, work, 'Call the plumber', null);
    const failing = failingNthWrite(adapter);
    const env = testEnvironment(failing);
    renderScreen(env, () => <Backlog />);
    const moveButton = () =>
      within(screen.getByText('Call the plumber').closest('.bl-row-inner') as HTMLElement).getByRole('button', {
        name: 'Move to board',
      });
    await screen.findByText('Call the plumber');
    expect(within(band('none')!).getByRole('heading').textContent).toBe('No priority · 1');

    failing.failWrite(1);
    fireEvent.click(moveButton());
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't move this task. Try again.");
    await waitFor(() => expect(titlesIn('none')).toEqual(['Call the plumber']));
    expect((await stored(adapter, id))?.status).toBe('backlog');

    fireEvent.click(moveButton());
    expect(await screen.findByText('Your backlog is empty.')).toBeTruthy();
    await waitFor(() => expect(env.onWrote).toHaveBeenCalledTimes(1));
    const lane = await adapter.select("SELECT title FROM task WHERE status = 'todo' ORDER BY board_order");
    expect(lane.map((row) => row.title)).toEqual(['Already on the board', 'Call the plumber']);
  });

  it('read-only: no move button, no drag, no create', async () => {
    const { adapter, work } = seeded();
    const id = await backlogTask(adapter, work, 'Sort the photos', 'P1');
    await backlogTask(adapter, work, 'Tidy the shed', 'P2');
    const failing = failingNthWrite(adapter);
    const env = testEnvironment(failing);
    const onCreateTask = vi.fn();
    const view = renderScreen(env, () => <Backlog readOnly onCreateTask={onCreateTask} />);
    await screen.findByText('Sort the photos');
    expect(screen.queryByRole('button', { name: 'Move to board' })).toBeNull();
    await dragDown('Sort the photos', 1);
    expect(titlesIn('P1')).toEqual(['Sort the photos']);
    expect(failing.writeCount).toBe(0);
    expect(await stored(adapter, id)).toMatchObject({ priority: 'P1' });

    // Empty and read-only: the empty text without the create button.
    await adapter.execute('DELETE FROM task');
    view.rerenderScreen({ ...env, reloadToken: 1 });
    expect(await screen.findByText('Your backlog is empty.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Create task' })).toBeNull();
    cleanup();

    // The same empty backlog, writable, offers it.
    renderScreen(env, () => <Backlog onCreateTask={onCreateTask} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Create task' }));
    expect(onCreateTask).toHaveBeenCalledOnce();
  });
});
