import { describe, expect, it } from 'vitest';
import { newUuidV7 } from '../data/uuid';
import { listProjects } from '../workspaces/workspaceStore';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { defaultProjectColor, projectFieldsOf, visibleProjects, type NewProject } from './projectModel';
import { createProject, PROJECT_NEEDS_WORKSPACE, updateProject } from './projectRepository';

const seeded = seededDatabasePerFile();
const adapter = () => seeded().adapter;

async function projectOps() {
  const rows = await adapter().select("SELECT id, entity_id, payload FROM outbox WHERE entity_type = 'project' ORDER BY rowid");
  return rows.map((row) => ({ id: String(row.id), entity_id: String(row.entity_id), ...JSON.parse(String(row.payload)) }));
}

function newProject(overrides: Partial<NewProject> = {}): NewProject {
  return {
    id: newUuidV7(),
    workspaceId: seeded().work,
    name: 'Launch',
    color: '#7C5CD6',
    createdAt: new Date().toISOString(),
    ...overrides,
  };
}

describe('creating a project', () => {
  it('stores active without a status and queues only the keys given, under the project id', async () => {
    const project = newProject({ description: 'دفتر كار' });
    await createProject(adapter(), project);
    expect(await listProjects(adapter())).toEqual([{ ...project, description: 'دفتر کار', status: 'active', targetDate: null }]);
    expect(await projectOps()).toEqual([
      {
        id: project.id,
        entity_id: project.id,
        opType: 'create',
        workspaceId: project.workspaceId,
        fields: { name: 'Launch', color: '#7C5CD6', description: 'دفتر کار' },
        hlc: expect.any(String),
        baseVersion: null,
      },
    ]);
  });

  it('saved twice stores one project and one operation', async () => {
    const project = newProject({ status: 'on_hold', targetDate: '2025-06-01' });
    await createProject(adapter(), project);
    await createProject(adapter(), { ...project, color: '#C2560C' });
    expect((await listProjects(adapter())).map((p) => [p.color, p.status, p.targetDate])).toEqual([['#7C5CD6', 'on_hold', '2025-06-01']]);
    expect((await projectOps()).map((op) => Object.keys(op.fields))).toEqual([['name', 'color', 'status', 'target_date']]);
  });

  it('refuses a project without a workspace before writing anything', async () => {
    await expect(createProject(adapter(), newProject({ workspaceId: '' }))).rejects.toThrow(PROJECT_NEEDS_WORKSPACE);
    expect(await listProjects(adapter())).toEqual([]);
    expect(await projectOps()).toEqual([]);
  });
});

describe('updating a project', () => {
  it('writes nothing for changes that name no column', async () => {
    const project = newProject();
    await createProject(adapter(), project);
    await updateProject(adapter(), project, {});
    await updateProject(adapter(), project, { workspaceId: 'other', id: 'x' } as never);
    expect(await projectOps()).toHaveLength(1);
  });

  it('writes the changed columns in column order, null included, normalised', async () => {
    const project = newProject({ targetDate: '2025-06-01' });
    await createProject(adapter(), project);
    await updateProject(adapter(), project, { targetDate: null, status: 'archived', name: 'كار' });
    expect((await listProjects(adapter()))[0]).toMatchObject({ name: 'کار', status: 'archived', targetDate: null });
    const op = (await projectOps()).at(-1);
    expect(op.opType).toBe('update');
    expect(op.id).not.toBe(project.id);
    expect(op.fields).toEqual({ name: 'کار', status: 'archived', target_date: null });
  });

  it('says so when the project does not exist', async () => {
    await expect(updateProject(adapter(), { id: 'gone', workspaceId: seeded().work }, { name: 'x' })).rejects.toThrow(
      'project gone does not exist',
    );
    expect(await projectOps()).toEqual([]);
  });
});

describe('project rules', () => {
  const palette = ['#7C5CD6', '#C2560C', '#0E7490', '#B4236B', '#4D7C0F', '#8B5E34', '#5B6B8C', '#9333EA'];
  it.each<[string, string[], string]>([
    ['no colour used', [], '#7C5CD6'],
    ['the first used, in lower case', ['#7c5cd6'], '#C2560C'],
    ['a gap in the middle', ['#7C5CD6', '#C2560C', '#B4236B'], '#0E7490'],
    ['all eight used', palette, '#7C5CD6'],
    ['all eight and one more', [...palette, '#123456'], '#C2560C'],
    ['colours off the palette', ['#123456'], '#7C5CD6'],
  ])('a new project’s colour with %s', (_, used, expected) => {
    expect(defaultProjectColor(used)).toBe(expected);
  });

  it('offers projects that are not archived, and the selected one even when it is', () => {
    const a = { id: 'a', status: 'active' };
    const b = { id: 'b', status: 'archived' };
    const c = { id: 'c', status: 'on_hold' };
    expect(visibleProjects([a, b, c], 'b')).toEqual([a, b, c]);
    expect(visibleProjects([a, b, c], null)).toEqual([a, c]);
  });

  it('maps the keys present to their columns in column order', () => {
    expect(Object.entries(projectFieldsOf({ targetDate: null, name: 'N', description: undefined, color: '#fff' }))).toEqual([
      ['name', 'N'],
      ['color', '#fff'],
      ['target_date', null],
    ]);
  });
});
