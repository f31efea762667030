// @vitest-environment jsdom
// A save in the editor shows on the board card, in the grid row and, for a new To do task, in its
// lane before the reload after it has read anything; once the reload is in, each view holds what
// one statement answers.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { toLocalDate } from '../data/localDate';
import { TranslatorProvider } from '../i18n/translator';
import { UndoToastProvider } from '../shell/undo';
import { arrangeLanes, BOARD_LANES } from '../tasks/model/boardLanes';
import { formColumns, taskFormDefaults } from '../tasks/model/taskFormModel';
import { listBoardTasks, listTasks, loadTaskForEdit } from '../tasks/model/taskRepository';
import { newTaskProgress, saveEditedTask, saveNewTask } from '../tasks/model/taskSave';
import { TaskStatus, type TaskStatus as Status } from '../tasks/model/taskModel';
import { TaskGrid } from '../tasks/screens/TaskGrid';
import { failingNthWrite } from '../test-support/failingWrites';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { sizeTaskGridBody } from '../test-support/taskGridLayout';
import '../test-support/jsdomGaps';
import { Board } from './Board';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

beforeAll(sizeTaskGridBody);

/** The database, with its reads held back while `hold` is on: a reload that has not read yet. */
function heldReads(inner: DatabaseAdapter) {
  let held = false;
  let waiting: (() => void)[] = [];
  const adapter: DatabaseAdapter = {
    open: () => inner.open(),
    execute: (sql, params) => inner.execute(sql, params),
    writeAtomic: (statements) => inner.writeAtomic(statements),
    select: async (sql, params) => {
      if (held) await new Promise<void>((resolve) => waiting.push(resolve));
      return inner.select(sql, params);
    },
  };
  return {
    adapter,
    hold: () => {
      held = true;
    },
    waiting: () => waiting.length,
    release: () => {
      held = false;
      const go = waiting;
      waiting = [];
      for (const resolve of go) resolve();
    },
  };
}

async function placedTask(adapter: DatabaseAdapter, status: Status, title: string): Promise<string> {
  const progress = newTaskProgress();
  await saveNewTask(adapter, progress, {
    workspaceId: seeded().work,
    columns: formColumns({ ...taskFormDefaults(null), title }),
    status,
    confirmedMove: null,
  });
  return progress.taskId;
}

async function retitle(adapter: DatabaseAdapter, id: string, title: string) {
  const task = (await loadTaskForEdit(adapter, id))!;
  await saveEditedTask(adapter, {
    task,
    workspaceId: null,
    columns: formColumns({ ...taskFormDefaults(task), title }),
    status: task.status ?? TaskStatus.backlog,
    confirmedMove: null,
  });
}

function Views({ adapter, token, view }: { adapter: DatabaseAdapter; token: number; view: 'board' | 'grid' }) {
  const common = { adapter, reloadToken: token, workspaceFilter: 'all' as const, projects: [], onOpenTask: () => {}, onWrote: () => {} };
  return (
    <TranslatorProvider locale="en">
      <UndoToastProvider>{view === 'board' ? <Board {...common} workspaces={[]} /> : <TaskGrid {...common} />}</UndoToastProvider>
    </TranslatorProvider>
  );
}

const laneTitles = () =>
  Object.fromEntries(
    BOARD_LANES.map((lane) => [
      lane,
      [...document.querySelectorAll(`[data-lane="${lane}"] .kb-card`)].map((card) => card.getAttribute('data-id')),
    ]),
  );
const gridTitles = () => [...document.querySelectorAll('.task-grid-data-row')].map((row) => row.textContent);

describe('a saved edit on screen', () => {
  it('shows on its board card and a new To do task in its lane before the reload reads', async () => {
    const db = heldReads(seeded().adapter);
    const kept = await placedTask(db.adapter, TaskStatus.todo, 'Water the plants');
    await placedTask(db.adapter, TaskStatus.inProgress, 'Book the flights');
    const view = render(<Views adapter={db.adapter} token={0} view="board" />);
    await screen.findByText('Water the plants');

    await retitle(db.adapter, kept, 'Water the plants twice');
    const added = await placedTask(db.adapter, TaskStatus.todo, 'Call the plumber');
    db.hold();
    view.rerender(<Views adapter={db.adapter} token={1} view="board" />);
    await waitFor(() => expect(db.waiting()).toBeGreaterThan(0));
    expect(screen.getByText('Water the plants twice')).toBeTruthy();
    expect(screen.queryByText('Water the plants')).toBeNull();
    expect(laneTitles().todo).toEqual([kept, added]);

    db.release();
    const stored = arrangeLanes(await listBoardTasks(seeded().adapter, 'all'), toLocalDate(new Date()));
    const expected = Object.fromEntries(BOARD_LANES.map((lane) => [lane, stored[lane].map((task) => task.id)]));
    await waitFor(() => expect(db.waiting()).toBe(0));
    await waitFor(() => expect(laneTitles()).toEqual(expected));
  });

  it('puts a new task or an edit back as stored when its write fails', async () => {
    const db = failingNthWrite(seeded().adapter);
    const kept = await placedTask(db, TaskStatus.todo, 'Water the plants');
    render(<Views adapter={db} token={0} view="board" />);
    await screen.findByText('Water the plants');
    const progress = newTaskProgress();
    db.failWriteHolding('board_order');
    const save = saveNewTask(db, progress, {
      workspaceId: seeded().work,
      columns: formColumns({ ...taskFormDefaults(null), title: 'Call the plumber' }),
      status: TaskStatus.todo,
      confirmedMove: null,
    });
    await expect(save).rejects.toBe('database is locked');
    await waitFor(() => expect(laneTitles().todo).toEqual([kept]));
    expect((await listBoardTasks(seeded().adapter, 'all')).map((task) => task.id)).toEqual([kept]);

    // An edit whose write fails shows the stored title again.
    db.failWrite(1);
    await expect(retitle(db, kept, 'Water the garden')).rejects.toBe('database is locked');
    await screen.findByText('Water the plants');
    expect(screen.queryByText('Water the garden')).toBeNull();
  });

  it('shows in its grid row before the reload reads', async () => {
    const db = heldReads(seeded().adapter);
    const edited = await placedTask(db.adapter, TaskStatus.backlog, 'Renew the passport');
    await placedTask(db.adapter, TaskStatus.todo, 'Pay the rent');
    const view = render(<Views adapter={db.adapter} token={0} view="grid" />);
    await screen.findByText('Renew the passport');

    await retitle(db.adapter, edited, 'Renew both passports');
    db.hold();
    view.rerender(<Views adapter={db.adapter} token={1} view="grid" />);
    await waitFor(() => expect(db.waiting()).toBeGreaterThan(0));
    expect(screen.getByText('Renew both passports')).toBeTruthy();
    expect(screen.queryByText('Renew the passport')).toBeNull();

    db.release();
    const stored = (await listTasks(seeded().adapter)).map((task) => task.title);
    await waitFor(() => expect(db.waiting()).toBe(0));
    await waitFor(() => expect(gridTitles().map((text) => stored.find((title) => text?.includes(title)))).toEqual(stored));
  });
});
