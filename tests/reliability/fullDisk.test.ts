// A database that can grow no more: the write that does not fit fails with SQLite's own
// text, leaves nothing of its batch behind, and every earlier edit stays whole.
import { expect, it } from 'vitest';
import { SqliteCommandAdapter, errorText } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { newUuidV7 } from '../../client/data/uuid';
import { getClockContext } from '../../client/changelog/clockContext';
import { writeLocalChange } from '../../client/changelog/localWrite';
import { BridgeHost } from '../../client/test-support/bridge';
import { checkDatabase, emptyFigures } from './crashRun';

function taskCreate(id: string, opId: string, title: string) {
  return {
    entityStatement: {
      sql: "INSERT OR IGNORE INTO task (id, title, created_at, status) VALUES (?, ?, ?, 'backlog')",
      params: [id, title, new Date().toISOString()],
    },
    opId,
    op: { entityType: 'task', entityId: id, workspaceId: null, opType: 'create' as const, fields: { title, status: 'backlog' } },
  };
}

it('refuses the write that does not fit, keeps every earlier one, and takes the same save once there is room', async () => {
  let host = new BridgeHost();
  let adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  await runMigrations(adapter);
  const clock = await getClockContext(adapter);
  const acked: string[] = [];
  for (let n = 0; n < 10; n += 1) {
    const opId = newUuidV7();
    await writeLocalChange(adapter, { ...taskCreate(newUuidV7(), opId, `task ${n}`), ...clock });
    acked.push(opId);
  }

  const pages = Number((await adapter.select('PRAGMA page_count'))[0]?.page_count);
  // Only the test host may set the limit: the page's own statements may not.
  await host.call('bridge:max_page_count', { pages: pages + 4 });
  let failure: { id: string; opId: string; title: string; text: string } | undefined;
  for (let n = 0; n < 200 && !failure; n += 1) {
    const id = newUuidV7();
    const opId = newUuidV7();
    const title = `big ${n} ${'x'.repeat(3000)}`;
    try {
      await writeLocalChange(adapter, { ...taskCreate(id, opId, title), ...clock });
      acked.push(opId);
    } catch (error) {
      failure = { id, opId, title, text: errorText(error) };
    }
  }
  expect(failure?.text).toMatch(/database or disk is full/);
  const { id, opId, title } = failure as NonNullable<typeof failure>;
  for (const [table, column, value] of [
    ['task', 'id', id],
    ['outbox', 'id', opId],
    ['field_version', 'entity_id', id],
  ] as const) {
    expect(await adapter.select(`SELECT 1 FROM ${table} WHERE ${column} = ?`, [value])).toEqual([]);
  }
  await host.close({ keepData: true });

  const figures = emptyFigures();
  await checkDatabase(host.dataDir, acked, figures);
  expect(figures.problems).toEqual([]);

  // A new connection has room again; the editor's repeated save goes through once.
  host = new BridgeHost(host.dataDir);
  adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  const again = await getClockContext(adapter);
  await writeLocalChange(adapter, { ...taskCreate(id, opId, title), ...again });
  await writeLocalChange(adapter, { ...taskCreate(id, opId, title), ...again });
  expect(await adapter.select('SELECT COUNT(*) AS n FROM outbox WHERE id = ?', [opId])).toEqual([{ n: 1 }]);
  await host.close();
});
