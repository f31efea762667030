// Tasks made through the real write path before the program starts: many tasks with projects over
// the two seeded workspaces, spread over the backlog bands and the board's lanes in order; or one
// task with a long checklist.
import type { DatabaseAdapter, SqlParam, SqlRow, SqlStatement } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { keyBetween } from '../../client/data/orderKey';
import { newUuidV7 } from '../../client/data/uuid';
import { createProject } from '../../client/projects/projectRepository';
import { seedWorkspaces } from '../../client/workspaces/workspaceStore';
import { appendChecklistItems, createChecklistItem, toggleChecklistItem } from '../../client/tasks/model/checklistRepository';
import { applyPlacements, createTask } from '../../client/tasks/model/taskRepository';
import type { TaskPlacement, TaskStatus } from '../../client/tasks/model/taskModel';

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

/**
 * Buffers writes and sends them as a few large write_atomic calls: the rows and change-log
 * entries are those of the real write path, only grouped into fewer transactions. Reads go
 * straight through, so a caller flushes before reading anything it wrote.
 */
class BatchingAdapter implements DatabaseAdapter {
  private pending: SqlStatement[] = [];
  constructor(
    private readonly inner: DatabaseAdapter,
    private readonly perCall = 5000,
    private readonly buffered = 400_000,
  ) {}
  open(): Promise<void> {
    return this.inner.open();
  }
  execute(sql: string, params?: readonly SqlParam[]): Promise<void> {
    return this.inner.execute(sql, params);
  }
  select(sql: string, params?: readonly SqlParam[]): Promise<SqlRow[]> {
    return this.inner.select(sql, params);
  }
  async writeAtomic(statements: readonly SqlStatement[]): Promise<void> {
    this.pending.push(...statements);
    if (this.pending.length >= this.buffered) await this.flush();
  }
  async flush(): Promise<void> {
    const statements = coalesce(this.pending.splice(0));
    while (statements.length > 0) await this.inner.writeAtomic(statements.splice(0, this.perCall));
  }
}

// Parameters per coalesced statement, under SQLite's bound of 32,766.
const kParamsPerStatement = 30_000;
const kInsertValues = /^(INSERT (?:OR IGNORE )?INTO \w+ \([^)]*\)) VALUES (\((?:\?, )*\?\))( ON CONFLICT\(id\) DO NOTHING)?$/;
const kInsertSelect = /^(INSERT INTO \w+ \([^)]*\)) (SELECT .*?)( ON CONFLICT\(.*)$/;
const kUpdateById = /^UPDATE (\w+) SET ((?:\w+ = \?, )*\w+ = \?) WHERE id = \?$/;

/**
 * The same writes in far fewer statements: the statements of each text, in the order first met,
 * become multi-row ones (several VALUES rows, a UNION ALL of guarded SELECTs, an UPDATE from a
 * VALUES list). A batch's statements touch distinct rows, and each text's rows keep their order,
 * so that a stamp still goes in before its change's outbox row, whose absence it checks.
 */
function coalesce(statements: readonly SqlStatement[]): SqlStatement[] {
  const groups = new Map<string, SqlParam[][]>();
  for (const { sql, params } of statements) {
    const group = groups.get(sql);
    if (group) group.push([...(params ?? [])]);
    else groups.set(sql, [[...(params ?? [])]]);
  }
  const out: SqlStatement[] = [];
  for (const [sql, rows] of groups) {
    const width = Math.max(1, rows[0]!.length);
    // A compound SELECT takes at most 500 terms.
    const perStatement = Math.max(1, Math.min(Math.floor(kParamsPerStatement / width), kInsertSelect.test(sql) ? 500 : Infinity));
    const insert = kInsertValues.exec(sql);
    const guarded = kInsertSelect.exec(sql);
    const update = kUpdateById.exec(sql);
    for (let start = 0; start < rows.length; start += perStatement) {
      const chunk = rows.slice(start, start + perStatement);
      const params = chunk.flat();
      if (chunk.length === 1) out.push({ sql, params });
      else if (insert) out.push({ sql: `${insert[1]} VALUES ${chunk.map(() => insert[2]).join(', ')}${insert[3] ?? ''}`, params });
      else if (guarded) out.push({ sql: `${guarded[1]} ${chunk.map(() => guarded[2]).join(' UNION ALL ')}${guarded[3]}`, params });
      else if (update) {
        const columns = update[2]!.split(', ').map((set) => set.slice(0, set.indexOf(' ')));
        const row = `(${[...columns, 'id'].map(() => '?').join(', ')})`;
        const sets = columns.map((column, i) => `${column} = v.column${i + 1}`).join(', ');
        out.push({
          sql: `UPDATE ${update[1]} SET ${sets} FROM (VALUES ${chunk.map(() => row).join(', ')}) AS v WHERE ${update[1]}.id = v.column${columns.length + 1}`,
          params,
        });
      } else for (const one of chunk) out.push({ sql, params: one });
    }
  }
  return out;
}

export interface BulkSeed extends TaskSeed {
  /** Every `stepsEvery`-th task gets `steps` checklist steps, its first one done. */
  readonly stepsEvery: number;
  readonly steps: number;
}

/**
 * The tasks of `seedTasks`, with checklists, through the same write path in a few large
 * batches: 100,000 tasks in seconds. Each phase reads only what earlier phases stored.
 */
export async function seedTasksInBulk(adapter: DatabaseAdapter, seed: BulkSeed): Promise<void> {
  await runMigrations(adapter);
  await seedWorkspaces(adapter);
  const workspaces = (await adapter.select('SELECT id FROM workspace ORDER BY seed_key')).map((row) => String(row.id));
  const batch = new BatchingAdapter(adapter);
  const projects: { id: string; workspaceId: string }[] = [];
  for (let i = 0; i < seed.projects; i++) {
    const project = {
      id: newUuidV7(),
      workspaceId: workspaces[i % 2]!,
      name: `Project ${i + 1}`,
      color: '#4F46A5',
      createdAt: new Date().toISOString(),
    };
    await createProject(batch, project);
    projects.push(project);
  }
  const day = (days: number) => new Date(Date.now() + days * 86_400_000).toISOString().slice(0, 10);
  const soon = day(30);
  const tasks: { taskId: string; workspaceId: string; status: TaskStatus; priority: string | null }[] = [];
  for (let i = 0; i < seed.tasks; i++) {
    const project = projects[i % projects.length]!;
    const status = seed.statuses[i % seed.statuses.length]!;
    const priority = i % 5 === 4 ? null : `P${(i % 5) + 1}`;
    const taskId = newUuidV7();
    await createTask(batch, {
      taskId,
      opId: newUuidV7(),
      workspaceId: project.workspaceId,
      fields:
        i % 3 === 0
          ? { title: `Task ${i + 1}`, project_id: project.id, priority, planned_date: day(i % 20), deadline: day(30 + (i % 40)) }
          : { title: `Task ${i + 1}`, project_id: project.id, priority },
    });
    tasks.push({ taskId, workspaceId: project.workspaceId, status, priority });
  }
  await batch.flush();

  // Placements in chunks: each chunk reads the stamps of its own tasks' creates, stored above.
  const lastKey = new Map<string, string | null>();
  const placements: TaskPlacement[] = tasks.map(({ taskId, workspaceId, status, priority }) => {
    const lane = status === 'backlog' ? `band:${priority}` : status;
    const boardOrder = keyBetween(lastKey.get(lane) ?? null, null);
    lastKey.set(lane, boardOrder);
    const target =
      status === 'backlog'
        ? ({ kind: 'band', priority, boardOrder } as const)
        : status === 'follow_up'
          ? ({ kind: 'status', from: 'backlog', to: status, boardOrder, resurfaceDate: soon, reviewInterval: null } as const)
          : ({ kind: 'status', from: 'backlog', to: status, boardOrder } as const);
    return { taskId, workspaceId, target };
  });
  for (let start = 0; start < placements.length; start += 1000) await applyPlacements(batch, placements.slice(start, start + 1000));
  await batch.flush();

  // Checklists as the editor's paste of several lines writes them, then the first step ticked.
  // Many at a time: each only reads rows stored before, so their reads may overlap.
  const inParallel = async <T>(items: readonly T[], each: (item: T) => Promise<void>) => {
    for (let start = 0; start < items.length; start += 500) await Promise.all(items.slice(start, start + 500).map(each));
  };
  const texts = Array.from({ length: seed.steps }, (_, k) => `Step ${k + 1}`);
  const firstSteps: string[] = [];
  await inParallel(
    tasks.filter((_, i) => i % seed.stepsEvery === 0),
    async ({ taskId }) => {
      const [first] = await appendChecklistItems(batch, taskId, texts, { lastKey: null });
      if (first) firstSteps.push(first.itemId);
    },
  );
  await batch.flush();
  await inParallel(firstSteps, (id) => toggleChecklistItem(batch, { id }, true));
  await batch.flush();
}
