// Another account's data on this computer: a sign-in that brings a subject other than the one
// this device last registered as must not sync into that data. What is there to tell the user,
// and the removal that lets the new account start from an empty device.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { ENTITY_REGISTRY } from '../changelog/entityRegistry';
import { NEEDS_ATTENTION_TYPE } from './dataChangedBus';
import type { SyncEngine } from './syncEngine';
import { FULL_RESYNC_PENDING_MARKER, readMarker, SIGNED_IN_NAME_MARKER, SIGNED_IN_SUBJECT_MARKER } from './postUpgradePass';

export interface OtherAccountData {
  /** The account this computer's data belongs to, or null when the device never recorded it. */
  readonly subject: string | null;
  /** That account's name as its sign-in showed it, when known. */
  readonly name: string | null;
  /** Changes made here that were never sent to that account. */
  readonly unsentChanges: number;
}

/**
 * How a sign-in's subject is held against the device. `signIn`: a fresh sign-in through the
 * browser, where a device that has synced without recording its account counts as another
 * account's. `storedUser`: a user the keyring kept, adopted only when no other account is on
 * record (it was this device's own when it was stored).
 */
export type AccountCheck = 'signIn' | 'storedUser';

/** True when the device holds data a server sent or took: registered, pulled or stamped by others. */
async function hasSynced(adapter: DatabaseAdapter): Promise<boolean> {
  const rows = await adapter.select(
    'SELECT EXISTS (SELECT 1 FROM device WHERE actor_id IS NOT NULL OR last_acked_seq > 0) ' +
      'OR EXISTS (SELECT 1 FROM field_version WHERE actor_id IS NOT (SELECT device_id FROM device LIMIT 1)) AS synced',
  );
  return Number(rows[0]?.synced ?? 0) !== 0;
}

/** The other account this device holds data of, or null when it holds none (or the same one's). */
export async function otherAccountOnDevice(
  adapter: DatabaseAdapter,
  subject: string,
  check: AccountCheck = 'signIn',
): Promise<OtherAccountData | null> {
  const recorded = await readMarker(adapter, SIGNED_IN_SUBJECT_MARKER);
  if (recorded === subject) return null;
  if (recorded === null && (check === 'storedUser' || !(await hasSynced(adapter)))) return null;
  const rows = await adapter.select('SELECT COUNT(*) AS n FROM outbox');
  const name = recorded === null ? null : await readMarker(adapter, SIGNED_IN_NAME_MARKER);
  return { subject: recorded, name, unsentChanges: Number(rows[0]?.n ?? 0) };
}

/** Every type a removal empties, as the data-changed bus names them: each screen and list reloads. */
export function removedTypes(): string[] {
  return [...[...ENTITY_REGISTRY.values()].map((d) => d.entityType), NEEDS_ATTENTION_TYPE];
}

/**
 * Removes every synced row, stamp, set-aside row, entry and queued change, with the cursor and
 * the recorded account, in one batch: the next registration and sync start this device afresh,
 * with a full resync first.
 */
export async function removeOtherAccountData(adapter: DatabaseAdapter): Promise<void> {
  // Registry names, never outside text; children before their parents.
  const tables = [...ENTITY_REGISTRY.values()].map((d) => d.entityType).reverse();
  const statements: SqlStatement[] = [
    ...['outbox', 'needs_attention', '_skipped_pull_rows', '_pulled_rows', 'field_version'].map((table) => ({
      sql: `DELETE FROM ${table}`,
      params: [],
    })),
    ...tables.map((table) => ({ sql: `DELETE FROM ${table}`, params: [] })),
    { sql: 'UPDATE device SET last_acked_seq = 0, actor_id = NULL', params: [] },
    { sql: 'DELETE FROM _sync_marker WHERE name IN (?, ?)', params: [SIGNED_IN_SUBJECT_MARKER, SIGNED_IN_NAME_MARKER] },
    {
      sql:
        'INSERT INTO _sync_marker (name, value, recorded_at) VALUES (?, ?, ?) ' +
        'ON CONFLICT(name) DO UPDATE SET value = excluded.value, recorded_at = excluded.recorded_at',
      params: [FULL_RESYNC_PENDING_MARKER, 'account-switch', new Date().toISOString()],
    },
  ];
  await adapter.writeAtomic(statements);
}

/**
 * Sync held for a switch of accounts: no cycle starts until the answer is called, and the running
 * cycle and every push or pull queued so far have ended when it resolves, so nothing of the first
 * account runs over the removal.
 */
export async function holdSyncForSwitch(
  // Only the hold: the scheduler itself runs the resync this module starts.
  scheduler: { hold(): Promise<() => void> } | null,
  engine: Pick<SyncEngine, 'cancelDebouncedPush' | 'whenIdle'> | null,
): Promise<() => void> {
  const release = (await scheduler?.hold()) ?? (() => undefined);
  engine?.cancelDebouncedPush();
  await engine?.whenIdle();
  return release;
}

/** Runs the full resync a removal asked for, once; the marker stays until one completes. */
export async function runPendingFullResync(adapter: DatabaseAdapter, resync: () => Promise<unknown>): Promise<void> {
  if ((await readMarker(adapter, FULL_RESYNC_PENDING_MARKER)) === null) return;
  await resync();
  await adapter.execute('DELETE FROM _sync_marker WHERE name = ?', [FULL_RESYNC_PENDING_MARKER]);
}
