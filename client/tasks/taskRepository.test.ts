import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../sync/testDatabase';
import { seedWorkspaces, listWorkspaces } from '../sync/workspaces';
import { newUuidV7 } from '../data/uuid';
import { createTask, getTaskDetail, listBoardTasks, listTasks, moveTaskToLaneEnd } from './taskRepository';

let db: TestDatabase;
let work: string;
beforeEach(async () => {
  db = await openTestDatabase();
  await seedWorkspaces(db.adapter);
  work = (await listWorkspaces(db.adapter))[0]!.id;
});
afterEach(() => db.close());

describe('smoke', () => {
  it('creates a task, lists it and moves it to a lane', async () => {
    const id = newUuidV7();
    await createTask(db.adapter, { taskId: id, opId: newUuidV7(), workspaceId: work, fields: { title: 'Write the plan' } });
    expect((await listTasks(db.adapter)).map((t) => [t.title, t.status])).toEqual([['Write the plan', 'backlog']]);
    await moveTaskToLaneEnd(db.adapter, { id, workspaceId: work, status: 'backlog' }, { to: 'todo' });
    expect((await listBoardTasks(db.adapter, 'all')).map((t) => t.status)).toEqual(['todo']);
    expect((await getTaskDetail(db.adapter, id))?.board_order).toBe('V');
  });
});
