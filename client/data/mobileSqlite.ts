// The Android build's adapter: the same DatabaseAdapter over the mobile SQLite
// plugin. The plugin is reached only through the interfaces below.
import { HostRejection, type HostErrorCode } from '../host';
import type { DatabaseAdapter, SqlParam, SqlRow, SqlStatement } from './adapter';

export const DATABASE_NAME = 'quorvane';

export interface MobileSqliteSetEntry {
  readonly statement: string;
  readonly values: readonly SqlParam[];
}

/** One open database of the plugin. */
export interface MobileSqliteConnection {
  isDBOpen(): Promise<{ result?: boolean }>;
  open(): Promise<void>;
  run(statement: string, values: readonly SqlParam[], transaction: boolean): Promise<unknown>;
  query(statement: string, values: readonly SqlParam[]): Promise<{ values?: SqlRow[] }>;
  executeSet(set: readonly MobileSqliteSetEntry[], transaction: boolean): Promise<unknown>;
}

export interface MobileSqliteConnectionOptions {
  readonly encrypted: boolean;
  readonly mode: string;
  readonly version: number;
  readonly readonly: boolean;
}

/** The plugin's connection registry. */
export interface MobileSqlitePlugin {
  isConnection(database: string, readonly: boolean): Promise<{ result?: boolean }>;
  retrieveConnection(database: string, readonly: boolean): Promise<MobileSqliteConnection>;
  createConnection(database: string, options: MobileSqliteConnectionOptions): Promise<MobileSqliteConnection>;
}

// The plugin names no kind beside its text, only SQLite's words: its failures get the kinds the
// desktop host names, so that callers tell them apart in one way.
const kPluginWording: readonly (readonly [string, HostErrorCode])[] = [
  ['constraint failed', 'constraint'],
  ['sqlite_constraint', 'constraint'],
  ['datatype mismatch', 'mismatch'],
  ['sqlite_mismatch', 'mismatch'],
];

function withKind(error: unknown): HostRejection {
  if (error instanceof HostRejection) return error;
  const text = error instanceof Error ? error.message : String(error);
  const lower = text.toLowerCase();
  return new HostRejection(text, kPluginWording.find(([words]) => lower.includes(words))?.[1] ?? 'failed');
}

async function named<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (error) {
    throw withKind(error);
  }
}

export class SqliteMobileAdapter implements DatabaseAdapter {
  private readonly plugin: MobileSqlitePlugin;
  private db: MobileSqliteConnection | null = null;

  constructor(plugin: MobileSqlitePlugin) {
    this.plugin = plugin;
  }

  async open(): Promise<void> {
    if (this.db) return;
    const existing = (await this.plugin.isConnection(DATABASE_NAME, false)).result === true;
    const db = existing
      ? await this.plugin.retrieveConnection(DATABASE_NAME, false)
      : await this.plugin.createConnection(DATABASE_NAME, {
          encrypted: false,
          mode: 'no-encryption',
          version: 1,
          readonly: false,
        });
    if ((await db.isDBOpen()).result !== true) await db.open();
    this.db = db;
  }

  private requireDb(): MobileSqliteConnection {
    if (!this.db) throw new Error('SqliteMobileAdapter.open() must be called before any other method');
    return this.db;
  }

  async execute(sql: string, params: readonly SqlParam[] = []): Promise<void> {
    const db = this.requireDb();
    await named(() => db.run(sql, params, false));
  }

  async select(sql: string, params: readonly SqlParam[] = []): Promise<SqlRow[]> {
    const db = this.requireDb();
    const answer = await named(() => db.query(sql, params));
    return answer.values ?? [];
  }

  async writeAtomic(statements: readonly SqlStatement[]): Promise<void> {
    const db = this.requireDb();
    await named(() =>
      db.executeSet(
        statements.map((statement) => ({ statement: statement.sql, values: statement.params ?? [] })),
        true,
      ),
    );
  }
}
