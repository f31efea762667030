// @vitest-environment jsdom
// The project form over the real host commands: what a save writes, and the stops before it.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import { listProjects, type Workspace } from '../workspaces/workspaceStore';
import { ProjectForm } from './ProjectForm';
import type { Project } from './projectModel';
import { groupProjects } from './projectOverview';
import { createProject } from './projectRepository';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

const workspace = (id: string, archivedAt: string | null = null): Workspace => ({
  id,
  name: id,
  color: '#000000',
  seedKey: null,
  archivedAt,
  createdAt: '2025-01-01T00:00:00.000Z',
});

function renderForm(props: { project?: Project | null; workspaces?: Workspace[]; usedColors?: string[] } = {}) {
  const onSaved = vi.fn();
  render(
    <UiProvider locale="en">
      <TranslatorProvider locale="en">
        <ProjectForm
          adapter={seeded().adapter}
          project={props.project ?? null}
          workspaces={props.workspaces ?? [workspace(seeded().work)]}
          defaultWorkspaceId={null}
          usedColors={props.usedColors ?? []}
          onSaved={onSaved}
          onCancel={() => undefined}
        />
      </TranslatorProvider>
    </UiProvider>,
  );
  return onSaved;
}

const save = () => fireEvent.click(screen.getByRole('button', { name: 'Save project' }));
const outboxCount = async () => Number((await seeded().adapter.select('SELECT COUNT(*) AS n FROM outbox'))[0]?.n);

describe('the project form', () => {
  it('refuses a name of spaces, then stores the project with the first unused colour', async () => {
    const onSaved = renderForm({ usedColors: ['#7c5cd6'] });
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: '   ' } });
    save();
    expect(await screen.findByText('Name is required')).toBeTruthy();
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: ' Launch ' } });
    expect(screen.queryByText('Name is required')).toBeNull();
    save();
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect((await listProjects(seeded().adapter)).map((p) => [p.name, p.color, p.status])).toEqual([['Launch', '#C2560C', 'active']]);
  });

  it('without a workspace says so and stays usable', async () => {
    const onSaved = renderForm({ workspaces: [workspace('old', '2025-01-02T00:00:00.000Z')] });
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Launch' } });
    save();
    expect(await screen.findByText('Unarchive a workspace before creating a new task.')).toBeTruthy();
    expect(onSaved).not.toHaveBeenCalled();
    expect(await outboxCount()).toBe(0);
  });

  it('saves an unchanged edit without writing and still hands the project back', async () => {
    const project = { id: 'p1', workspaceId: seeded().work, name: 'Launch', color: '#0E7490', createdAt: '2025-01-01T00:00:00.000Z' };
    await createProject(seeded().adapter, project);
    const [stored] = await listProjects(seeded().adapter);
    const before = await outboxCount();
    const onSaved = renderForm({ project: stored! });
    save();
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith(stored));
    expect(await outboxCount()).toBe(before);
  });
});

describe('the projects overview', () => {
  const summary = (id: string, workspaceId: string, status: string) => ({
    project: { id, workspaceId, name: id, color: '#000000', createdAt: '', description: null, status, targetDate: null },
    open: 0,
    overdue: 0,
    done: 0,
    total: 0,
    progress: null,
  });
  const summaries = [
    summary('a', 'w1', 'active'),
    summary('b', 'w2', 'archived'),
    summary('c', 'w1', 'on_hold'),
    summary('d', 'w3', 'active'),
  ];
  const workspaces = [workspace('w1'), workspace('w2')];

  it.each([
    { name: 'all workspaces', filter: 'all', groups: [['w1', ['a', 'c']]], archived: ['b'], shown: 2 },
    { name: 'one whose projects are all archived', filter: 'w2', groups: [], archived: ['b'], shown: 0 },
    { name: 'a workspace not offered', filter: 'w3', groups: [], archived: [], shown: 0 },
  ])('groups by workspace for $name, archived apart', ({ filter, groups, archived, shown }) => {
    const overview = groupProjects(summaries, workspaces, filter);
    expect(overview.groups.map((group) => [group.workspace.id, group.summaries.map((s) => s.project.id)])).toEqual(groups);
    expect(overview.archived.map((s) => s.project.id)).toEqual(archived);
    expect(overview.shownCount).toBe(shown);
  });
});
