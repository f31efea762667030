// The crash test's writer: makes task edits through the real write path as fast as it can
// and prints each acknowledged operation id on stdout, only after the host answered.
// Run: node --import tsx tests/reliability/crashWriter.ts DATA_DIR SEED
import { writeSync } from 'node:fs';
import { SqliteCommandAdapter } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { newUuidV7 } from '../../client/data/uuid';
import { getClockContext } from '../../client/changelog/clockContext';
import { writeLocalChange } from '../../client/changelog/localWrite';
import { listWorkspaces, seedWorkspaces } from '../../client/workspaces/workspaceStore';
import { BridgeHost } from '../../client/test-support/bridge';

const [dataDir, seedText] = process.argv.slice(2);
if (!dataDir) throw new Error('usage: crashWriter.ts DATA_DIR [SEED]');

// A small deterministic generator, so a failing run can be repeated from its seed.
let seed = Number(seedText ?? 1) >>> 0 || 1;
function random(): number {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) / 0x1_0000_0000;
}

const host = new BridgeHost(dataDir);
const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
await runMigrations(adapter);
await seedWorkspaces(adapter);
const workspaceIds = (await listWorkspaces(adapter)).map((workspace) => workspace.id);
const taskIds = (await adapter.select('SELECT id FROM task')).map((row) => String(row.id));
const clock = await getClockContext(adapter);

for (let n = 0; ; n += 1) {
  const opId = newUuidV7();
  const workspaceId = workspaceIds[Math.floor(random() * workspaceIds.length)] ?? null;
  if (taskIds.length === 0 || random() < 0.3) {
    const id = newUuidV7();
    const title = `task ${n} ${opId.slice(-6)}`;
    await writeLocalChange(adapter, {
      entityStatement: {
        sql: "INSERT OR IGNORE INTO task (id, title, created_at, workspace_id, status, priority) VALUES (?, ?, ?, ?, 'backlog', 'medium')",
        params: [id, title, new Date().toISOString(), workspaceId],
      },
      opId,
      ...clock,
      op: { entityType: 'task', entityId: id, workspaceId, opType: 'create', fields: { title, status: 'backlog', priority: 'medium' } },
    });
    taskIds.push(id);
  } else {
    const id = taskIds[Math.floor(random() * taskIds.length)] as string;
    const row = (await adapter.select('SELECT workspace_id FROM task WHERE id = ?', [id]))[0];
    const taskWorkspace = row?.workspace_id === null || row?.workspace_id === undefined ? null : String(row.workspace_id);
    const fields: Record<string, string> =
      random() < 0.5
        ? { title: `edit ${n} ${opId.slice(-6)}` }
        : { priority: ['low', 'medium', 'high', 'urgent'][Math.floor(random() * 4)] as string, description: `note ${n}` };
    const columns = Object.keys(fields);
    await writeLocalChange(adapter, {
      entityStatement: {
        sql: `UPDATE task SET ${columns.map((column) => `${column} = ?`).join(', ')} WHERE id = ?`,
        params: [...Object.values(fields), id],
      },
      opId,
      ...clock,
      op: { entityType: 'task', entityId: id, workspaceId: taskWorkspace, opType: 'update', fields },
    });
  }
  // Written straight to the descriptor: the driver may kill us the moment after.
  writeSync(1, `ack ${opId}\n`);
}
