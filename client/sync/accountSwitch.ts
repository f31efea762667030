// Another account's data on this computer: a sign-in that brings a subject other than the one
// this device last registered as must not sync into that data. What is there to tell the user,
// and the removal that lets the new account start from an empty device.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { ENTITY_REGISTRY } from '../changelog/entityRegistry';
import { FULL_RESYNC_PENDING_MARKER, readMarker, SIGNED_IN_SUBJECT_MARKER } from './postUpgradePass';

export interface OtherAccountData {
  readonly subject: string;
  /** Changes made here that were never sent to that account. */
  readonly unsentChanges: number;
}

/** The other account this device holds data of, or null when it holds none (or the same one's). */
export async function otherAccountOnDevice(adapter: DatabaseAdapter, subject: string): Promise<OtherAccountData | null> {
  const recorded = await readMarker(adapter, SIGNED_IN_SUBJECT_MARKER);
  if (recorded === null || recorded === subject) return null;
  const rows = await adapter.select('SELECT COUNT(*) AS n FROM outbox');
  return { subject: recorded, unsentChanges: Number(rows[0]?.n ?? 0) };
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
    { sql: 'DELETE FROM _sync_marker WHERE name = ?', params: [SIGNED_IN_SUBJECT_MARKER] },
    {
      sql:
        'INSERT INTO _sync_marker (name, value, recorded_at) VALUES (?, ?, ?) ' +
        'ON CONFLICT(name) DO UPDATE SET value = excluded.value, recorded_at = excluded.recorded_at',
      params: [FULL_RESYNC_PENDING_MARKER, 'account-switch', new Date().toISOString()],
    },
  ];
  await adapter.writeAtomic(statements);
}

/** Runs the full resync a removal asked for, once; the marker stays until one completes. */
export async function runPendingFullResync(adapter: DatabaseAdapter, resync: () => Promise<unknown>): Promise<void> {
  if ((await readMarker(adapter, FULL_RESYNC_PENDING_MARKER)) === null) return;
  await resync();
  await adapter.execute('DELETE FROM _sync_marker WHERE name = ?', [FULL_RESYNC_PENDING_MARKER]);
}
