// The needs-attention entries: changes sync could not complete, written by the
// push (outgoing, held back) and the pull (incoming), and what settling one does.
import type { DatabaseAdapter, SqlCell, SqlStatement } from '../data/adapter';
import { textOrNull } from '../data/cells';
import {
  canonicalFieldName,
  getEntityDefinition,
  resolveSyncedField,
  tombstoneStatement,
} from '../changelog/entityRegistry';
import type { DiscardResult } from './wire';

export interface OutgoingAttentionEntry {
  readonly opId: string;
  readonly taskId: string | null;
  readonly reason: string | null;
  readonly quarantinedAt: string;
  readonly taskTitle: string | null;
  readonly opType: string | null;
  readonly entityType: string | null;
}

export interface IncomingAttentionEntry {
  /** "pull:" + seq for a set-aside pulled row; a full resync's entries have an op id and no seq. */
  readonly opId: string;
  readonly seq: number | null;
  readonly entityType: string | null;
  readonly entityId: string | null;
  readonly field: string | null;
  readonly reason: string | null;
  readonly traceId: string | null;
  readonly at: string;
  readonly entityName: string | null;
}

export interface HeldBackAttentionEntry {
  readonly opId: string;
  readonly entityType: string | null;
  readonly entityId: string | null;
  readonly field: string | null;
  readonly opType: string | null;
  readonly reason: string | null;
  readonly at: string;
  readonly entityName: string | null;
}

export async function listOutgoingAttention(adapter: DatabaseAdapter): Promise<OutgoingAttentionEntry[]> {
  const rows = await adapter.select(
    'SELECT n.op_id, n.task_id, n.reason, n.quarantined_at, n.op_type, n.entity_type, t.title FROM needs_attention n ' +
      "LEFT JOIN task t ON t.id = n.task_id WHERE n.kind IS NULL OR n.kind = 'outgoing' ORDER BY n.quarantined_at ASC",
  );
  return rows.map((r) => ({
    opId: String(r.op_id),
    taskId: textOrNull(r.task_id),
    reason: textOrNull(r.reason),
    quarantinedAt: String(r.quarantined_at ?? ''),
    taskTitle: textOrNull(r.title),
    opType: textOrNull(r.op_type),
    entityType: textOrNull(r.entity_type),
  }));
}

// The first name found: the task's title, the checklist item's text (held-back rows only), the project's or workspace's name.
function entityNameSql(withChecklist: boolean): string {
  return (
    "COALESCE(CASE WHEN n.entity_type = 'task' THEN t.title END, " +
    (withChecklist ? "CASE WHEN n.entity_type = 'checklist_item' THEN c.text END, " : '') +
    "CASE WHEN n.entity_type = 'project' THEN p.name END, CASE WHEN n.entity_type = 'workspace' THEN w.name END) AS entity_name"
  );
}

const kNameJoins =
  'LEFT JOIN task t ON t.id = n.entity_id LEFT JOIN project p ON p.id = n.entity_id LEFT JOIN workspace w ON w.id = n.entity_id';

export async function listIncomingAttention(adapter: DatabaseAdapter): Promise<IncomingAttentionEntry[]> {
  const rows = await adapter.select(
    `SELECT n.op_id, n.seq, n.entity_type, n.entity_id, n.field, n.reason, n.trace_id, n.quarantined_at, ${entityNameSql(false)} ` +
      `FROM needs_attention n ${kNameJoins} WHERE n.kind = 'incoming' ORDER BY n.seq ASC, n.op_id ASC`,
  );
  return rows.map((r) => ({
    opId: String(r.op_id),
    seq: r.seq === null || r.seq === undefined ? null : Number(r.seq),
    entityType: textOrNull(r.entity_type),
    entityId: textOrNull(r.entity_id),
    field: textOrNull(r.field),
    reason: textOrNull(r.reason),
    traceId: textOrNull(r.trace_id),
    at: String(r.quarantined_at ?? ''),
    entityName: textOrNull(r.entity_name),
  }));
}

export async function listHeldBackAttention(adapter: DatabaseAdapter): Promise<HeldBackAttentionEntry[]> {
  const rows = await adapter.select(
    `SELECT n.op_id, n.entity_type, n.entity_id, n.field, n.op_type, n.reason, n.quarantined_at, ${entityNameSql(true)} ` +
      `FROM needs_attention n ${kNameJoins} LEFT JOIN checklist_item c ON c.id = n.entity_id ` +
      "WHERE n.kind = 'held-back' ORDER BY n.quarantined_at ASC, n.op_id ASC",
  );
  return rows.map((r) => ({
    opId: String(r.op_id),
    entityType: textOrNull(r.entity_type),
    entityId: textOrNull(r.entity_id),
    field: textOrNull(r.field),
    opType: textOrNull(r.op_type),
    reason: textOrNull(r.reason),
    at: String(r.quarantined_at ?? ''),
    entityName: textOrNull(r.entity_name),
  }));
}

/** Every entry, of every kind. */
export async function countNeedsAttention(adapter: DatabaseAdapter): Promise<number> {
  const rows = await adapter.select('SELECT COUNT(*) AS count FROM needs_attention');
  return Number(rows[0]?.count ?? 0);
}

export async function updateAttentionReason(
  adapter: DatabaseAdapter,
  opId: string,
  reason: string | null,
  time: string = new Date().toISOString(),
): Promise<void> {
  await adapter.execute('UPDATE needs_attention SET reason = ?, quarantined_at = ? WHERE op_id = ?', [reason, time, opId]);
}

export async function deleteAttention(adapter: DatabaseAdapter, opId: string): Promise<void> {
  await adapter.execute('DELETE FROM needs_attention WHERE op_id = ?', [opId]);
}

/** Removes only the entry: the set-aside row stays and is tried again later. */
export async function dismissIncomingAttention(adapter: DatabaseAdapter, opId: string): Promise<void> {
  await adapter.execute("DELETE FROM needs_attention WHERE kind = 'incoming' AND op_id = ?", [opId]);
}

/** The queued operation and its entry go; the local row keeps the user's edit. */
export async function discardHeldBackOp(adapter: DatabaseAdapter, opId: string): Promise<void> {
  await adapter.writeAtomic([
    {
      sql: "DELETE FROM outbox WHERE id = ? AND EXISTS (SELECT 1 FROM needs_attention WHERE op_id = ? AND kind = 'held-back')",
      params: [opId, opId],
    },
    { sql: "DELETE FROM needs_attention WHERE op_id = ? AND kind = 'held-back'", params: [opId] },
  ]);
}

function parseObject(payload: SqlCell | undefined): Record<string, unknown> | null {
  try {
    const parsed: unknown = JSON.parse(String(payload));
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/** The current names of the fields the entity's queued operations carry. */
export async function pendingFieldsOf(adapter: DatabaseAdapter, entityType: string, entityId: string): Promise<Set<string>> {
  const rows = await adapter.select('SELECT payload FROM outbox WHERE entity_type = ? AND entity_id = ?', [
    entityType,
    entityId,
  ]);
  const fields = new Set<string>();
  for (const row of rows) {
    const payload = parseObject(row.payload);
    if (!payload) continue;
    const carried = typeof payload.fields === 'object' && payload.fields !== null ? Object.keys(payload.fields) : [];
    for (const field of carried) fields.add(canonicalFieldName(entityType, field));
    const tombstone = getEntityDefinition(entityType)?.tombstoneField;
    if (payload.opType === 'delete' && tombstone) fields.add(tombstone);
  }
  return fields;
}

export async function isEntityStillReferenced(
  adapter: DatabaseAdapter,
  opId: string,
  entityType: string,
  entityId: string,
): Promise<boolean> {
  const attention = await adapter.select(
    "SELECT 1 FROM needs_attention WHERE op_id <> ? AND ((entity_type = ? AND entity_id = ?) OR (? = 'task' AND task_id = ?)) LIMIT 1",
    [opId, entityType, entityId, entityType, entityId],
  );
  if (attention.length > 0) return true;
  return (
    (await adapter.select('SELECT 1 FROM outbox WHERE entity_type = ? AND entity_id = ? LIMIT 1', [entityType, entityId]))
      .length > 0
  );
}

export function isTaskCreateOp(entry: { opType: string | null; entityType: string | null }): boolean {
  return entry.opType === 'create' && entry.entityType === 'task';
}

function parseJsonValue(textValue: string): unknown {
  try {
    return JSON.parse(textValue) as unknown;
  } catch {
    return textValue;
  }
}

/** Gives up a quarantined change: the server's version takes its place where no newer local edit waits. */
export async function discardOutgoingChange(
  adapter: DatabaseAdapter,
  opId: string,
  result: DiscardResult,
  options: { opType: string | null },
): Promise<void> {
  const statements: SqlStatement[] = [];
  const { entityType, entityId } = result;
  if (!result.exists) {
    const removable = options.opType === 'create' || !(await isEntityStillReferenced(adapter, opId, entityType, entityId));
    const tombstone = removable ? tombstoneStatement(entityType, entityId) : null;
    if (tombstone) {
      statements.push(tombstone, {
        sql: 'DELETE FROM outbox WHERE entity_type = ? AND entity_id = ?',
        params: [entityType, entityId],
      });
    }
  } else if (result.fields) {
    const pending = await pendingFieldsOf(adapter, entityType, entityId);
    const tombstoneField = getEntityDefinition(entityType)?.tombstoneField ?? null;
    const sets: { column: string; value: unknown }[] = [];
    for (const [field, json] of Object.entries(result.fields)) {
      const resolved = resolveSyncedField(entityType, field);
      if (!resolved || pending.has(resolved.field)) continue;
      sets.push({ column: resolved.field, value: parseJsonValue(json) });
    }
    if (sets.length > 0) {
      const table = getEntityDefinition(entityType)?.entityType ?? '';
      statements.push({
        sql: `UPDATE ${table} SET ${sets.map((s) => `${s.column} = ?`).join(', ')} WHERE id = ? AND EXISTS (SELECT 1 FROM ${table} WHERE id = ?)`,
        params: [
          ...sets.map((s) => (s.value === null ? null : typeof s.value === 'string' ? s.value : JSON.stringify(s.value))),
          entityId,
          entityId,
        ],
      });
      // A deletion the server holds keeps its stamp, so no older edit can undo it here.
      const forgotten = sets.filter((s) => !(s.column === tombstoneField && s.value !== null)).map((s) => s.column);
      if (forgotten.length > 0) {
        statements.push({
          sql: `DELETE FROM field_version WHERE entity_type = ? AND entity_id = ? AND field IN (${forgotten.map(() => '?').join(', ')})`,
          params: [entityType, entityId, ...forgotten],
        });
      }
    }
  }
  statements.push({ sql: 'DELETE FROM needs_attention WHERE op_id = ?', params: [opId] });
  await adapter.writeAtomic(statements);
}
