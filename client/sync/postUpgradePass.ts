// The post-upgrade pass, run once on a database that held data before this
// version kept its sync markers: push, full resync, then soft-delete the live
// local rows the server's snapshot does not hold, unless that looks wrong.
// It is the one destructive path of sync, so every guard declines rather than guesses.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { textOrNull } from '../data/cells';
import type { HlcGenerator } from '../data/clock';
import { readDeviceSyncStatus } from './apiEnvelope';
import type { DataChangedBus } from './dataChangedBus';
import { ENTITY_REGISTRY, type EntityDefinition } from '../changelog/entityRegistry';
import { readSnapshotEntity, runFullResync, type FetchFullResyncFn } from './fullResync';
import { reapplySetAsideRows } from './pull';
import type { PushFn } from './push';

export const POST_UPGRADE_PASS_MARKER = 'post_upgrade_pass';
export const DECLINED_AT_MARKER = 'post_upgrade_pass_declined_at';
export const SIGNED_IN_SUBJECT_MARKER = 'signed_in_subject';
/** The display name of the recorded account, written with it. */
export const SIGNED_IN_NAME_MARKER = 'signed_in_name';
/** Set when the device was emptied for another account: the next sync starts with a full resync. */
export const FULL_RESYNC_PENDING_MARKER = 'full_resync_pending';
export const SET_ASIDE_REAPPLY_KEY_MARKER = 'set_aside_reapply_key';
export const SET_ASIDE_REAPPLY_KEY = 'registry:10;protocol:6';
export const REMOVAL_DECLINE_QUIET_MS = 86_400_000;

/** Above this many leftovers of a type, and above half its live rows, removal is declined. */
const kLeftoverFloor = 5;
const kLeftoverShare = 0.5;

export const POST_UPGRADE_ENTITIES: readonly EntityDefinition[] = [...ENTITY_REGISTRY.values()].filter(
  (d) => d.entityType !== 'setting',
);

export interface EntityRef {
  readonly entityType: string;
  readonly entityId: string;
}

export type PostUpgradePassResult =
  | { status: 'already-done' }
  | { status: 'update-required' }
  | { status: 'removal-declined'; reason: string; leftoverCount: number; reapplied: number[] }
  | { status: 'completed'; leftovers: EntityRef[]; removed: EntityRef[]; reapplied: number[] };

export function entityKey(entityType: string, entityId: string): string {
  return `${entityType}|${entityId.toLowerCase()}`;
}

export async function readMarker(adapter: DatabaseAdapter, name: string): Promise<string | null> {
  return textOrNull((await adapter.select('SELECT value FROM _sync_marker WHERE name = ?', [name]))[0]?.value);
}

export async function writeMarker(adapter: DatabaseAdapter, name: string, value: string): Promise<void> {
  await adapter.execute(
    'INSERT INTO _sync_marker (name, value, recorded_at) VALUES (?, ?, ?) ' +
      'ON CONFLICT(name) DO UPDATE SET value = excluded.value, recorded_at = excluded.recorded_at',
    [name, value, new Date().toISOString()],
  );
}

export async function isPostUpgradePassPending(adapter: DatabaseAdapter): Promise<boolean> {
  return (await readMarker(adapter, POST_UPGRADE_PASS_MARKER)) === null;
}

export async function wasRemovalDeclinedRecently(adapter: DatabaseAdapter, now: number): Promise<boolean> {
  const text = await readMarker(adapter, DECLINED_AT_MARKER);
  const at = text === null ? Number.NaN : Date.parse(text);
  if (Number.isNaN(at)) return false;
  const since = now - at;
  return since >= 0 && since < REMOVAL_DECLINE_QUIET_MS;
}

/** Rows that must never be removed: queued, flagged, or inside a seed made here that no remap replaced. */
export async function protectedKeys(adapter: DatabaseAdapter): Promise<Set<string>> {
  const keys = new Set<string>();
  for (const row of await adapter.select('SELECT entity_type, entity_id FROM outbox')) {
    keys.add(entityKey(String(row.entity_type), String(row.entity_id)));
  }
  for (const row of await adapter.select('SELECT entity_type, entity_id, task_id FROM needs_attention')) {
    if (row.entity_type !== null && row.entity_id !== null)
      keys.add(entityKey(String(row.entity_type), String(row.entity_id)));
    if (row.task_id !== null) keys.add(entityKey('task', String(row.task_id)));
  }
  const seeds = (
    await adapter.select('SELECT id FROM workspace WHERE seed_key IS NOT NULL AND provisional_owner_device_id IS NOT NULL')
  ).map((row) => String(row.id));
  for (const id of seeds) keys.add(entityKey('workspace', id));
  if (seeds.length > 0) {
    const marks = seeds.map(() => '?').join(', ');
    for (const definition of POST_UPGRADE_ENTITIES) {
      if (definition.scope !== 'workspace') continue;
      const rows = await adapter.select(`SELECT id FROM ${definition.entityType} WHERE workspace_id IN (${marks})`, seeds);
      for (const row of rows) keys.add(entityKey(definition.entityType, String(row.id)));
    }
  }
  return keys;
}

export async function findLeftovers(
  adapter: DatabaseAdapter,
  snapshotKeys: ReadonlySet<string>,
  protectedSet: ReadonlySet<string>,
): Promise<EntityRef[]> {
  const leftovers: EntityRef[] = [];
  for (const definition of POST_UPGRADE_ENTITIES) {
    const table = definition.entityType;
    const live = definition.tombstoneField === null ? '' : ` WHERE ${definition.tombstoneField} IS NULL`;
    for (const row of await adapter.select(`SELECT id FROM ${table}${live}`)) {
      const key = entityKey(table, String(row.id));
      if (!snapshotKeys.has(key) && !protectedSet.has(key)) leftovers.push({ entityType: table, entityId: String(row.id) });
    }
  }
  return leftovers;
}

function tombstoneOf(entityType: string): string | null {
  return ENTITY_REGISTRY.get(entityType)?.tombstoneField ?? null;
}

export async function countLiveRows(adapter: DatabaseAdapter, entityType?: string): Promise<number> {
  let total = 0;
  for (const definition of POST_UPGRADE_ENTITIES) {
    if (definition.tombstoneField === null || (entityType !== undefined && definition.entityType !== entityType)) continue;
    const rows = await adapter.select(
      `SELECT COUNT(*) AS n FROM ${definition.entityType} WHERE ${definition.tombstoneField} IS NULL`,
    );
    total += Number(rows[0]?.n ?? 0);
  }
  return total;
}

/** Why removing these leftovers looks wrong, or null when it looks plausible. */
export async function leftoverRemovalCheck(
  adapter: DatabaseAdapter,
  snapshotKeys: ReadonlySet<string>,
  leftovers: readonly EntityRef[],
): Promise<string | null> {
  const removable = leftovers.filter((l) => tombstoneOf(l.entityType) !== null);
  if (removable.length === 0) return null;
  const snapshotTypes = new Set([...snapshotKeys].map((key) => key.slice(0, key.indexOf('|'))));
  const order = [...new Set(removable.map((l) => l.entityType))];
  const absent = order.filter((type) => !snapshotTypes.has(type));
  if (absent.length > 0) {
    return (
      `snapshot holds no ${absent.join(', ')} row while removable row(s) of that type exist locally ` +
      `(${removable.length} removable row(s) total)`
    );
  }
  for (const type of order) {
    const n = removable.filter((l) => l.entityType === type).length;
    const live = await countLiveRows(adapter, type);
    if (n > kLeftoverFloor && live > 0 && n > live * kLeftoverShare) {
      return `implausible leftover count for ${type} (${n} of ${live} live row(s))`;
    }
  }
  return null;
}

export function accountMismatchReason(recorded: string | null, current: string | null): string | null {
  if (recorded !== null && current !== null && recorded !== current) {
    return 'signed-in account does not match the account this device last synced as (R3-IN-02)';
  }
  return null;
}

/** Local soft deletes only: no stamp, no outbox entry; a row queued or flagged meanwhile is skipped. */
export async function tombstoneLeftovers(
  adapter: DatabaseAdapter,
  leftovers: readonly EntityRef[],
  bus?: DataChangedBus,
): Promise<EntityRef[]> {
  const now = new Date().toISOString();
  const statements: SqlStatement[] = [];
  const removed: EntityRef[] = [];
  for (const leftover of leftovers) {
    const column = tombstoneOf(leftover.entityType);
    if (column === null) continue;
    const { entityType, entityId } = leftover;
    statements.push({
      sql:
        `UPDATE ${entityType} SET ${column} = ? WHERE id = ? AND ${column} IS NULL ` +
        'AND NOT EXISTS (SELECT 1 FROM outbox WHERE entity_type = ? AND entity_id = ?) ' +
        "AND NOT EXISTS (SELECT 1 FROM needs_attention WHERE (entity_type = ? AND entity_id = ?) OR (? = 'task' AND task_id = ?))",
      params: [now, entityId, entityType, entityId, entityType, entityId, entityType, entityId],
    });
    removed.push(leftover);
  }
  if (statements.length === 0) return [];
  await adapter.writeAtomic(statements);
  bus?.emit(
    'full-resync',
    removed.map((r) => r.entityType),
  );
  return removed;
}

export interface PostUpgradePassOptions {
  readonly adapter: DatabaseAdapter;
  readonly pushFn: PushFn;
  readonly fetchFullResyncFn: FetchFullResyncFn;
  readonly hlcGenerator?: HlcGenerator;
  readonly dataChanged?: DataChangedBus;
  readonly now?: () => number;
  readonly getSignedInSubject: () => string | null;
}

export const PASS_ENDED_EARLY = 'post-upgrade pass: the full resync ended before its last snapshot page';
export const PASS_ACCOUNT_CHANGED = 'post-upgrade pass: the signed-in account changed during the resync';

export async function runPostUpgradePass(options: PostUpgradePassOptions): Promise<PostUpgradePassResult> {
  const { adapter, dataChanged } = options;
  const now = options.now ?? Date.now;
  if (!(await isPostUpgradePassPending(adapter))) return { status: 'already-done' };
  if ((await readDeviceSyncStatus(adapter)).updateRequired) return { status: 'update-required' };
  const subject = options.getSignedInSubject();
  const recorded = subject === null ? null : await readMarker(adapter, SIGNED_IN_SUBJECT_MARKER);
  const snapshotKeys = new Set<string>();
  const protectedSet = new Set<string>();
  let firstPage = true;
  let lastPageSeen = false;

  await runFullResync({
    adapter,
    pushFn: options.pushFn,
    hlcGenerator: options.hlcGenerator,
    dataChanged,
    fetchFullResyncFn: async (query) => {
      if (firstPage) {
        firstPage = false;
        for (const key of await protectedKeys(adapter)) protectedSet.add(key);
      }
      const page = await options.fetchFullResyncFn(query);
      for (const raw of page.entities) {
        const entity = readSnapshotEntity(raw);
        if (entity) snapshotKeys.add(entityKey(entity.entityType, entity.entityId));
      }
      if (!page.hasMore) lastPageSeen = true;
      return page;
    },
  });
  if (!lastPageSeen) throw new Error(PASS_ENDED_EARLY);
  if (options.getSignedInSubject() !== subject) throw new Error(PASS_ACCOUNT_CHANGED);
  if ((await readDeviceSyncStatus(adapter)).updateRequired) return { status: 'update-required' };
  for (const key of await protectedKeys(adapter)) protectedSet.add(key);

  const leftovers = await findLeftovers(adapter, snapshotKeys, protectedSet);
  const reason = accountMismatchReason(recorded, subject) ?? (await leftoverRemovalCheck(adapter, snapshotKeys, leftovers));
  if (subject !== null && recorded === null) await writeMarker(adapter, SIGNED_IN_SUBJECT_MARKER, subject);
  if (reason !== null) {
    await writeMarker(adapter, DECLINED_AT_MARKER, new Date(now()).toISOString());
    const { reapplied } = await reapplySetAsideRows(adapter, dataChanged);
    console.warn(`post-upgrade pass: declined to remove ${leftovers.length} leftover row(s) -- ${reason}`);
    return { status: 'removal-declined', reason, leftoverCount: leftovers.length, reapplied };
  }
  const removed = await tombstoneLeftovers(adapter, leftovers, dataChanged);
  const { reapplied } = await reapplySetAsideRows(adapter, dataChanged);
  await writeMarker(adapter, POST_UPGRADE_PASS_MARKER, 'completed');
  return { status: 'completed', leftovers, removed, reapplied };
}

/** Tries set-aside rows again once after an update that changed the registry or the protocol. */
export async function reapplySetAsideOnce(adapter: DatabaseAdapter, bus?: DataChangedBus) {
  if ((await readMarker(adapter, SET_ASIDE_REAPPLY_KEY_MARKER)) === SET_ASIDE_REAPPLY_KEY) return null;
  const result = await reapplySetAsideRows(adapter, bus);
  await writeMarker(adapter, SET_ASIDE_REAPPLY_KEY_MARKER, SET_ASIDE_REAPPLY_KEY);
  return result;
}
