// The push: sends the outbox in batches of 100 and records what the server did
// with each operation. Queued workspace creations go first, so that a seed the
// server already knows moves to its id before the rows inside it are sent.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import type { HlcGenerator } from '../data/clock';
import { isNormalizedText, normalizeText } from '../data/text';
import type { DataChangedBus } from './dataChangedBus';
import {
  canonicalFieldName,
  fieldAndAliases,
  resolveSyncedField,
  WORKSPACE_SCOPED_TYPES,
} from '../changelog/entityRegistry';
import type { OutboxOp } from '../changelog/localWrite';
import type { PushResult, WireOp } from './wire';
import { remapProvisionalWorkspace } from '../workspaces/workspaceStore';

export const PUSH_BATCH_SIZE = 100;

export type HeldBackReason = 'HELD_BACK_NO_WORKSPACE' | 'HELD_BACK_MALFORMED';

/** An operation this client will not send; it stays queued. */
export interface HeldBackOp {
  readonly opId: string;
  readonly reason: HeldBackReason;
  readonly field: string | null;
}

/** What the push function made of one batch. */
export interface PushOutcome {
  readonly results: readonly PushResult[];
  readonly highWaterSeq?: unknown;
  readonly traceId?: string | null;
  readonly heldBack?: readonly HeldBackOp[];
  /** The ids that went out in the request; results for any other id are ignored. */
  readonly sentOpIds?: ReadonlySet<string>;
  /** The actor the request went out as: the next batch is pinned to it with this one's bookkeeping. */
  readonly actorId?: string;
}

/**
 * Sends one batch. `actorId`, when given, is the actor an earlier batch of the same push went out
 * as, and the batch's ops are already pinned to it: the function need not read it again.
 */
export type PushFn = (ops: readonly OutboxOp[], actorId?: string) => Promise<PushOutcome>;

/**
 * The statements that move other rows along with a workspace going to the
 * server's id; they are written in the move's own batch, so a failure leaves
 * neither half behind.
 */
export type RemapFollowers = (provisionalId: string, canonicalId: string) => Promise<SqlStatement[]>;

export interface PushOptions {
  readonly hlcGenerator?: HlcGenerator;
  readonly dataChanged?: DataChangedBus;
  readonly remapFollowers?: RemapFollowers;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function parsePayload(text: unknown): unknown {
  if (typeof text !== 'string') return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** The queued operations in the order they were written. */
export async function readOutbox(adapter: DatabaseAdapter): Promise<OutboxOp[]> {
  const rows = await adapter.select('SELECT id, entity_type, entity_id, payload, created_at FROM outbox ORDER BY rowid ASC');
  return rows.map((row) => ({
    opId: String(row.id),
    entityType: String(row.entity_type),
    entityId: String(row.entity_id),
    payload: parsePayload(row.payload),
    createdAt: String(row.created_at ?? ''),
  }));
}

/** How many operations are queued, without reading them. */
export async function countOutbox(adapter: DatabaseAdapter): Promise<number> {
  const rows = await adapter.select('SELECT COUNT(*) AS count FROM outbox');
  return Number(rows[0]?.count ?? 0);
}

export function isWorkspaceCreate(op: OutboxOp): boolean {
  return op.entityType === 'workspace' && isObject(op.payload) && op.payload.opType === 'create';
}

function hasStamp(op: OutboxOp): boolean {
  return isObject(op.payload) && typeof op.payload.hlc === 'string' && op.payload.hlc !== '';
}

const kSetPayload = 'UPDATE outbox SET payload = ? WHERE id = ?';

/** Gives a stamp to operations queued before stamps existed; one batch, no field stamps. */
export async function backfillOutboxHlc(
  adapter: DatabaseAdapter,
  ops: readonly OutboxOp[],
  hlcGenerator: HlcGenerator | undefined,
): Promise<OutboxOp[]> {
  if (!hlcGenerator) return [...ops];
  const statements: SqlStatement[] = [];
  const out = ops.map((op) => {
    if (hasStamp(op)) return op;
    const payload = { ...(isObject(op.payload) ? op.payload : {}), hlc: hlcGenerator.tick() };
    statements.push({ sql: kSetPayload, params: [JSON.stringify(payload), op.opId] });
    return { ...op, payload };
  });
  if (statements.length > 0) await adapter.writeAtomic(statements);
  return out;
}

/** Repairs text queued before normalisation: the payload, and the row while it still holds the old text. */
export async function normalizeOutboxText(adapter: DatabaseAdapter, ops: readonly OutboxOp[]): Promise<OutboxOp[]> {
  const statements: SqlStatement[] = [];
  const out = ops.map((op) => {
    if (!isObject(op.payload) || !isObject(op.payload.fields)) return op;
    // Copied only when a text needs repair: almost every op goes out as it was queued.
    let fields: Record<string, unknown> | null = null;
    for (const [field, value] of Object.entries(op.payload.fields)) {
      if (typeof value !== 'string' || isNormalizedText(value)) continue;
      const normalized = normalizeText(value);
      fields ??= { ...op.payload.fields };
      fields[field] = normalized;
      const column = resolveSyncedField(op.entityType, field);
      if (column) {
        statements.push({
          sql: `UPDATE ${column.table} SET ${column.field} = ? WHERE id = ? AND ${column.field} = ?`,
          params: [normalized, op.entityId, value],
        });
      }
    }
    if (fields === null) return op;
    const payload = { ...op.payload, fields };
    statements.push({ sql: kSetPayload, params: [JSON.stringify(payload), op.opId] });
    return { ...op, payload };
  });
  if (statements.length > 0) await adapter.writeAtomic(statements);
  return out;
}

export function chunkOps<T>(ops: readonly T[], size: number = PUSH_BATCH_SIZE): T[][] {
  const batches: T[][] = [];
  for (let i = 0; i < ops.length; i += size) batches.push(ops.slice(i, i + size));
  return batches;
}

/**
 * What records on each op the actor it is first sent as, so that a re-send after the device
 * registered again is the same op and the server recognises it: one statement, which sets the
 * member in the stored text (the texts need not cross to the host again); the ops as they will
 * be stored.
 */
export function sentActorPins(ops: readonly OutboxOp[], actorId: string): { ops: OutboxOp[]; statements: SqlStatement[] } {
  const pinned: string[] = [];
  const out = ops.map((op) => {
    if (!isObject(op.payload) || typeof op.payload.sentActorId === 'string') return op;
    pinned.push(op.opId);
    return { ...op, payload: { ...op.payload, sentActorId: actorId } };
  });
  if (pinned.length === 0) return { ops: out, statements: [] };
  return {
    ops: out,
    statements: [
      {
        sql:
          "UPDATE outbox SET payload = json_set(payload, '$.sentActorId', ?) " +
          `WHERE id IN (${pinned.map(() => '?').join(', ')})`,
        params: [actorId, ...pinned],
      },
    ],
  };
}

/** Pins the sent actor on the ops that have none yet, in one batch; the ops come back as stored. */
export async function pinSentActor(
  adapter: DatabaseAdapter,
  ops: readonly OutboxOp[],
  actorId: string,
): Promise<OutboxOp[]> {
  const { ops: out, statements } = sentActorPins(ops, actorId);
  if (statements.length > 0) await adapter.writeAtomic(statements);
  return out;
}

/** The wire form of each sendable op, and the ops held back; rules apply in order. */
export function toWireOps(
  ops: readonly OutboxOp[],
  actorId: string,
): { wireOps: WireOp[]; sendableOpIds: Set<string>; heldBack: HeldBackOp[] } {
  const wireOps: WireOp[] = [];
  const heldBack: HeldBackOp[] = [];
  for (const op of ops) {
    const payload = op.payload;
    if (!isObject(payload)) {
      heldBack.push({ opId: op.opId, reason: 'HELD_BACK_MALFORMED', field: null });
      continue;
    }
    if (typeof payload.workspaceId !== 'string' || payload.workspaceId === '') {
      heldBack.push({ opId: op.opId, reason: 'HELD_BACK_NO_WORKSPACE', field: null });
      continue;
    }
    if (typeof payload.hlc !== 'string' || payload.hlc === '') continue;
    if (typeof payload.opType !== 'string') {
      heldBack.push({ opId: op.opId, reason: 'HELD_BACK_MALFORMED', field: null });
      continue;
    }
    const fields = isObject(payload.fields) ? payload.fields : {};
    const badField = Object.keys(fields).find((name) => fields[name] !== null && typeof fields[name] !== 'string');
    if (badField !== undefined) {
      heldBack.push({ opId: op.opId, reason: 'HELD_BACK_MALFORMED', field: badField });
      continue;
    }
    const base = payload.baseVersion;
    const baseVersion =
      isObject(base) && Object.values(base).every((v) => v === null || typeof v === 'string')
        ? (base as Record<string, string | null>)
        : null;
    wireOps.push({
      opId: op.opId,
      entityType: op.entityType,
      entityId: op.entityId,
      workspaceId: payload.workspaceId,
      actorId: typeof payload.sentActorId === 'string' && payload.sentActorId !== '' ? payload.sentActorId : actorId,
      opType: payload.opType,
      hlc: payload.hlc,
      fields: fields as Record<string, string | null>,
      seedKey: typeof payload.seedKey === 'string' ? payload.seedKey : null,
      baseVersion,
    });
  }
  return { wireOps, sendableOpIds: new Set(wireOps.map((op) => op.opId)), heldBack };
}

/** Statements that move this op's untouched field stamps to the server's; null when there is nothing to move. */
export function effectiveHlcRewrites(op: OutboxOp, effectiveHlc: string | undefined): SqlStatement[] | null {
  const own = isObject(op.payload) && typeof op.payload.hlc === 'string' ? op.payload.hlc : null;
  if (effectiveHlc === undefined || effectiveHlc === own) return null;
  if (own === null) return [];
  const fields = isObject(op.payload) && isObject(op.payload.fields) ? Object.keys(op.payload.fields) : [];
  return fields.map((field) => {
    const names = fieldAndAliases(op.entityType, canonicalFieldName(op.entityType, field));
    return {
      sql:
        'UPDATE field_version SET hlc = ? WHERE entity_type = ? AND entity_id = ? ' +
        `AND field IN (${names.map(() => '?').join(', ')}) AND hlc = ?`,
      params: [effectiveHlc, op.entityType, op.entityId, ...names, own],
    };
  });
}

function opTypeOf(op: OutboxOp): string | null {
  return isObject(op.payload) && typeof op.payload.opType === 'string' ? op.payload.opType : null;
}

function attentionRow(op: OutboxOp, kind: 'outgoing' | 'held-back', reason: string | null, now: string) {
  return [op.opId, op.entityType === 'task' ? op.entityId : null, reason, now, kind, op.entityType, op.entityId];
}

/** One batch of bookkeeping for the results of one request. */
export async function recordPushResults(
  adapter: DatabaseAdapter,
  batch: readonly OutboxOp[],
  results: readonly PushResult[],
  traceId: string | null | undefined,
  heldBack: readonly HeldBackOp[] = [],
  alongside: readonly SqlStatement[] = [],
): Promise<void> {
  const now = new Date().toISOString();
  const byId = new Map(batch.map((op) => [op.opId, op]));
  const statements: SqlStatement[] = [];
  // The batch's settled ops leave the queue (and settled held-back entries go) in one statement each.
  const settled: string[] = [];
  const unheld: string[] = [];
  let appliedSeen = false;
  let stampReplaced = false;
  for (const result of results) {
    const op = byId.get(result.opId);
    // A result for an op this batch did not send must not drop an unsent change.
    if (!op) continue;
    if (result.status !== 'applied' && result.status !== 'quarantined' && result.status !== 'discarded') continue;
    settled.push(op.opId);
    if (result.status !== 'quarantined') unheld.push(op.opId);
    if (result.status === 'applied') {
      appliedSeen = true;
      const rewrites = effectiveHlcRewrites(op, result.effectiveHlc);
      if (rewrites) {
        stampReplaced = true;
        statements.push(...rewrites);
      }
    }
    if (result.status === 'quarantined') {
      statements.push({
        sql:
          'INSERT INTO needs_attention (op_id, task_id, reason, quarantined_at, kind, entity_type, entity_id, field, trace_id, op_type) ' +
          'VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?) ON CONFLICT(op_id) DO UPDATE SET reason = excluded.reason, ' +
          "quarantined_at = excluded.quarantined_at, trace_id = excluded.trace_id, kind = 'outgoing', field = NULL",
        params: [...attentionRow(op, 'outgoing', result.reason ?? null, now), traceId ?? null, opTypeOf(op)],
      });
    }
  }
  const marks = (ids: readonly string[]) => ids.map(() => '?').join(', ');
  if (settled.length > 0) statements.push({ sql: `DELETE FROM outbox WHERE id IN (${marks(settled)})`, params: settled });
  if (unheld.length > 0) {
    statements.push({
      sql: `DELETE FROM needs_attention WHERE kind = 'held-back' AND op_id IN (${marks(unheld)})`,
      params: unheld,
    });
  }
  for (const held of heldBack) {
    const op = byId.get(held.opId);
    if (!op) continue;
    statements.push({
      sql:
        'INSERT INTO needs_attention (op_id, task_id, reason, quarantined_at, kind, entity_type, entity_id, field, op_type) ' +
        'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(op_id) DO NOTHING',
      params: [...attentionRow(op, 'held-back', held.reason, now), held.field, opTypeOf(op)],
    });
  }
  if (stampReplaced) statements.push({ sql: 'UPDATE device SET clock_skew_flag_at = ?', params: [now] });
  else if (appliedSeen) {
    statements.push({ sql: 'UPDATE device SET clock_skew_flag_at = NULL WHERE clock_skew_flag_at IS NOT NULL', params: [] });
  }
  statements.push(...alongside);
  if (statements.length > 0) await adapter.writeAtomic(statements);
}

async function prepare(adapter: DatabaseAdapter, ops: readonly OutboxOp[], options: PushOptions): Promise<OutboxOp[]> {
  return normalizeOutboxText(adapter, await backfillOutboxHlc(adapter, ops, options.hlcGenerator));
}

// Only what was sent can be answered: a result for a held-back op, or for an
// id a faulty server made up, changes nothing.
function answeredResults(batch: readonly OutboxOp[], outcome: PushOutcome): PushResult[] {
  const sent = outcome.sentOpIds ?? new Set(batch.map((op) => op.opId));
  return outcome.results.filter((result) => sent.has(result.opId));
}

/** Pass 1: the queued workspace creations, with the moves to the server's ids. */
export async function pushWorkspaceCreates(
  adapter: DatabaseAdapter,
  pushFn: PushFn,
  options: PushOptions = {},
  outbox?: readonly OutboxOp[],
): Promise<void> {
  const creates = (outbox ?? (await readOutbox(adapter))).filter(isWorkspaceCreate);
  if (creates.length === 0) return;
  for (const batch of chunkOps(await prepare(adapter, creates, options))) {
    const outcome = await pushFn(batch);
    const byId = new Map(batch.map((op) => [op.opId, op]));
    const kept: PushResult[] = [];
    for (const result of answeredResults(batch, outcome)) {
      const op = byId.get(result.opId);
      if (!op) continue;
      if (result.status === 'remapped' && typeof result.canonicalId === 'string' && result.canonicalId !== '') {
        const followers = (await options.remapFollowers?.(op.entityId, result.canonicalId)) ?? [];
        await remapProvisionalWorkspace(
          adapter,
          { provisionalId: op.entityId, canonicalId: result.canonicalId, resolvedOpId: op.opId },
          followers,
        );
        options.dataChanged?.emit('remap', WORKSPACE_SCOPED_TYPES);
      } else {
        kept.push(result);
      }
    }
    if (kept.length > 0 || (outcome.heldBack?.length ?? 0) > 0) {
      await recordPushResults(adapter, batch, kept, outcome.traceId, outcome.heldBack);
    }
  }
}

/** The whole push: workspace creations, then everything else read again under the moved ids. */
export async function pushOutbox(adapter: DatabaseAdapter, pushFn: PushFn, options: PushOptions = {}): Promise<void> {
  const queued = await readOutbox(adapter);
  await pushWorkspaceCreates(adapter, pushFn, options, queued);
  // Read again only when pass 1 sent something: a move to the server's id rewrites queued ops.
  const outbox = queued.some(isWorkspaceCreate) ? await readOutbox(adapter) : queued;
  const rest = outbox.filter((op) => !isWorkspaceCreate(op));
  if (rest.length === 0) return;
  const batches = chunkOps(await prepare(adapter, rest, options));
  // The actor the first batch went out as: later batches are pinned to it with the results
  // before them, so the push function need not read it again.
  let actorId: string | undefined;
  // The batch before this one's bookkeeping, while the database stores it and this one is sent.
  let recording: Promise<void> | null = null;
  try {
    for (let i = 0; i < batches.length; i++) {
      const batch = batches[i]!;
      const outcome = await pushFn(batch, actorId);
      actorId = outcome.actorId ?? actorId;
      // The next batch's pins are stored before it is sent, and only once this one was answered;
      // its bookkeeping need not wait for them, nor the next request for the bookkeeping.
      const next = batches[i + 1];
      const pins = next && actorId !== undefined ? sentActorPins(next, actorId) : null;
      if (pins) batches[i + 1] = pins.ops;
      // The batch before was recorded while this one was out; a failure there ends the push here.
      if (recording) await recording;
      // The host runs batches in the order they are sent: the pins, then this batch's bookkeeping.
      const pinned = pins && pins.statements.length > 0 ? adapter.writeAtomic(pins.statements) : null;
      recording = recordPushResults(adapter, batch, answeredResults(batch, outcome), outcome.traceId, outcome.heldBack);
      // Awaited below or when the push ends; seen at once so that a failure is never unhandled.
      recording.catch(() => undefined);
      pinned?.catch(() => undefined);
      if (pinned) await pinned;
    }
  } catch (error) {
    // Earlier batches are recorded (or their write has failed) before the error reaches the caller.
    await recording?.catch(() => undefined);
    throw error;
  }
  await recording;
}
