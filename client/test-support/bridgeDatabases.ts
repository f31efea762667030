// Test support: adapters over the real host commands (quorvane-bridge), one
// fresh database file each, closed after every test.
import { rmSync } from 'node:fs';
import { afterEach } from 'vitest';
import { HostRejection } from '../host';
import { BridgeHost } from './bridge';
import { SqliteCommandAdapter, type DatabaseAdapter, type SqlParam, type SqlStatement } from '../data/adapter';

export interface BridgeDatabase {
  readonly host: BridgeHost;
  readonly adapter: SqliteCommandAdapter;
  /** A new host and adapter on the same file, as after a restart. */
  reopen(): Promise<BridgeDatabase>;
}

/** Opens bridge databases for the calling test file and closes them after each test. */
export function bridgeDatabases(): (dataDir?: string) => BridgeDatabase {
  const open: BridgeHost[] = [];
  afterEach(async () => {
    const hosts = open.splice(0);
    const dirs = new Set(hosts.map((host) => host.dataDir));
    for (const host of hosts) await host.close({ keepData: true });
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });
  const start = (dataDir?: string): BridgeDatabase => {
    const host = new BridgeHost(dataDir);
    open.push(host);
    const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
    return {
      host,
      adapter,
      reopen: async () => {
        await host.close({ keepData: true });
        return start(host.dataDir);
      },
    };
  };
  return start;
}

/**
 * Wraps an adapter so that the first statement matching `when` fails, as the host fails it, with
 * the text `error` before it reaches the database; every other call passes through.
 */
export function failingOnce(
  inner: DatabaseAdapter,
  when: (sql: string, params: readonly SqlParam[]) => boolean,
  error = 'injected failure',
): DatabaseAdapter {
  let armed = true;
  const check = (sql: string, params: readonly SqlParam[]): void => {
    if (armed && when(sql, params)) {
      armed = false;
      throw new HostRejection(error);
    }
  };
  return {
    open: () => inner.open(),
    execute: async (sql, params = []) => {
      check(sql, params);
      await inner.execute(sql, params);
    },
    select: async (sql, params = []) => {
      check(sql, params);
      return inner.select(sql, params);
    },
    writeAtomic: async (statements: readonly SqlStatement[]) => {
      for (const statement of statements) check(statement.sql, statement.params);
      await inner.writeAtomic(statements);
    },
  };
}

export interface ColumnInfo {
  readonly name: string;
  readonly type: string;
  readonly notnull: number;
  readonly dflt_value: string | null;
  readonly pk: number;
}

export interface SchemaSnapshot {
  readonly objects: { type: string; name: string; tbl_name: string; sql: string | null }[];
  readonly columns: Record<string, ColumnInfo[]>;
}

/** Every object of the schema with its SQL text, and every table's columns. */
export async function readSchema(adapter: DatabaseAdapter): Promise<SchemaSnapshot> {
  const objects = (await adapter.select(
    'SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name',
  )) as unknown as SchemaSnapshot['objects'];
  const columns: Record<string, ColumnInfo[]> = {};
  for (const object of objects) {
    if (object.type !== 'table') continue;
    columns[object.name] = (await adapter.select(`PRAGMA table_info(${object.name})`)).map((row) => ({
      name: String(row.name),
      type: String(row.type),
      notnull: Number(row.notnull),
      dflt_value: row.dflt_value === null || row.dflt_value === undefined ? null : String(row.dflt_value),
      pk: Number(row.pk),
    }));
  }
  return { objects, columns };
}
