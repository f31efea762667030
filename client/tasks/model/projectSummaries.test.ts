import { describe, expect, it } from 'vitest';
import { newUuidV7 } from '../../data/uuid';
import { createProject } from '../../projects/projectRepository';
import type { ProjectStatus } from '../../projects/projectModel';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import { listProjectSummaries } from './projectSummaries';
import { createTask, softDeleteTask } from './taskRepository';

const seeded = seededDatabasePerFile();
const adapter = () => seeded().adapter;

describe('project summaries', () => {
  async function project(name: string, status?: ProjectStatus): Promise<string> {
    const record = {
      id: newUuidV7(),
      workspaceId: seeded().work,
      name,
      color: '#7C5CD6',
      createdAt: new Date().toISOString(),
      ...(status && { status }),
    };
    await createProject(adapter(), record);
    return record.id;
  }
  async function task(projectId: string, status: string, deadline: string | null = null): Promise<string> {
    const taskId = newUuidV7();
    await createTask(adapter(), {
      taskId,
      opId: newUuidV7(),
      workspaceId: seeded().work,
      fields: { title: 'T', project_id: projectId, deadline },
    });
    await adapter().execute('UPDATE task SET status = ? WHERE id = ?', [status, taskId]);
    return taskId;
  }

  it('counts open, overdue and done tasks and sorts by status, creation order within one', async () => {
    const archived = await project('archived', 'archived');
    const mixed = await project('mixed');
    const onHold = await project('on hold', 'on_hold');
    const onlyDeleted = await project('only deleted');
    const half = await project('half');
    await task(mixed, 'done', '2025-03-01');
    await task(mixed, 'todo', '2025-03-09');
    await task(mixed, 'backlog');
    await softDeleteTask(adapter(), { id: await task(onlyDeleted, 'todo'), workspaceId: seeded().work });
    await task(half, 'done');
    await task(half, 'in_progress', '2025-03-10');
    await task(archived, 'done');

    const summaries = await listProjectSummaries(adapter(), '2025-03-10');
    expect(summaries.map((s) => [s.project.name, s.total, s.done, s.open, s.overdue, s.progress])).toEqual([
      ['mixed', 3, 1, 2, 1, 33],
      ['only deleted', 0, 0, 0, 0, null],
      ['half', 2, 1, 1, 0, 50],
      ['on hold', 0, 0, 0, 0, null],
      ['archived', 1, 1, 0, 0, 100],
    ]);
    expect(summaries.map((s) => s.project.id)).toEqual([mixed, onlyDeleted, half, onHold, archived]);
  });
});
