// GET /sync/pull, its update-required probe form, and GET /sync/full-resync.
import { SERVER_ENTITIES } from './registry';
import { highWaterSeq, type Account, type LogEntry, type ServerState, type StoredEntity } from './state';

export type ReadAnswer =
  { status: number; content: unknown } | { status: number; error: { code: string; text?: string; field?: string } };

function limitOf(text: string | undefined, fallback: number): number {
  const value = Number(text);
  return Number.isInteger(value) && value > 0 ? value : fallback;
}

export function handlePull(state: ServerState, account: Account, query: Record<string, string>): ReadAnswer {
  const since = Number(query.since ?? '0');
  if (!Number.isFinite(since)) return { status: 400, error: { code: 'SYNC_VALIDATION', field: 'since' } };
  const limit = limitOf(query.limit, state.pullPageSize);
  const deviceId = query.deviceId;
  // The probe names no device: it only wants to know whether this client may still sync.
  let from = since;
  if (deviceId !== undefined && since < account.retentionFloor) {
    const mark = account.resyncedAt.get(deviceId);
    if (mark === undefined || mark < account.retentionFloor)
      return { status: 200, content: { rows: [], hasMore: false, resyncRequired: true } };
    from = Math.max(since, account.retentionFloor - 1);
  }
  const first = firstAfter(account.log, from);
  const page = account.log.slice(first, first + limit);
  return {
    status: 200,
    content: { rows: page.map((entry) => entry.row), hasMore: first + page.length < account.log.length },
  };
}

/** Where the entries after `order` start: the log only ever grows in order, so a page costs its own rows. */
function firstAfter(log: readonly LogEntry[], order: number): number {
  let low = 0;
  let high = log.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (log[middle]!.order > order) high = middle;
    else low = middle + 1;
  }
  return low;
}

function snapshotOf(entity: StoredEntity): Record<string, unknown> {
  const definition = SERVER_ENTITIES.get(entity.entityType);
  const tombstone = definition?.tombstone ? (entity.fields.get('deleted_at')?.value ?? null) : null;
  const fields: Record<string, string | null> = {};
  const fieldVersions: { field: string; hlc: string; actorId: string }[] = [];
  for (const [name, field] of entity.fields) {
    fields[name] = field.value;
    fieldVersions.push({ field: name, hlc: field.hlc, actorId: field.actorId });
  }
  return {
    entityType: entity.entityType,
    entityId: entity.entityId,
    workspaceId: entity.workspaceId,
    deleted: tombstone !== null,
    fields,
    fieldVersions,
  };
}

// The account's entities in key order, kept while no entity is added: entities are never removed,
// so the count tells. A page then costs its own entities, not a sort of the whole account, as a
// server that pages by an index would.
const kSnapshotOrder = new WeakMap<Account, { readonly count: number; readonly entries: [string, StoredEntity][] }>();

function entitiesInKeyOrder(account: Account): readonly [string, StoredEntity][] {
  const kept = kSnapshotOrder.get(account);
  if (kept?.count === account.entities.size) return kept.entries;
  const entries = [...account.entities.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  kSnapshotOrder.set(account, { count: entries.length, entries });
  return entries;
}

/** Pages over every entity of the account; the cursor is the index of the next one. */
export function handleFullResync(state: ServerState, account: Account, query: Record<string, string>): ReadAnswer {
  const ordered = entitiesInKeyOrder(account);
  const omitted = ([key, entity]: [string, StoredEntity]) =>
    state.snapshotOmits.has(key) || state.snapshotOmits.has(`${entity.entityType}|*`);
  const entities = state.snapshotOmits.size === 0 ? ordered : ordered.filter((entry) => !omitted(entry));
  const start = query.cursor === undefined ? 0 : Number(query.cursor.replace(/^c/, ''));
  if (!Number.isInteger(start) || start < 0) return { status: 400, error: { code: 'SYNC_VALIDATION', field: 'cursor' } };
  if (state.stuckSnapshotCursor > 0) {
    state.stuckSnapshotCursor -= 1;
    return { status: 200, content: { entities: [], hasMore: true, nextCursor: query.cursor ?? 'c0' } };
  }
  const limit = limitOf(query.limit, state.snapshotPageSize);
  const page = entities.slice(start, start + limit);
  const next = start + page.length;
  const hasMore = next < entities.length;
  const deviceId = query.deviceId;
  // A resync finished now covers everything up to the floor, however little was written since it was set.
  if (!hasMore && deviceId !== undefined) {
    account.resyncedAt.set(deviceId, Math.max(highWaterSeq(account), account.retentionFloor));
  }
  return {
    status: 200,
    content: { entities: page.map(([, entity]) => snapshotOf(entity)), hasMore, nextCursor: `c${next}` },
  };
}
