// Tasks made through the real write path before the program starts: many tasks with projects over
// the two seeded workspaces, spread over the backlog bands and the board's lanes in order; or one
// task with a long checklist.
import type { DatabaseAdapter } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { keyBetween } from '../../client/data/orderKey';
import { newUuidV7 } from '../../client/data/uuid';
import { createProject } from '../../client/projects/projectRepository';
import { seedWorkspaces } from '../../client/workspaces/workspaceStore';
import { createChecklistItem } from '../../client/tasks/model/checklistRepository';
import { applyPlacements, createTask } from '../../client/tasks/model/taskRepository';
import type { TaskStatus } from '../../client/tasks/model/taskModel';

export interface TaskSeed {
  readonly tasks: number;
  readonly projects: number;
  /** Task i takes status `statuses[i % length]`; follow-ups resurface in a month. */
  readonly statuses: readonly TaskStatus[];
}

export async function seedTasks(adapter: DatabaseAdapter, seed: TaskSeed): Promise<void> {
  await runMigrations(adapter);
  await seedWorkspaces(adapter);
  const workspaces = (await adapter.select('SELECT id FROM workspace ORDER BY seed_key')).map((row) => String(row.id));
  const projects: { id: string; workspaceId: string }[] = [];
  for (let i = 0; i < seed.projects; i++) {
    const project = {
      id: newUuidV7(),
      workspaceId: workspaces[i % 2]!,
      name: `Project ${i + 1}`,
      color: '#4F46A5',
      createdAt: new Date().toISOString(),
    };
    await createProject(adapter, project);
    projects.push(project);
  }
  const lastKey = new Map<string, string | null>();
  const day = (days: number) => new Date(Date.now() + days * 86_400_000).toISOString().slice(0, 10);
  const soon = day(30);
  for (let i = 0; i < seed.tasks; i++) {
    const project = projects[i % projects.length]!;
    const status = seed.statuses[i % seed.statuses.length]!;
    const priority = i % 5 === 4 ? null : `P${(i % 5) + 1}`;
    const taskId = newUuidV7();
    await createTask(adapter, {
      taskId,
      opId: newUuidV7(),
      workspaceId: project.workspaceId,
      // Every third task has a day and a deadline, spread over the coming weeks.
      fields:
        i % 3 === 0
          ? { title: `Task ${i + 1}`, project_id: project.id, priority, planned_date: day(i % 20), deadline: day(30 + (i % 40)) }
          : { title: `Task ${i + 1}`, project_id: project.id, priority },
    });
    const lane = status === 'backlog' ? `band:${priority}` : status;
    const boardOrder = keyBetween(lastKey.get(lane) ?? null, null);
    lastKey.set(lane, boardOrder);
    const target =
      status === 'backlog'
        ? ({ kind: 'band', priority, boardOrder } as const)
        : status === 'follow_up'
          ? ({ kind: 'status', from: 'backlog', to: status, boardOrder, resurfaceDate: soon, reviewInterval: null } as const)
          : ({ kind: 'status', from: 'backlog', to: status, boardOrder } as const);
    await applyPlacements(adapter, [{ taskId, workspaceId: project.workspaceId, target }]);
  }
}

export interface LongChecklistSeed {
  readonly title: string;
  readonly steps: number;
  readonly deadline: string | null;
}

/** One task in the first workspace with a checklist of `steps` steps ("Step 1" …), each written as the editor's add does. */
export async function seedLongChecklist(adapter: DatabaseAdapter, seed: LongChecklistSeed): Promise<string> {
  await runMigrations(adapter);
  await seedWorkspaces(adapter);
  const [workspace] = await adapter.select('SELECT id FROM workspace ORDER BY seed_key');
  const taskId = newUuidV7();
  await createTask(adapter, {
    taskId,
    opId: newUuidV7(),
    workspaceId: String(workspace!.id),
    fields: { title: seed.title, priority: 'P2', deadline: seed.deadline },
  });
  let lastKey: string | null = null;
  for (let i = 1; i <= seed.steps; i++) {
    ({ orderKey: lastKey } = await createChecklistItem(adapter, taskId, `Step ${i}`, { lastKey }));
  }
  return taskId;
}
