// The one road from the page to the database: every repository takes a
// DatabaseAdapter first. On the desktop it forwards to the host commands.
import { invoke as hostInvoke } from '../host';

/**
 * A placeholder value as the page hands it over. It crosses as JSON, so
 * undefined, NaN and infinities reach the host as null; arrays and objects
 * are stored as their JSON text.
 */
export type SqlParam = string | number | boolean | null | undefined | object;

/** One statement with its `?` placeholder values in order. */
export interface SqlStatement {
  readonly sql: string;
  readonly params: readonly SqlParam[];
}

/** A column value as the host returns it: never a boolean, array or object. */
export type SqlCell = string | number | null;

/** One result row keyed by column name (the alias when the query gives one). */
export type SqlRow = Readonly<Record<string, SqlCell>>;

export interface DatabaseAdapter {
  /** Prepares the adapter; must complete before any other operation. */
  open(): Promise<void>;
  /** Runs one statement that returns no rows. */
  execute(sql: string, params?: readonly SqlParam[]): Promise<void>;
  /** Runs one query; rows come in the query's own order. */
  select(sql: string, params?: readonly SqlParam[]): Promise<SqlRow[]>;
  /** Runs the statements in one transaction: all or nothing. */
  writeAtomic(statements: readonly SqlStatement[]): Promise<void>;
  /** The database file's full path where there is one to name (the desktop's file). */
  filePath?(): Promise<string>;
}

export type InvokeCommand = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/**
 * Desktop adapter over `sqlite_execute`, `sqlite_select` and `write_atomic`.
 * A failure rejects with a `HostRejection`: the host's text unchanged as its message, its kind beside it.
 */
export class SqliteCommandAdapter implements DatabaseAdapter {
  private readonly invoke: InvokeCommand;

  constructor(invoke: InvokeCommand = hostInvoke) {
    this.invoke = invoke;
  }

  // The host opened the database at setup.
  async open(): Promise<void> {}

  async execute(sql: string, params: readonly SqlParam[] = []): Promise<void> {
    await this.invoke('sqlite_execute', { sql, params });
  }

  async select(sql: string, params: readonly SqlParam[] = []): Promise<SqlRow[]> {
    return (await this.invoke('sqlite_select', { sql, params })) as SqlRow[];
  }

  async writeAtomic(statements: readonly SqlStatement[]): Promise<void> {
    await this.invoke('write_atomic', { statements });
  }

  async filePath(): Promise<string> {
    return String(await this.invoke('database_path', {}));
  }
}

/** The text of a rejection: an error's message, or else the value as text. */
export function errorText(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}
