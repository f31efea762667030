// The one way a local edit changes a synchronised record: the row statement,
// a version stamp per written field and the queued operation, in one batch.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { compareHlc, type HlcGenerator, type HlcStamp } from '../data/clock';
import { isNormalizedText } from '../data/text';
import { fieldAndAliases, getEntityDefinition } from './entityRegistry';

export type OpType = 'create' | 'update' | 'delete';

export type FieldValues = Readonly<Record<string, string | null>>;

/** What the caller wants to happen to one entity. */
export interface LocalOp {
  readonly entityType: string;
  readonly entityId: string;
  /** The row's workspace; for owner-scoped entities the entity's own id. */
  readonly workspaceId: string | null;
  readonly opType: OpType;
  /** The synchronised fields the row statement sets, under their registry names. */
  readonly fields: FieldValues;
  /** The stamps of the fields as the caller saw them when the edit began. */
  readonly baseVersions?: Readonly<Record<string, HlcStamp | null>>;
  /** Only on workspace creations: the seed key, or null for a user's own workspace. */
  readonly seedKey?: string | null;
}

export interface LocalWriteRequest {
  /** The caller's repeatable statement that changes the row. */
  readonly entityStatement: SqlStatement;
  /** Reused by a caller that may save again, so a repeated save adds nothing. */
  readonly opId: string;
  readonly hlcGenerator: HlcGenerator;
  readonly actorId: string;
  readonly op: LocalOp;
  /** The moment of the edit, for the outbox row; the wall clock when left out. */
  readonly now?: Date;
}

/** The `payload` column of an outbox row, keys in this order. */
export interface OutboxPayload {
  readonly opType: OpType;
  readonly workspaceId: string | null;
  readonly fields: FieldValues;
  readonly hlc: HlcStamp;
  readonly baseVersion: Readonly<Record<string, HlcStamp | null>> | null;
  readonly seedKey?: string | null;
}

/** An outbox row as the push reads it back. */
export interface OutboxOp {
  readonly opId: string;
  readonly entityType: string;
  readonly entityId: string;
  readonly payload: unknown;
  readonly createdAt: string;
}

function payloadOf(op: LocalOp, hlc: HlcStamp): OutboxPayload {
  let baseVersion: Record<string, HlcStamp | null> | null = null;
  if (op.opType !== 'create') {
    baseVersion = {};
    for (const field of Object.keys(op.fields)) {
      baseVersion[field] =
        op.baseVersions && Object.hasOwn(op.baseVersions, field) ? (op.baseVersions[field] ?? null) : null;
    }
  }
  const payload: OutboxPayload = { opType: op.opType, workspaceId: op.workspaceId, fields: op.fields, hlc, baseVersion };
  return Object.hasOwn(op, 'seedKey') && op.seedKey !== undefined ? { ...payload, seedKey: op.seedKey } : payload;
}

/**
 * A condition that holds while no stamp as late as `hlc` is stored for the field (under any of its
 * names). Stamps order as their lower-case text: fixed-width time and counter, then the actor.
 */
export function noLaterStamp(entityType: string, entityId: string, field: string, hlc: HlcStamp): SqlStatement {
  const names = fieldAndAliases(entityType, field);
  return {
    sql:
      'NOT EXISTS (SELECT 1 FROM field_version WHERE entity_type = ? AND entity_id = ? ' +
      `AND field IN (${names.map(() => '?').join(', ')}) AND lower(hlc) >= lower(?))`,
    params: [entityType, entityId, ...names, hlc],
  };
}

/** The batch of one local change, without running it: a function of the request alone. */
export function buildLocalWrite(request: LocalWriteRequest & { readonly now: Date }): {
  statements: SqlStatement[];
  hlc: HlcStamp;
} {
  const { op, opId, actorId } = request;
  for (const [field, value] of Object.entries(op.fields)) {
    if (typeof value === 'string' && !isNormalizedText(value)) {
      throw new Error(`local write refused: ${op.entityType}.${field} is not normalized Persian text (D-194)`);
    }
  }
  const hlc = request.hlcGenerator.tick();
  const createdAt = request.now.toISOString();

  const statements: SqlStatement[] = [request.entityStatement];
  // The stamps go in only while the operation is new (a repeated save keeps the first ones). No
  // later stamp can be stored for the field: see the ordering beside `writeLocalChanges`.
  for (const field of Object.keys(op.fields)) {
    statements.push({
      sql:
        'INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) SELECT ?, ?, ?, ?, ? ' +
        'WHERE NOT EXISTS (SELECT 1 FROM outbox WHERE id = ?) ' +
        'ON CONFLICT(entity_type, entity_id, field) DO UPDATE SET hlc = excluded.hlc, actor_id = excluded.actor_id',
      params: [op.entityType, op.entityId, field, hlc, actorId, opId],
    });
  }
  // A JSON text, so the host stores the keys in this order.
  statements.push({
    sql: 'INSERT INTO outbox (id, entity_type, entity_id, payload, created_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(id) DO NOTHING',
    params: [opId, op.entityType, op.entityId, JSON.stringify(payloadOf(op, hlc)), createdAt],
  });
  return { statements, hlc };
}

/** A local write into a workspace this device does not hold: nothing would ever show it. */
export class MissingWorkspaceError extends Error {
  override readonly name = 'MissingWorkspaceError';

  constructor(readonly workspaceId: string) {
    super(`workspace ${workspaceId} does not exist`);
  }
}

/** The workspace a row of the op lives in, for the types kept per workspace; null for the rest. */
function workspaceOf(op: LocalOp): string | null {
  if (getEntityDefinition(op.entityType)?.scope !== 'workspace') return null;
  return typeof op.workspaceId === 'string' && op.workspaceId !== '' ? op.workspaceId : null;
}

/**
 * Fails the batch when the workspace is missing, inside it, so no row can land in a workspace
 * removed just before: a statement that yields a row where none may come back, and a value
 * SQLite refuses to read, each make the batch fail.
 */
function workspaceGuard(workspaceId: string): SqlStatement {
  return {
    sql: "SELECT json('missing workspace') WHERE NOT EXISTS (SELECT 1 FROM workspace WHERE id = ?)",
    params: [workspaceId],
  };
}

/** Writes one local change atomically; returns the stamp it was given. */
export async function writeLocalChange(
  adapter: DatabaseAdapter,
  request: LocalWriteRequest,
  onSent?: () => void,
): Promise<HlcStamp> {
  const [hlc] = await writeLocalChanges(adapter, [request], onSent);
  return hlc as HlcStamp;
}

/**
 * Writes several local changes in one batch, all or none; returns their stamps in order.
 * `onSent` runs as soon as the batch is on its way to the host, before its answer.
 */
export async function writeLocalChanges(
  adapter: DatabaseAdapter,
  requests: readonly LocalWriteRequest[],
  onSent?: () => void,
): Promise<HlcStamp[]> {
  const prepared: LocalWriteRequest[] = [];
  for (const request of requests) {
    if (request.op.opType === 'update' && request.op.baseVersions === undefined) {
      const { entityType, entityId, fields } = request.op;
      const baseVersions = await readBaseVersions(adapter, entityType, entityId, Object.keys(fields));
      prepared.push({ ...request, op: { ...request.op, baseVersions } });
    } else prepared.push(request);
  }
  // Why no stored stamp can be later than the ones drawn here, so the batch needs no stamp guard:
  // - every batch that stores stamps from elsewhere (a pull page, a snapshot page) hands its latest
  //   stamp to the clock's `receive` before it is sent, and a set-aside row tried again holds
  //   stamps received when it was first pulled; a remap only moves stamps this device holds;
  // - the stamps here are drawn with nothing awaited between the tick and the send, so a batch
  //   sent before this one has already been received, and the tick is later than its stamps;
  // - the host stores batches in the order they are sent, so one sent after this lands after it
  //   and competes with these stamps through its own guards.
  // A writer of stamps that skips `receive` would break this; the value write would then go
  // over a later value too, which no guard on the stamp alone could mend.
  const statements: SqlStatement[] = [];
  const stamps: HlcStamp[] = [];
  const workspaces = [...new Set(prepared.map((request) => workspaceOf(request.op)).filter((id) => id !== null))];
  statements.push(...workspaces.map(workspaceGuard));
  for (const request of prepared) {
    const built = buildLocalWrite({ ...request, now: request.now ?? new Date() });
    statements.push(...built.statements);
    stamps.push(built.hlc);
  }
  const written = adapter.writeAtomic(statements);
  onSent?.();
  try {
    await written;
  } catch (error) {
    // The guard's own failure says nothing a user or a log can act on: name the workspace.
    for (const id of workspaces) {
      if ((await adapter.select('SELECT 1 AS found FROM workspace WHERE id = ?', [id])).length === 0) {
        throw new MissingWorkspaceError(id);
      }
    }
    throw error;
  }
  return stamps;
}

/** The stamps this device holds for the fields, null where it holds none. */
export async function readBaseVersions(
  adapter: DatabaseAdapter,
  entityType: string,
  entityId: string,
  fields: readonly string[],
): Promise<Record<string, HlcStamp | null>> {
  const out: Record<string, HlcStamp | null> = {};
  for (const field of fields) out[field] = await readFieldHlc(adapter, entityType, entityId, field);
  return out;
}

// Ids per read, well under SQLite's bound on the parameters of one statement.
const kIdsPerRead = 400;

/**
 * The stamps this device holds for the fields of several entities of one type, in one read per
 * 400 entities instead of one per field; the same answer `readBaseVersions` gives for each.
 */
export async function readBaseVersionsOfEach(
  adapter: DatabaseAdapter,
  entityType: string,
  wanted: readonly { readonly entityId: string; readonly fields: readonly string[] }[],
): Promise<Map<string, Record<string, HlcStamp | null>>> {
  const ids = [...new Set(wanted.map((entry) => entry.entityId))];
  const names = [...new Set(wanted.flatMap((entry) => entry.fields.flatMap((field) => fieldAndAliases(entityType, field))))];
  const stored = new Map<string, HlcStamp>();
  const keyOf = (entityId: string, field: string) => `${entityId}\u0000${field}`;
  for (let start = 0; start < ids.length && names.length > 0; start += kIdsPerRead) {
    const chunk = ids.slice(start, start + kIdsPerRead);
    const rows = await adapter.select(
      'SELECT entity_id, field, hlc FROM field_version WHERE entity_type = ? ' +
        `AND entity_id IN (${chunk.map(() => '?').join(', ')}) AND field IN (${names.map(() => '?').join(', ')})`,
      [entityType, ...chunk, ...names],
    );
    for (const row of rows) {
      if (row.hlc === null || row.hlc === undefined) continue;
      stored.set(keyOf(String(row.entity_id), String(row.field)), String(row.hlc));
    }
  }
  const out = new Map<string, Record<string, HlcStamp | null>>();
  for (const { entityId, fields } of wanted) {
    const versions: Record<string, HlcStamp | null> = out.get(entityId) ?? {};
    for (const field of fields) {
      let latest: HlcStamp | null = null;
      for (const name of fieldAndAliases(entityType, field)) {
        const stamp = stored.get(keyOf(entityId, name));
        if (stamp !== undefined && (latest === null || compareHlc(stamp, latest) > 0)) latest = stamp;
      }
      versions[field] = latest;
    }
    out.set(entityId, versions);
  }
  return out;
}

/** The latest stamp of a field, looked up under its current and its old names. */
export async function readFieldHlc(
  adapter: DatabaseAdapter,
  entityType: string,
  entityId: string,
  field: string,
): Promise<HlcStamp | null> {
  const names = fieldAndAliases(entityType, field);
  const rows = await adapter.select(
    `SELECT hlc FROM field_version WHERE entity_type = ? AND entity_id = ? AND field IN (${names.map(() => '?').join(', ')})`,
    [entityType, entityId, ...names],
  );
  let latest: HlcStamp | null = null;
  for (const row of rows) {
    const hlc = row.hlc;
    if (hlc === null || hlc === undefined) continue;
    const stamp = String(hlc);
    if (latest === null || compareHlc(stamp, latest) > 0) latest = stamp;
  }
  return latest;
}
