// Test support: a migrated database behind the real host commands.
import { SqliteCommandAdapter, type DatabaseAdapter, type SqlParam } from '../data/adapter';
import { runMigrations } from '../data/migrations';
import { BridgeHost } from './bridge';

export interface TestDatabase {
  readonly host: BridgeHost;
  readonly adapter: DatabaseAdapter;
  /** A second adapter object on the same database, as a restarted page would have. */
  newAdapter(): DatabaseAdapter;
  close(options?: { keepData?: boolean }): Promise<void>;
}

/** Starts a host over a fresh (or the given) data folder and migrates it. */
export async function openTestDatabase(dataDir?: string): Promise<TestDatabase> {
  const host = new BridgeHost(dataDir);
  const newAdapter = (): DatabaseAdapter => new SqliteCommandAdapter((command, args) => host.call(command, args));
  const adapter = newAdapter();
  await runMigrations(adapter);
  return { host, adapter, newAdapter, close: (options) => host.close(options) };
}

/** Every value of one column, as text, in the query's order. */
export async function columnOf(adapter: DatabaseAdapter, sql: string, params: SqlParam[] = []): Promise<(string | null)[]> {
  const rows = await adapter.select(sql, params);
  return rows.map((row) => {
    const value = Object.values(row)[0];
    return value === null || value === undefined ? null : String(value);
  });
}
