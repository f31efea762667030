// POST /sync/push: each operation is checked, merged field by field (the later
// stamp wins, as on the clients) and logged for other devices' pulls.
import { concurrentParagraphEdit, storeConflictCopy } from './conflicts';
import { MAX_TITLE_LENGTH, SERVER_ENTITIES, serverFieldName } from './registry';
import {
  appendChange,
  entityKey,
  type Account,
  type PushResultBody,
  type ServerState,
  type StoredEntity,
  type WireOpBody,
} from './state';

const kStamp = /^(\d{13}):(\d{6}):(.+)$/;
const kMaxOps = 100;
const kLowestPrefix = '0000000000000:000000:';

/** The clients' order of stamps: time and counter as text, then the actor ignoring case. */
export function compareStamps(a: string, b: string): number {
  const left = kStamp.exec(a);
  const right = kStamp.exec(b);
  if (!left || !right) throw new Error(`malformed stamp ${a} / ${b}`);
  const prefixA = a.slice(0, 20);
  const prefixB = b.slice(0, 20);
  if (prefixA !== prefixB) return prefixA < prefixB ? -1 : 1;
  const actorA = (left[3] ?? '').toLowerCase();
  const actorB = (right[3] ?? '').toLowerCase();
  return actorA === actorB ? 0 : actorA < actorB ? -1 : 1;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

// Arabic letter forms and non-Latin digits that a normalising client never sends.
const kUnnormalised = /[\u064A\u0643\u0660-\u0669\u06F0-\u06F9]/;

type Check = { reason: string } | null;

function quarantine(reason: string): Check {
  return { reason };
}

/** The op's shape as the wire form promises it; null when it cannot be read at all. */
function readOp(raw: unknown): WireOpBody | null {
  if (!isObject(raw) || !isText(raw.opId)) return null;
  const fields = isObject(raw.fields) ? raw.fields : null;
  if (
    !isText(raw.entityType) ||
    !isText(raw.entityId) ||
    !isText(raw.workspaceId) ||
    !isText(raw.actorId) ||
    !isText(raw.opType) ||
    !isText(raw.hlc) ||
    fields === null ||
    Object.values(fields).some((v) => v !== null && typeof v !== 'string')
  ) {
    return { opId: raw.opId, malformed: true } as unknown as WireOpBody;
  }
  return raw as unknown as WireOpBody;
}

function taskFieldChecks(op: WireOpBody, existing: StoredEntity | undefined): Check {
  const rules: string[] = [];
  const title = op.fields.title;
  if ('title' in op.fields || op.opType === 'create') {
    if (title === undefined || title === null || title.trim() === '') rules.push('title: not_empty');
    else if (title.length > MAX_TITLE_LENGTH) rules.push('title: too_long');
  }
  const priority = op.fields.priority;
  if (priority !== undefined && priority !== null && !/^\d$/.test(priority)) rules.push('priority: not_allowed');
  if (rules.length > 0) return quarantine(`SYNC_FIELD_INVALID: ${rules.join('; ')}`);
  const merged = (name: string): string | null => op.fields[name] ?? existing?.fields.get(name)?.value ?? null;
  const start = merged('start_instant');
  const end = merged('end_instant');
  if (start !== null && end !== null && end < start)
    return quarantine('SYNC_DATE_RANGE_INVALID: end_instant: end_before_start');
  if (op.fields.status === 'follow_up' && merged('resurface_date') === null) {
    return quarantine('SYNC_FOLLOW_UP_NEEDS_RESURFACE_DATE');
  }
  return null;
}

/** The server's checks, in order; null when the op may be stored. */
function check(account: Account, deviceOf: Map<string, string>, op: WireOpBody): Check {
  if ((op as unknown as { malformed?: boolean }).malformed) return quarantine('SYNC_OP_MALFORMED');
  const definition = SERVER_ENTITIES.get(op.entityType);
  if (!definition) return quarantine('SYNC_ENTITY_UNHANDLED');
  if (!['create', 'update', 'delete'].includes(op.opType)) return quarantine('SYNC_OP_TYPE_UNSUPPORTED');
  const deviceId = deviceOf.get(op.actorId);
  if (deviceId === undefined) return quarantine('SYNC_ACTOR_NOT_OWNED');
  if (kStamp.exec(op.hlc)?.[3] !== deviceId) return quarantine('SYNC_HLC_ACTOR_MISMATCH');
  const unknown = Object.keys(op.fields).filter((f) => !definition.fields.includes(serverFieldName(op.entityType, f)));
  if (unknown.length > 0) return quarantine(`SYNC_FIELD_UNKNOWN: ${unknown.join(', ')}`);
  const unstorable = Object.entries(op.fields).find(([, v]) => v !== null && kUnnormalised.test(v));
  if (unstorable) return quarantine(`SYNC_FIELD_UNSTORABLE: ${unstorable[0]}: not_normalized`);

  const existing = account.entities.get(entityKey(op.entityType, op.entityId));
  if (definition.scope === 'owner') {
    if (op.workspaceId !== op.entityId) return quarantine('SYNC_WORKSPACE_ID_MISMATCH');
  } else {
    if (!account.entities.has(entityKey('workspace', op.workspaceId))) return quarantine('SYNC_WORKSPACE_NOT_OWNED');
    if (existing && existing.workspaceId !== op.workspaceId) return quarantine('SYNC_ENTITY_WORKSPACE_MISMATCH');
  }
  if (op.opType !== 'create' && !existing) return quarantine('SYNC_ENTITY_MISSING');
  if (op.entityType === 'task') return taskFieldChecks(op, existing);
  if (op.entityType === 'checklist_item' || op.entityType === 'comment') {
    const taskId = op.fields.task_id ?? existing?.fields.get('task_id')?.value ?? null;
    if (taskId === null || !account.entities.has(entityKey('task', taskId)))
      return quarantine('SYNC_PARENT_MISSING: task_id');
  }
  return null;
}

// The server's own clock for re-stamped ops: strictly increasing, so two ops
// re-stamped in one millisecond still keep their order.
function serverStamp(state: ServerState, actor: string): string {
  const now = state.now();
  const last = state.lastServerStamp;
  const next = now > last.ms ? { ms: now, counter: 0 } : { ms: last.ms, counter: last.counter + 1 };
  state.lastServerStamp = next;
  return `${String(next.ms).padStart(13, '0')}:${String(next.counter).padStart(6, '0')}:${actor}`;
}

/** Stores the op's winning fields and logs them; returns the stamp it was stored under. */
export function storeOp(state: ServerState, account: Account, op: WireOpBody, effectiveHlc: string): void {
  const key = entityKey(op.entityType, op.entityId);
  let entity = account.entities.get(key);
  const isNew = entity === undefined;
  if (!entity) {
    entity = { entityType: op.entityType, entityId: op.entityId, workspaceId: op.workspaceId, fields: new Map() };
    account.entities.set(key, entity);
  }
  const workspaceId = SERVER_ENTITIES.get(op.entityType)?.scope === 'workspace' ? op.workspaceId : op.entityId;
  if (op.entityType === 'workspace' && isText(op.seedKey) && !account.seeds.has(op.seedKey)) {
    account.seeds.set(op.seedKey, op.entityId);
  }
  const winners: Record<string, string | null> = {};
  for (const [sent, value] of Object.entries(op.fields)) {
    const field = serverFieldName(op.entityType, sent);
    const stored = entity.fields.get(field);
    if (stored && compareStamps(effectiveHlc, stored.hlc) <= 0) continue;
    entity.fields.set(field, { value, hlc: effectiveHlc, actorId: op.actorId });
    winners[field] = value;
  }
  const base = { entityType: op.entityType, entityId: op.entityId, hlc: effectiveHlc, actorId: op.actorId, workspaceId };
  if (isNew) {
    appendChange(state, account, { ...base, field: null, value: JSON.stringify(winners) });
    return;
  }
  for (const [field, value] of Object.entries(winners)) {
    appendChange(state, account, { ...base, field, value: JSON.stringify(value) });
    if (field === 'deleted_at' && value !== null && state.wholeRowDeletes) {
      appendChange(state, account, { ...base, field: null, value: null });
    }
  }
}

/** The stamp the server keeps for an op: its own, or the server's time when the op's clock is far off. */
function effectiveStampOf(state: ServerState, op: WireOpBody): string {
  // A seed's creation carries the lowest stamp on purpose, so that any edit of the user beats a default.
  if (op.opType === 'create' && isText(op.seedKey) && op.hlc.startsWith(kLowestPrefix)) return op.hlc;
  const match = kStamp.exec(op.hlc);
  const ms = Number(match?.[1] ?? 0);
  const now = state.now();
  return Math.abs(ms - now) > state.skewLimitMs ? serverStamp(state, match?.[3] ?? '') : op.hlc;
}

/** The device of each actor the account has handed out, former ones included. */
function devicesByActor(account: Account): Map<string, string> {
  const deviceOf = new Map<string, string>(account.formerActors);
  for (const [device, actor] of account.devices) deviceOf.set(actor, device);
  return deviceOf;
}

/** Checks an op and, when it passes, stores it. Used by push and by retry. */
export function applyOp(
  state: ServerState,
  account: Account,
  op: WireOpBody,
  deviceOf: Map<string, string> = devicesByActor(account),
): PushResultBody {
  const verdict = check(account, deviceOf, op);
  if (verdict) {
    account.quarantined.set(op.opId, { op, reason: verdict.reason });
    return { opId: op.opId, status: 'quarantined', reason: verdict.reason };
  }
  const effective = effectiveStampOf(state, op);
  // Read before the op is stored: the losing text may be the one the op replaces.
  const copy = concurrentParagraphEdit(account, op, effective, deviceOf, compareStamps);
  storeOp(state, account, op, effective);
  if (copy) storeConflictCopy(state, account, copy);
  account.quarantined.delete(op.opId);
  state.appliedOps.push(op.opId);
  return effective === op.hlc
    ? { opId: op.opId, status: 'applied' }
    : { opId: op.opId, status: 'applied', effectiveHlc: effective };
}

function resultFor(
  state: ServerState,
  account: Account,
  raw: unknown,
  deviceOf: Map<string, string>,
): PushResultBody | null {
  const op = readOp(raw);
  if (op === null) return null;
  // The op as sent is its own fingerprint: a resend is the same text.
  const sent = JSON.stringify(raw);
  const earlier = account.applied.get(op.opId);
  if (earlier) {
    if (earlier.sent === sent) return earlier.result;
    return { opId: op.opId, status: 'quarantined', reason: 'SYNC_OP_ID_CONFLICT' };
  }
  const forced = state.forcedResults.get(op.opId);
  if (forced === 'omit') return null;
  if (forced) {
    // A forced quarantine is held like a real one, for retry and discard.
    if (forced.status === 'quarantined') account.quarantined.set(op.opId, { op, reason: forced.reason ?? null });
    return { opId: op.opId, ...forced };
  }

  let result: PushResultBody;
  const canonical =
    op.entityType === 'workspace' && op.opType === 'create' && isText(op.seedKey)
      ? account.seeds.get(op.seedKey)
      : undefined;
  if (canonical !== undefined && canonical !== op.entityId) {
    result = { opId: op.opId, status: 'remapped', canonicalId: canonical };
  } else {
    result = applyOp(state, account, op, deviceOf);
  }
  if (result.status !== 'quarantined') account.applied.set(op.opId, { sent, result });
  return result;
}

export type PushAnswer =
  { status: number; content: unknown } | { status: number; error: { code: string; text?: string; field?: string } };

export function handlePush(state: ServerState, account: Account, body: unknown): PushAnswer {
  if (!isObject(body) || !Array.isArray(body.ops)) {
    return { status: 400, error: { code: 'SYNC_VALIDATION', text: 'ops must be a list.', field: 'ops' } };
  }
  if (!isText(body.deviceId) || !account.devices.has(body.deviceId)) {
    return { status: 409, error: { code: 'DEVICE_UNKNOWN', text: 'This device is not registered.' } };
  }
  if (body.ops.length > kMaxOps) return { status: 413, error: { code: 'SYNC_BATCH_TOO_LARGE' } };
  const results: PushResultBody[] = [];
  // No op of a request hands out or retires an actor.
  const deviceOf = devicesByActor(account);
  for (const raw of body.ops) {
    const result = resultFor(state, account, raw, deviceOf);
    if (result) results.push(result);
  }
  results.push(...state.strayResults);
  state.strayResults = [];
  return { status: 200, content: { results, highWaterSeq: account.nextSeq - 1 } };
}
