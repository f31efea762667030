// @vitest-environment jsdom
// One project's pages against the real host commands: an archived project is read-only (its board
// and backlog offer no move, no menu and no create), an active one offers Create task.
import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { ProjectStatus } from '../projects/projectModel';
import { createProject } from '../projects/projectRepository';
import { createTask, moveTaskToLaneEnd } from '../tasks/model/taskRepository';
import { renderScreen, testEnvironment } from '../test-support/renderScreen';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { listProjects, type Project } from '../workspaces/workspaceStore';
import { ProjectBoardPage, ProjectPage } from './ProjectPages';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

async function project(adapter: DatabaseAdapter, workspaceId: string, status: ProjectStatus): Promise<Project> {
  const id = newUuidV7();
  const createdAt = new Date().toISOString();
  await createProject(adapter, { id, workspaceId, name: 'Kitchen', color: '#7C5CD6', createdAt, status });
  return (await listProjects(adapter)).find((candidate) => candidate.id === id)!;
}

/** One card on the board (To do) and one row in the backlog, both of the project. */
async function fillProject(adapter: DatabaseAdapter, { id, workspaceId }: Project) {
  const card = newUuidV7();
  await createTask(adapter, { taskId: card, opId: newUuidV7(), workspaceId, fields: { title: 'Pick the tiles', project_id: id } });
  await moveTaskToLaneEnd(adapter, { id: card, workspaceId, status: 'backlog' }, { to: 'todo' });
  await createTask(adapter, {
    taskId: newUuidV7(),
    opId: newUuidV7(),
    workspaceId,
    fields: { title: 'Measure the walls', project_id: id, priority: 'P2' },
  });
}

const pages = [
  {
    name: 'phone page',
    render: (adapter: DatabaseAdapter, shown: Project, onCreateTask: () => void) =>
      renderScreen(testEnvironment(adapter), (env) => (
        <ProjectPage
          adapter={adapter}
          project={shown}
          workspaceName="Work"
          onCreateTask={onCreateTask}
          onEditProject={vi.fn()}
          onOpenTask={env.onOpenTask}
          onWrote={env.onWrote}
          onBack={vi.fn()}
        />
      )),
  },
  {
    name: 'desktop page',
    render: (adapter: DatabaseAdapter, shown: Project, onCreateTask: () => void) =>
      renderScreen(testEnvironment(adapter), (env) => (
        <ProjectBoardPage
          adapter={adapter}
          project={shown}
          workspaceName="Work"
          onCreateTask={onCreateTask}
          onEditProject={vi.fn()}
          onOpenTask={env.onOpenTask}
          onWrote={env.onWrote}
          onOpenProjects={vi.fn()}
        />
      )),
  },
];

const createButtons = () => screen.queryAllByRole('button', { name: 'Create task' });
const openBacklog = () => fireEvent.click(screen.getByRole('tab', { name: 'Backlog' }));

describe.each(pages)('the project $name', ({ render }) => {
  it('of an archived project is read-only: a banner, no menu, no move, no create', async () => {
    const { adapter, work } = seeded();
    const archived = await project(adapter, work, ProjectStatus.archived);
    await fillProject(adapter, archived);
    render(adapter, archived, vi.fn());
    expect(await screen.findByText('Read-only. Change the status to edit its tasks.')).toBeTruthy();
    const card = (await screen.findByText('Pick the tiles')).closest('.kb-card') as HTMLElement;
    expect(within(card).queryByRole('button', { name: 'Open task actions' })).toBeNull();
    expect(createButtons()).toEqual([]);

    openBacklog();
    await screen.findByText('Measure the walls');
    expect(screen.queryByRole('button', { name: 'Move to board' })).toBeNull();
    expect(createButtons()).toEqual([]);
  });

  it('of an archived project without tasks shows its empty lanes and still no create', async () => {
    const { adapter, work } = seeded();
    const archived = await project(adapter, work, ProjectStatus.archived);
    render(adapter, archived, vi.fn());
    await screen.findByText('Read-only. Change the status to edit its tasks.');
    // The board with its empty lanes, not the empty page with its create button.
    expect((await screen.findAllByText('Nothing in this column.')).length).toBeGreaterThan(0);
    expect(screen.queryByText('No tasks yet')).toBeNull();
    openBacklog();
    expect(await screen.findByText('Your backlog is empty.')).toBeTruthy();
    expect(createButtons()).toEqual([]);
  });

  it('of an active project creates a task in it, from the empty page and beside its tasks', async () => {
    const { adapter, work } = seeded();
    const active = await project(adapter, work, ProjectStatus.active);
    const onCreateTask = vi.fn();
    render(adapter, active, onCreateTask);
    expect(await screen.findByText('No tasks yet')).toBeTruthy();
    expect(screen.queryByText('Read-only. Change the status to edit its tasks.')).toBeNull();
    fireEvent.click(createButtons()[0]!);
    expect(onCreateTask).toHaveBeenLastCalledWith(active.id, work);
    cleanup();

    await fillProject(adapter, active);
    render(adapter, active, onCreateTask);
    const card = (await screen.findByText('Pick the tiles')).closest('.kb-card') as HTMLElement;
    expect(within(card).getByRole('button', { name: 'Open task actions' })).toBeTruthy();
    expect(createButtons()).toHaveLength(1);
    openBacklog();
    expect(await screen.findByRole('button', { name: 'Move to board' })).toBeTruthy();
  });
});
