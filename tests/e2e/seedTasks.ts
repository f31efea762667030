// Tasks made before the program starts: many tasks with projects over the two seeded workspaces,
// spread over the backlog bands and the board's lanes in order, through the real write path or
// in bulk with the rows that path leaves; or one task with a long checklist.
import type { DatabaseAdapter, SqlParam } from '../../client/data/adapter';
import { getClockContext } from '../../client/changelog/clockContext';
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

interface SeedProject {
  readonly id: string;
  readonly workspaceId: string;
}

/** Migrates, seeds the workspaces and makes the projects through the write path, alternating workspaces. */
async function seedProjects(adapter: DatabaseAdapter, count: number): Promise<SeedProject[]> {
  await runMigrations(adapter);
  await seedWorkspaces(adapter);
  const workspaces = (await adapter.select('SELECT id FROM workspace ORDER BY seed_key')).map((row) => String(row.id));
  const projects: SeedProject[] = [];
  for (let i = 0; i < count; i++) {
    const project = { id: newUuidV7(), workspaceId: workspaces[i % 2]!, name: `Project ${i + 1}`, color: '#4F46A5' };
    await createProject(adapter, { ...project, createdAt: new Date().toISOString() });
    projects.push(project);
  }
  return projects;
}

/** The UTC day `days` from now, as the seeds date tasks. */
const seedDay = (days: number) => new Date(Date.now() + days * 86_400_000).toISOString().slice(0, 10);

/** Task i's status and priority; every third task has a day and a deadline, spread over the coming weeks. */
function taskRecipe(seed: TaskSeed, i: number) {
  return {
    status: seed.statuses[i % seed.statuses.length]!,
    priority: i % 5 === 4 ? null : `P${(i % 5) + 1}`,
    dated: i % 3 === 0,
  };
}

/** The keys of a lane filled from its end: the first, then each after the one before. */
function appendedKeys(count: number): string[] {
  const keys: string[] = [];
  let last: string | null = null;
  for (let i = 0; i < count; i++) keys.push((last = keyBetween(last, null)));
  return keys;
}

export async function seedTasks(adapter: DatabaseAdapter, seed: TaskSeed): Promise<void> {
  const projects = await seedProjects(adapter, seed.projects);
  const lastKey = new Map<string, string | null>();
  const soon = seedDay(30);
  for (let i = 0; i < seed.tasks; i++) {
    const project = projects[i % projects.length]!;
    const { status, priority, dated } = taskRecipe(seed, i);
    const taskId = newUuidV7();
    await createTask(adapter, {
      taskId,
      opId: newUuidV7(),
      workspaceId: project.workspaceId,
      fields: dated
        ? { title: `Task ${i + 1}`, project_id: project.id, priority, planned_date: seedDay(i % 20), deadline: seedDay(30 + (i % 40)) }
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
  await seedProjects(adapter, 0);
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

export interface BulkSeed extends TaskSeed {
  /** Every `stepsEvery`-th task gets `steps` checklist steps, its first one done. */
  readonly stepsEvery: number;
  readonly steps: number;
}

/**
 * The rows that `seedTasks` and the editor's pasted checklist steps (the first one ticked) leave,
 * written in bulk by SQLite itself in one batch after the real migrations: the task rows, the
 * checklist steps, a stamp per written field and an outbox operation per write, in the order
 * those writes queue them. 100,000 tasks in seconds.
 */
export async function seedTasksInBulk(adapter: DatabaseAdapter, seed: BulkSeed): Promise<void> {
  const projects = await seedProjects(adapter, seed.projects);
  const { actorId } = await getClockContext(adapter);
  // Each task's place in its lane, then the keys of the longest lane.
  const lanes = new Map<string, number>();
  const ranks = Array.from({ length: seed.tasks }, (_, i) => {
    const { status, priority } = taskRecipe(seed, i);
    const lane = status === 'backlog' ? `band:${priority}` : status;
    const rank = lanes.get(lane) ?? 0;
    lanes.set(lane, rank + 1);
    return rank;
  });
  // Keys grow long in a long lane: they go to the host once, each task names its own by rank.
  const laneKeys = appendedKeys(Math.max(seed.steps, ...lanes.values()));
  const n = seed.tasks;
  const steps = seed.steps;
  // Operation k's stamp and time: a thousand a millisecond from now on, after the projects'.
  const at = (k: string) => `(CAST(:base AS INTEGER) + (${k}) / 1000)`;
  const stamp = (k: string) => `printf('%013d:%06d:%s', ${at(k)}, (${k}) % 1000, :actor)`;
  const time = (k: string) => `strftime('%Y-%m-%dT%H:%M:%fZ', ${at(k)} / 1000.0, 'unixepoch')`;
  // Version 7 ids, in order of i: the time of operation k, the kind, a salt and i.
  const id = (kind: number, k: string, i: string) =>
    `printf('%08x-%04x-7%03x-%04x-%012x', ${at(k)} / 65536, ${at(k)} % 65536, ${kind}, 32768 + CAST(:salt AS INTEGER), ${i})`;
  // Operations in the order the write path queues them: creates, placements, steps, ticks.
  const ops = { create: 'i', place: `${n} + i`, step: `${2 * n} + i * ${steps} + k`, tick: `${2 * n + n * steps} + i` };
  const named: Record<string, SqlParam> = {
    ':statuses': JSON.stringify(seed.statuses),
    ':projects': JSON.stringify(projects.map((project) => [project.id, project.workspaceId])),
    ':today': seedDay(0),
    ':soon': seedDay(30),
    ':laneKeys': JSON.stringify(laneKeys),
    ':ranks': JSON.stringify(ranks),
    ':steps': steps,
    ':stepsEvery': seed.stepsEvery,
    ':base': Date.now(),
    ':actor': actorId,
    ':salt': Math.floor(Math.random() * 16384),
  };
  // The fields a placement writes, by status, with the board key given; the create's stamp stays on
  // every other field.
  const placed = (boardOrder: string) => `CASE status
      WHEN 'backlog' THEN json_object('priority', priority, 'board_order', ${boardOrder})
      WHEN 'done' THEN json_object('status', status, 'board_order', ${boardOrder}, 'completed_at', placed_at)
      WHEN 'follow_up' THEN json_object('status', status, 'board_order', ${boardOrder}, 'resurface_date', :soon, 'review_interval', NULL)
      WHEN 'blocked' THEN json_object('status', status, 'board_order', ${boardOrder}, 'waiting_on', NULL)
      ELSE json_object('status', status, 'board_order', ${boardOrder}) END`;
  const created = `CASE WHEN planned_date IS NULL
      THEN json_object('title', title, 'project_id', project_id, 'priority', priority)
      ELSE json_object('title', title, 'project_id', project_id, 'priority', priority, 'planned_date', planned_date, 'deadline', deadline) END`;
  const payload = (opType: string, fields: string, hlc: string, baseVersion: string) =>
    `json_object('opType', '${opType}', 'workspaceId', workspace_id, 'fields', json(${fields}), 'hlc', ${hlc}, 'baseVersion', ${baseVersion})`;
  const outbox = 'INSERT INTO outbox (id, entity_type, entity_id, payload, created_at)';
  const stamps = 'INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id)';
  const statements = [
    'CREATE TEMP TABLE seed_key (rank INTEGER PRIMARY KEY, key TEXT NOT NULL)',
    'INSERT INTO temp.seed_key (rank, key) SELECT key, value FROM json_each(:laneKeys)',
    // Task i (from 0) as `seedTasks` makes it, with what its create and its placement write.
    `CREATE TEMP TABLE seed_task AS WITH recipe AS (
      SELECT t.key AS i, t.value AS rank, 'Task ' || (t.key + 1) AS title,
        json_extract(:statuses, '$[' || (t.key % json_array_length(:statuses)) || ']') AS status,
        CASE WHEN t.key % 5 = 4 THEN NULL ELSE 'P' || (t.key % 5 + 1) END AS priority,
        json_extract(:projects, '$[' || (t.key % json_array_length(:projects)) || '][0]') AS project_id,
        json_extract(:projects, '$[' || (t.key % json_array_length(:projects)) || '][1]') AS workspace_id,
        CASE WHEN t.key % 3 = 0 THEN date(:today, '+' || (t.key % 20) || ' days') END AS planned_date,
        CASE WHEN t.key % 3 = 0 THEN date(:today, '+' || (30 + t.key % 40) || ' days') END AS deadline
      FROM json_each(:ranks) AS t)
    SELECT *, ${id(1, ops.create, 'i')} AS id, ${created} AS created,
      ${stamp(ops.create)} AS created_hlc, ${stamp(ops.place)} AS placed_hlc,
      ${time(ops.create)} AS created_at, ${time(ops.place)} AS placed_at FROM recipe`,
    `INSERT INTO task (id, title, created_at, workspace_id, project_id, priority, planned_date, deadline, status,
        board_order, completed_at, resurface_date)
      SELECT id, title, created_at, workspace_id, project_id, priority, planned_date, deadline, status, lane.key,
        CASE status WHEN 'done' THEN placed_at END, CASE status WHEN 'follow_up' THEN :soon END
      FROM temp.seed_task JOIN temp.seed_key AS lane USING (rank) ORDER BY i`,
    `${outbox} SELECT ${id(3, ops.create, 'i')}, 'task', id, ${payload('create', 'created', 'created_hlc', 'NULL')},
        created_at FROM temp.seed_task ORDER BY i`,
    `${outbox} SELECT ${id(4, ops.place, 'i')}, 'task', id, ${payload(
      'update',
      placed('lane.key'),
      'placed_hlc',
      `json(CASE status WHEN 'backlog' THEN json_object('priority', created_hlc, 'board_order', NULL)
        ELSE (SELECT json_group_object(f.key, NULL) FROM json_each(${placed('NULL')}) AS f) END)`,
    )}, placed_at FROM temp.seed_task JOIN temp.seed_key AS lane USING (rank) ORDER BY i`,
    // In key order, so that the stamps' index grows at its end.
    `${stamps} SELECT 'task', id, field, hlc, :actor FROM (
        SELECT seed_task.id, c.key AS field, created_hlc AS hlc FROM temp.seed_task, json_each(created) AS c
          WHERE c.key NOT IN (SELECT key FROM json_each(${placed('NULL')}))
        UNION ALL SELECT seed_task.id, p.key, placed_hlc FROM temp.seed_task, json_each(${placed('NULL')}) AS p)
      ORDER BY id, field`,
    `CREATE TEMP TABLE seed_step AS SELECT ${id(2, ops.step, `i * ${steps} + k`)} AS id, i, k, task.id AS task_id,
        workspace_id, 'Step ' || (k + 1) AS text, order_key, ${stamp(ops.step)} AS created_hlc,
        ${time(ops.step)} AS created_at, ${stamp(ops.tick)} AS ticked_hlc, ${time(ops.tick)} AS ticked_at
      FROM (SELECT seed_task.i, seed_task.id, workspace_id, s.rank AS k, s.key AS order_key FROM temp.seed_task, temp.seed_key AS s
        WHERE s.rank < CAST(:steps AS INTEGER) AND seed_task.i % CAST(:stepsEvery AS INTEGER) = 0) AS task`,
    `INSERT INTO checklist_item (id, workspace_id, task_id, text, done, order_key)
      SELECT id, workspace_id, task_id, text, CASE k WHEN 0 THEN '1' ELSE '0' END, order_key FROM temp.seed_step ORDER BY id`,
    `${outbox} SELECT ${id(5, ops.step, `i * ${steps} + k`)}, 'checklist_item', id, ${payload(
      'create',
      `json_object('task_id', task_id, 'text', text, 'done', '0', 'order_key', order_key)`,
      'created_hlc',
      'NULL',
    )}, created_at FROM temp.seed_step ORDER BY i, k`,
    `${outbox} SELECT ${id(6, ops.tick, 'i')}, 'checklist_item', id,
        ${payload('update', `json_object('done', '1')`, 'ticked_hlc', `json(json_object('done', created_hlc))`)},
        ticked_at FROM temp.seed_step WHERE k = 0 ORDER BY i`,
    `${stamps} SELECT 'checklist_item', seed_step.id, f.value, CASE WHEN f.value = 'done' AND k = 0 THEN ticked_hlc ELSE created_hlc END,
        :actor FROM temp.seed_step, json_each('["done","order_key","task_id","text"]') AS f ORDER BY seed_step.id, f.value`,
    'DROP TABLE temp.seed_step',
    'DROP TABLE temp.seed_task',
    'DROP TABLE temp.seed_key',
  ];
  await adapter.writeAtomic(statements.map((sql) => positional(sql, named)));
}

/** The statement with its `:name` parameters as positional ones, each bound where it stands. */
function positional(sql: string, named: Readonly<Record<string, SqlParam>>): { sql: string; params: SqlParam[] } {
  const params: SqlParam[] = [];
  const text = sql.replace(/:[a-zA-Z]+\b/g, (name) => {
    if (!Object.hasOwn(named, name)) return name;
    params.push(named[name]);
    return '?';
  });
  return { sql: text, params };
}
