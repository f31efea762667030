import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { failingNthWrite } from '../test-support/failingWrites';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { listBriefingTasks, createTask, updateTaskFields } from '../tasks/taskRepository';
import { commitPlan } from './planCommit';

const seeded = seededDatabasePerFile();
const adapter = (): DatabaseAdapter => seeded().adapter;

async function newTask(title: string, planDate: string | null): Promise<string> {
  const taskId = newUuidV7();
  await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId: seeded().work, fields: { title } });
  if (planDate !== null) await updateTaskFields(adapter(), { taskId, workspaceId: seeded().work, changedFields: { plan_date: planDate } });
  return taskId;
}

async function planDates(): Promise<Record<string, string | null>> {
  const rows = await adapter().select('SELECT title, plan_date FROM task ORDER BY title');
  return Object.fromEntries(rows.map((row) => [String(row.title), row.plan_date === null ? null : String(row.plan_date)]));
}

describe('committing today’s plan', () => {
  it('plans every task and takes the commit back on undo', async () => {
    await newTask('a', '2026-05-01');
    await newTask('b', null);
    const undo = await commitPlan(adapter(), await listBriefingTasks(adapter()), '2026-05-04');
    expect(await planDates()).toEqual({ a: '2026-05-04', b: '2026-05-04' });
    await undo();
    expect(await planDates()).toEqual({ a: '2026-05-01', b: null });
  });

  it('writes the old days back when a write fails part-way, so the plan can be committed again', async () => {
    await newTask('a', '2026-05-01');
    await newTask('b', null);
    await newTask('c', null);
    const tasks = await listBriefingTasks(adapter());
    const failing = failingNthWrite(adapter());
    failing.failWrite(3);
    await expect(commitPlan(failing, tasks, '2026-05-04')).rejects.toBe('database is locked');
    expect(await planDates()).toEqual({ a: '2026-05-01', b: null, c: null });
    await commitPlan(adapter(), tasks, '2026-05-04');
    expect(await planDates()).toEqual({ a: '2026-05-04', b: '2026-05-04', c: '2026-05-04' });
  });
});
