// The one write path of a task's checklist items and comments: rows that hang
// off a task, take its workspace and are updated only in a few listed fields.
import type { DatabaseAdapter } from '../../data/adapter';
import { normalizeText } from '../../data/text';
import { newUuidV7 } from '../../data/uuid';
import { getClockContext, type ClockContext } from '../../changelog/clockContext';
import {
  writeLocalChange,
  writeLocalChanges,
  type FieldValues,
  type LocalWriteRequest,
  type OpType,
} from '../../changelog/localWrite';
import { textOrNull } from '../../data/cells';

export type ChildTable = 'checklist_item' | 'comment';

/** Trims the text and normalises it; a blank text is refused with `blankError`. */
export function cleanChildText(text: string, blankError: string): string {
  const trimmed = text.trim();
  if (trimmed === '') throw new Error(blankError);
  return normalizeText(trimmed);
}

/** The workspace of a task, deleted or not; `caller` names who asks in the missing-task error. */
export async function taskWorkspaceFor(adapter: DatabaseAdapter, taskId: string, caller: string): Promise<string | null> {
  const row = (await adapter.select('SELECT workspace_id FROM task WHERE id = ?', [taskId]))[0];
  if (!row) throw new Error(`${caller}: task ${taskId} does not exist`);
  return textOrNull(row.workspace_id);
}

interface ChildWrite {
  readonly table: ChildTable;
  readonly id: string;
  readonly workspaceId: string | null;
  readonly opType: OpType;
  readonly sql: string;
  readonly params: (string | null)[];
  readonly fields: FieldValues;
}

function childRequest(context: ClockContext, write: ChildWrite): LocalWriteRequest {
  return {
    entityStatement: { sql: write.sql, params: write.params },
    opId: newUuidV7(),
    hlcGenerator: context.hlcGenerator,
    actorId: context.actorId,
    op: {
      entityType: write.table,
      entityId: write.id,
      workspaceId: write.workspaceId,
      opType: write.opType,
      fields: write.fields,
    },
  };
}

async function writeChild(adapter: DatabaseAdapter, write: ChildWrite): Promise<void> {
  await writeLocalChange(adapter, childRequest(await getClockContext(adapter), write));
}

function insertWrite(table: ChildTable, workspaceId: string | null, fields: FieldValues): ChildWrite {
  const id = newUuidV7();
  const columns = ['id', 'workspace_id', ...Object.keys(fields)];
  return {
    table,
    id,
    workspaceId,
    opType: 'create',
    sql: `INSERT INTO ${table} (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    params: [id, workspaceId, ...Object.values(fields)],
    fields,
  };
}

/** Inserts a new row of `table` for the task; resolves to its id. */
export async function insertChild(
  adapter: DatabaseAdapter,
  table: ChildTable,
  workspaceId: string | null,
  fields: FieldValues,
): Promise<string> {
  const write = insertWrite(table, workspaceId, fields);
  await writeChild(adapter, write);
  return write.id;
}

/**
 * Inserts several new rows of `table` in one batch, all or none; resolves to their ids in order.
 * Each row keeps the operation, stamps and outbox entry of its own insert.
 */
export async function insertChildren(
  adapter: DatabaseAdapter,
  table: ChildTable,
  workspaceId: string | null,
  rows: readonly FieldValues[],
): Promise<string[]> {
  if (rows.length === 0) return [];
  const context = await getClockContext(adapter);
  const writes = rows.map((fields) => insertWrite(table, workspaceId, fields));
  await writeLocalChanges(
    adapter,
    writes.map((write) => childRequest(context, write)),
  );
  return writes.map((write) => write.id);
}

/**
 * Updates the listed fields of one row with the row's stored workspace. A key outside
 * `allowed` is refused before anything is read or written.
 */
export async function updateChild(
  adapter: DatabaseAdapter,
  table: ChildTable,
  allowed: ReadonlySet<string>,
  id: string,
  fields: FieldValues,
): Promise<void> {
  const keys = Object.keys(fields);
  for (const key of keys) {
    if (!allowed.has(key)) throw new Error(`${table} field ${key} cannot be updated`);
  }
  const row = (await adapter.select(`SELECT workspace_id FROM ${table} WHERE id = ?`, [id]))[0];
  if (!row) throw new Error(`${table} ${id} does not exist`);
  await writeChild(adapter, {
    table,
    id,
    workspaceId: textOrNull(row.workspace_id),
    opType: 'update',
    sql: `UPDATE ${table} SET ${keys.map((key) => `${key} = ?`).join(', ')} WHERE id = ?`,
    params: [...keys.map((key) => fields[key] ?? null), id],
    fields,
  });
}
