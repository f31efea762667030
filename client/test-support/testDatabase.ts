// Test support: a migrated database behind the real host commands.
import { cpSync, existsSync, mkdtempSync, renameSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inject } from 'vitest';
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

// Migrating costs seconds on a busy machine: each worker migrates one template in the run's
// folder (test-support/templateFolder.ts) and a fresh database starts as a copy of it.
let workerTemplate: Promise<string> | null = null;

function runFolder(): string | undefined {
  try {
    return inject('databaseTemplates');
  } catch {
    // Outside a vitest worker (a benchmark): every database is migrated as it opens.
    return undefined;
  }
}

async function migratedTemplate(folder: string): Promise<string> {
  const path = join(folder, `worker-${process.env.VITEST_POOL_ID ?? process.pid}`);
  if (existsSync(path)) return path;
  const host = new BridgeHost(mkdtempSync(join(folder, 'making-')));
  await runMigrations(new SqliteCommandAdapter((command, args) => host.call(command, args)));
  await host.close({ keepData: true });
  renameSync(host.dataDir, path);
  return path;
}

async function freshCopy(): Promise<string | undefined> {
  const folder = runFolder();
  if (folder === undefined) return undefined;
  workerTemplate ??= migratedTemplate(folder).catch((error: unknown) => {
    workerTemplate = null;
    throw error;
  });
  const dataDir = mkdtempSync(join(tmpdir(), 'quorvane-test-'));
  cpSync(await workerTemplate, dataDir, { recursive: true });
  return dataDir;
}

/** Starts a host over a fresh (or the given) data folder and migrates it. */
export async function openTestDatabase(dataDir?: string): Promise<TestDatabase> {
  const host = new BridgeHost(dataDir ?? (await freshCopy()));
  const newAdapter = (): DatabaseAdapter => new SqliteCommandAdapter((command, args) => host.call(command, args));
  const adapter = newAdapter();
  await runMigrations(adapter);
  return { host, adapter, newAdapter, close: (options) => host.close(options) };
}

/** Runs `body` with the file unable to grow past the pages it has now, as on a full disk; the room comes back after. */
export async function whileDiskFull(db: TestDatabase, body: () => Promise<void>): Promise<void> {
  const pages = Number((await db.adapter.select('PRAGMA page_count'))[0]?.page_count);
  await db.host.call('bridge:max_page_count', { pages });
  try {
    await body();
  } finally {
    await db.host.call('bridge:max_page_count', { pages: 1_000_000_000 });
  }
}

/** Every value of one column, as text, in the query's order. */
export async function columnOf(adapter: DatabaseAdapter, sql: string, params: SqlParam[] = []): Promise<(string | null)[]> {
  const rows = await adapter.select(sql, params);
  return rows.map((row) => {
    const value = Object.values(row)[0];
    return value === null || value === undefined ? null : String(value);
  });
}
