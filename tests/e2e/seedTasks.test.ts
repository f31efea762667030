// The bulk seed leaves the rows the real write path leaves for the same tasks: the task rows, the
// checklist steps, a stamp per written field from the right write, an outbox operation per write.
import { afterAll, expect, it } from 'vitest';
import { SqliteCommandAdapter, type DatabaseAdapter, type SqlRow } from '../../client/data/adapter';
import { BridgeHost } from '../../client/test-support/bridge';
import { appendChecklistItems, toggleChecklistItem } from '../../client/tasks/model/checklistRepository';
import { seedTasks, seedTasksInBulk, type BulkSeed } from './seedTasks';

const hosts: BridgeHost[] = [];
afterAll(async () => {
  for (const host of hosts) await host.close();
});

function database(): DatabaseAdapter {
  const host = new BridgeHost();
  hosts.push(host);
  return new SqliteCommandAdapter((command, args) => host.call(command, args));
}

const kSeed: BulkSeed = {
  tasks: 20,
  projects: 3,
  statuses: ['backlog', 'backlog', 'todo', 'in_progress', 'done', 'blocked', 'follow_up'],
  stepsEvery: 3,
  steps: 3,
};

/** What the database holds, with ids, stamps and times replaced by what they name. */
async function contents(adapter: DatabaseAdapter) {
  const all = (sql: string): Promise<SqlRow[]> => adapter.select(sql);
  const names = new Map<string, string>();
  for (const row of await all('SELECT id, seed_key AS name FROM workspace')) names.set(String(row.id), `ws ${row.name}`);
  for (const row of await all('SELECT id, name FROM project')) names.set(String(row.id), String(row.name));
  for (const row of await all('SELECT id, title FROM task')) names.set(String(row.id), String(row.title));
  for (const row of await all('SELECT c.id, t.title, c.text FROM checklist_item c JOIN task t ON t.id = c.task_id')) {
    names.set(String(row.id), `${row.title} / ${row.text}`);
  }
  const outbox = await all('SELECT entity_type, entity_id, payload FROM outbox ORDER BY rowid');
  const ops = new Map<string, string>();
  const time = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
  const named = (value: unknown): unknown =>
    typeof value === 'string'
      ? (names.get(value) ?? (time.test(value) ? 'a time' : value))
      : value !== null && typeof value === 'object'
        ? Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, named(inner)]))
        : value;
  const queued = outbox.map((row) => {
    const payload = JSON.parse(String(row.payload)) as { opType: string; hlc: string; baseVersion: unknown };
    const op = `${payload.opType} ${row.entity_type} ${names.get(String(row.entity_id))}`;
    ops.set(payload.hlc, op);
    return JSON.stringify({ op, ...(named({ ...payload, hlc: null }) as object) });
  });
  // A base version names the write whose stamp it is.
  const withBases = queued.map((text) => text.replace(/"\d{13}:\d{6}:[^"]+"/g, (stamp) => JSON.stringify(ops.get(JSON.parse(stamp)))));
  const stamps = (
    await all("SELECT entity_type, entity_id, field, hlc FROM field_version WHERE entity_type IN ('task', 'checklist_item')")
  ).map((row) => `${row.entity_type} ${names.get(String(row.entity_id))} ${row.field}: ${ops.get(String(row.hlc))}`);
  const rows = (sql: string) => all(sql).then((list) => list.map((row) => JSON.stringify(named(row))).sort());
  return {
    tasks: await rows('SELECT * FROM task'),
    steps: await rows('SELECT * FROM checklist_item'),
    outbox: withBases.sort(),
    stamps: stamps.sort(),
    // Each task or step write's stamp is later than the one queued before it.
    stampsInOrder: outbox
      .filter((row) => row.entity_type !== 'workspace')
      .map((row) => (JSON.parse(String(row.payload)) as { hlc: string }).hlc)
      .every((hlc, i, list) => i === 0 || hlc > list[i - 1]!),
  };
}

it('seeds in bulk the rows that the write path leaves for the same tasks and steps', async () => {
  const bulk = database();
  await seedTasksInBulk(bulk, kSeed);

  const real = database();
  await seedTasks(real, kSeed);
  const tasks = await real.select('SELECT id, title FROM task ORDER BY created_at, id');
  for (const [i, task] of tasks.entries()) {
    if (i % kSeed.stepsEvery !== 0) continue;
    const [first] = await appendChecklistItems(real, String(task.id), ['Step 1', 'Step 2', 'Step 3'], { lastKey: null });
    await toggleChecklistItem(real, { id: first!.itemId }, true);
  }

  const [made, expected] = await Promise.all([contents(bulk), contents(real)]);
  expect(made.tasks).toHaveLength(kSeed.tasks);
  expect(made.stampsInOrder).toBe(true);
  expect(made).toEqual(expected);
});
