// @vitest-environment jsdom
// The task editor's frames over the real host commands: the new-task page, the edit dialog, the
// project picker, with writes made to fail where it matters.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../../data/adapter';
import { HostRejection } from '../../host';
import { TranslatorProvider } from '../../i18n/translator';
import type { Project } from '../../projects/projectModel';
import { listProjects } from '../../workspaces/workspaceStore';
import { failingNthWrite } from '../../test-support/failingWrites';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import '../../test-support/jsdomGaps';
import { UiProvider } from '../../ui/UiProvider';
import { NewTaskPage } from './NewTaskPage';
import { TaskEditDialog } from './TaskEditDialog';
import { loadTaskForEdit } from '../model/taskRepository';
import { newTaskProgress, saveNewTask } from '../model/taskSave';
import { formColumns, taskFormDefaults } from '../model/taskFormModel';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

function frame(children: ReactNode) {
  return (
    <UiProvider locale="en">
      <TranslatorProvider locale="en">{children}</TranslatorProvider>
    </UiProvider>
  );
}

function renderPage(adapter: DatabaseAdapter, projects: readonly Project[] = []) {
  const calls: string[] = [];
  const props = {
    onCreated: vi.fn((id: string) => calls.push(`created ${id}`)),
    onSaved: vi.fn(() => calls.push('saved')),
    onProjectCreated: vi.fn(),
  };
  render(
    frame(
      <NewTaskPage
        adapter={adapter}
        workspaceId={seeded().work}
        workspaces={[
          { id: seeded().work, name: 'Work' },
          { id: seeded().home, name: 'Home' },
        ]}
        projects={projects}
        from="list"
        onCancel={vi.fn()}
        {...props}
      />,
    ),
  );
  return { ...props, calls };
}

function typeTitle(text: string) {
  fireEvent.change(screen.getByRole('textbox', { name: 'Title' }), { target: { value: text } });
}

function create() {
  fireEvent.click(screen.getAllByRole('button', { name: 'Create task' })[0]!);
}

async function tasks(adapter: DatabaseAdapter) {
  return adapter.select('SELECT id, title, status, project_id, workspace_id FROM task ORDER BY created_at');
}

describe('the new-task page', () => {
  it('says what is missing and writes nothing', async () => {
    const adapter = seeded().adapter;
    renderPage(adapter);
    expect(screen.getByRole('region', { name: 'Create task' })).toBeTruthy();
    expect(screen.getByText('Tasks / New task')).toBeTruthy();
    typeTitle('   ');
    create();
    expect(await screen.findByText('Title is required.')).toBeTruthy();
    expect(await tasks(adapter)).toEqual([]);
  });

  it('creates the task in its workspace and lane, reports it once, then closes', async () => {
    const adapter = seeded().adapter;
    const page = renderPage(adapter);
    typeTitle('  Renew passport ');
    fireEvent.click(screen.getByRole('radio', { name: 'Home' }));
    fireEvent.click(screen.getByRole('radio', { name: 'In progress' }));
    fireEvent.click(screen.getByRole('radio', { name: 'P2' }));
    create();
    await waitFor(() => expect(page.onSaved).toHaveBeenCalled());
    const [row] = await tasks(adapter);
    expect(row).toMatchObject({ title: 'Renew passport', status: 'in_progress', workspace_id: seeded().home });
    expect(page.calls).toEqual([`created ${String(row?.id)}`, 'saved']);
  });

  it('after a failed write shows the error, keeps the form, and a second press completes the task once', async () => {
    const adapter = failingNthWrite(seeded().adapter);
    const page = renderPage(adapter);
    typeTitle('Book the venue');
    fireEvent.click(screen.getByRole('radio', { name: 'To do' }));
    adapter.failWrite(2); // the move into To do, after the create
    create();
    expect(await screen.findByText("Couldn't save this task. Try again.")).toBeTruthy();
    expect(page.onSaved).not.toHaveBeenCalled();
    expect(screen.getByRole<HTMLInputElement>('textbox', { name: 'Title' }).value).toBe('Book the venue');
    // The workspace is the create's now.
    expect(screen.getByRole<HTMLButtonElement>('radio', { name: 'Home' }).disabled).toBe(true);
    create();
    await waitFor(() => expect(page.onSaved).toHaveBeenCalledTimes(1));
    expect((await tasks(adapter)).map((row) => [row.title, row.status])).toEqual([['Book the venue', 'todo']]);
    expect(page.onCreated).toHaveBeenCalledTimes(1);
  });

  it('offers the timed reminders only with a start time', () => {
    renderPage(seeded().adapter);
    const reminder = screen.getByRole('radiogroup', { name: 'Reminder' });
    expect(within(reminder).getByRole<HTMLButtonElement>('radio', { name: 'At start' }).disabled).toBe(true);
    expect(screen.getByText('Set a time to add a reminder')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Today' }));
    expect(screen.getByRole('group', { name: 'Start' })).toBeTruthy();
  });
});

describe('the project picker on the page', () => {
  function typeProject(name: string) {
    const box = screen.getByRole('combobox', { name: 'Project' });
    act(() => box.focus());
    fireEvent.change(box, { target: { value: name } });
    fireEvent.keyDown(box, { key: 'Escape' });
    fireEvent.keyDown(box, { key: 'Enter' });
  }

  it('creates a typed project once, in the chosen workspace, and gives it to the task', async () => {
    const adapter = seeded().adapter;
    const page = renderPage(adapter);
    typeProject('Garden ');
    await waitFor(() => expect(page.onProjectCreated).toHaveBeenCalledTimes(1));
    typeProject('Garden');
    typeTitle('Plant tulips');
    create();
    await waitFor(() => expect(page.onSaved).toHaveBeenCalled());
    const projects = await listProjects(adapter);
    expect(projects.map((project) => [project.name, project.workspaceId])).toEqual([['Garden', seeded().work]]);
    expect((await tasks(adapter))[0]?.project_id).toBe(projects[0]?.id);
  });

  it('drops the project when its create failed and says so', async () => {
    const adapter = failingNthWrite(seeded().adapter);
    renderPage(adapter);
    adapter.failWrite(1);
    typeProject('Roof');
    expect(await screen.findByText("Couldn't create this project. Try again.")).toBeTruthy();
    expect(screen.getByRole<HTMLInputElement>('combobox', { name: 'Project' }).value).toBe('');
    typeTitle('Fix the roof');
    create();
    await waitFor(async () => expect((await tasks(adapter))[0]?.project_id).toBeNull());
    expect(await listProjects(adapter)).toEqual([]);
  });
});

describe('the edit dialog', () => {
  async function storedTask(adapter: DatabaseAdapter, title: string) {
    const progress = newTaskProgress();
    await saveNewTask(adapter, progress, {
      workspaceId: seeded().work,
      columns: formColumns({ ...taskFormDefaults(null), title }),
      status: 'todo',
      confirmedMove: null,
    });
    return (await loadTaskForEdit(adapter, progress.taskId))!;
  }

  function renderDialog(adapter: DatabaseAdapter, task: Awaited<ReturnType<typeof storedTask>>) {
    const props = { onSaved: vi.fn(), onCancel: vi.fn(), onDeleted: vi.fn() };
    render(frame(<TaskEditDialog state={{ mode: 'edit', task }} adapter={adapter} workspaceId={seeded().work} projects={[]} {...props} />));
    return props;
  }

  it('is a modal dialog that saves a changed title', async () => {
    const adapter = seeded().adapter;
    const task = await storedTask(adapter, 'Pay rent');
    const dialog = renderDialog(adapter, task);
    const box = screen.getByRole('dialog', { name: 'Edit task' });
    expect(box.getAttribute('aria-modal')).toBe('true');
    fireEvent.change(within(box).getByRole('textbox', { name: 'Title' }), { target: { value: 'Pay rent today' } });
    fireEvent.click(within(box).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(dialog.onSaved).toHaveBeenCalled());
    expect((await tasks(adapter))[0]?.title).toBe('Pay rent today');
  });

  it('shows a stored priority and status it does not offer as the current choice, and an untouched save writes nothing', async () => {
    const adapter = seeded().adapter;
    const stored = await storedTask(adapter, 'From another version');
    await adapter.execute("UPDATE task SET priority = '2', status = 'archived' WHERE id = ?", [stored.id]);
    const task = (await loadTaskForEdit(adapter, stored.id))!;
    const outbox = (await adapter.select('SELECT COUNT(*) AS n FROM outbox'))[0]?.n;
    const dialog = renderDialog(adapter, task);
    const box = screen.getByRole('dialog', { name: 'Edit task' });
    expect(box.textContent).toContain('2 (as stored)');
    expect(box.textContent).toContain('archived (as stored)');
    expect(box.textContent).not.toContain('Select an item');
    fireEvent.click(within(box).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(dialog.onSaved).toHaveBeenCalled());
    expect((await adapter.select('SELECT COUNT(*) AS n FROM outbox'))[0]?.n).toBe(outbox);
  });

  it('opens a task whose stored times fall past year 9999 in UTC with its times empty', async () => {
    const adapter = seeded().adapter;
    const stored = await storedTask(adapter, 'Far away');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await adapter.execute(
      `UPDATE task SET planned_date = '2026-05-01', start_instant = '9999-12-31T23:00:00-05:00', end_instant = '9999-12-31T23:30:00-05:00',
         reminder_at_instant = '9999-12-31T23:59:00-12:00', tz_id = 'America/New_York' WHERE id = ?`,
      [stored.id],
    );
    const task = (await loadTaskForEdit(adapter, stored.id))!;
    expect([task.startInstant, task.endInstant, task.reminderAtInstant]).toEqual([null, null, null]);
    renderDialog(adapter, task);
    const box = screen.getByRole('dialog', { name: 'Edit task' });
    expect(box.querySelector('.screen-error')).toBeNull();
    expect(box.querySelector('.task-form-alert')?.textContent).toBe('');
    expect(within(box).getByRole<HTMLInputElement>('textbox', { name: 'Title' }).value).toBe('Far away');
    // The day stays; both time boxes stand empty, ready for a time.
    const times = box.querySelectorAll('.when-times .ui-time-box');
    expect(times).toHaveLength(2);
    for (const time of times) expect(time.textContent).toContain('Not set');
    warn.mockRestore();
  });

  it('a failed save shows the error and the stored title stays as it was', async () => {
    const adapter = failingNthWrite(seeded().adapter);
    const task = await storedTask(adapter, 'Pay rent');
    const dialog = renderDialog(adapter, task);
    adapter.failWrite(1);
    fireEvent.change(screen.getByRole('textbox', { name: 'Title' }), { target: { value: 'Pay rent today' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    expect(await screen.findByText("Couldn't save this task. Try again.")).toBeTruthy();
    expect(dialog.onSaved).not.toHaveBeenCalled();
    expect((await tasks(adapter))[0]?.title).toBe('Pay rent');
  });

  it('a failed delete shows the error, reports it and keeps the task', async () => {
    const adapter = failingNthWrite(seeded().adapter);
    const task = await storedTask(adapter, 'Pay rent');
    const dialog = renderDialog(adapter, task);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      adapter.failWrite(1);
      fireEvent.click(screen.getByRole('button', { name: 'Delete task' }));
      expect(await screen.findByText("Couldn't delete this task. Try again.")).toBeTruthy();
      expect(warn).toHaveBeenCalledWith('failed to delete the task', expect.anything());
    } finally {
      warn.mockRestore();
    }
    expect(dialog.onDeleted).not.toHaveBeenCalled();
    expect((await tasks(adapter)).map((row) => row.title)).toEqual(['Pay rent']);
  });

  it.each([
    {
      cause: 'a read-only database file',
      error: new HostRejection('attempt to write a readonly database', 'read_only'),
      shown: "Couldn't save this task: the database file is read-only. Let your account write to the file and its folder, then save again.",
    },
    {
      cause: 'a full disk',
      error: new HostRejection('database or disk is full', 'full'),
      shown: "Couldn't save this task: the disk is full. Free up some space on this computer, then save again.",
    },
  ])('a save that fails on $cause names the cause and what to do', async ({ error, shown }) => {
    const adapter = failingNthWrite(seeded().adapter);
    const task = await storedTask(adapter, 'Pay rent');
    const dialog = renderDialog(adapter, task);
    adapter.failWrite(1, error);
    fireEvent.change(screen.getByRole('textbox', { name: 'Title' }), { target: { value: 'Pay rent today' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(screen.queryByText("Couldn't save this task. Try again.")).toBeNull();
    expect(dialog.onSaved).not.toHaveBeenCalled();
  });

  it('asks what a blocked task waits for, then moves it with that text', async () => {
    const adapter = seeded().adapter;
    const task = await storedTask(adapter, 'Order parts');
    const dialog = renderDialog(adapter, task);
    const status = screen.getByRole('button', { name: /To do/ });
    fireEvent.keyDown(status, { key: 'ArrowDown' });
    fireEvent.keyUp(status, { key: 'ArrowDown' });
    fireEvent.click(await screen.findByRole('option', { name: 'Blocked/Waiting' }));
    const sheet = await screen.findByRole('dialog', { name: 'What is it waiting on?' });
    fireEvent.change(within(sheet).getByRole('textbox'), { target: { value: 'vendor reply' } });
    fireEvent.click(within(sheet).getByRole('button', { name: 'Move to Blocked/Waiting' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'What is it waiting on?' })).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(dialog.onSaved).toHaveBeenCalled());
    expect(await adapter.select('SELECT status, waiting_on FROM task')).toEqual([{ status: 'blocked', waiting_on: 'vendor reply' }]);
  });
});
