import { describe, expect, it } from 'vitest';
import { hostErrorCode } from '../host';
import type { SqlParam, SqlRow } from './adapter';
import {
  DATABASE_NAME,
  SqliteMobileAdapter,
  type MobileSqliteConnection,
  type MobileSqliteConnectionOptions,
  type MobileSqlitePlugin,
  type MobileSqliteSetEntry,
} from './mobileSqlite';

/** A plugin that records what it is asked and answers from its setup. */
function fakePlugin(setup: { existing?: boolean; open?: boolean; rows?: SqlRow[] | undefined; failure?: string } = {}) {
  const log: unknown[][] = [];
  let isOpen = setup.open ?? false;
  const connection: MobileSqliteConnection = {
    isDBOpen: () => Promise.resolve({ result: isOpen }),
    open: () => {
      log.push(['open']);
      isOpen = true;
      return Promise.resolve();
    },
    run: (statement: string, values: readonly SqlParam[], transaction: boolean) => {
      log.push(['run', statement, values, transaction]);
      return Promise.resolve({ changes: { changes: 1 } });
    },
    query: (statement: string, values: readonly SqlParam[]) => {
      log.push(['query', statement, values]);
      return Promise.resolve('rows' in setup ? { values: setup.rows } : {});
    },
    executeSet: (set: readonly MobileSqliteSetEntry[], transaction: boolean) => {
      log.push(['executeSet', set, transaction]);
      return setup.failure === undefined ? Promise.resolve({}) : Promise.reject(new Error(setup.failure));
    },
  };
  const plugin: MobileSqlitePlugin = {
    isConnection: (database: string, readonly: boolean) => {
      log.push(['isConnection', database, readonly]);
      return Promise.resolve({ result: setup.existing ?? false });
    },
    retrieveConnection: (database: string, readonly: boolean) => {
      log.push(['retrieveConnection', database, readonly]);
      return Promise.resolve(connection);
    },
    createConnection: (database: string, options: MobileSqliteConnectionOptions) => {
      log.push(['createConnection', database, options]);
      return Promise.resolve(connection);
    },
  };
  return { plugin, log };
}

const kNotOpen = 'SqliteMobileAdapter.open() must be called before any other method';

describe('SqliteMobileAdapter', () => {
  it('creates an unencrypted connection when none exists and opens it', async () => {
    const { plugin, log } = fakePlugin();
    await new SqliteMobileAdapter(plugin).open();
    expect(log).toEqual([
      ['isConnection', DATABASE_NAME, false],
      ['createConnection', 'quorvane', { encrypted: false, mode: 'no-encryption', version: 1, readonly: false }],
      ['open'],
    ]);
  });

  it('reuses an existing connection and does not reopen an open database', async () => {
    const { plugin, log } = fakePlugin({ existing: true, open: true });
    const adapter = new SqliteMobileAdapter(plugin);
    await adapter.open();
    await adapter.open();
    expect(log).toEqual([
      ['isConnection', 'quorvane', false],
      ['retrieveConnection', 'quorvane', false],
    ]);
  });

  it.each<[string, (adapter: SqliteMobileAdapter) => Promise<unknown>]>([
    ['execute', (adapter) => adapter.execute('DELETE FROM task')],
    ['select', (adapter) => adapter.select('SELECT 1')],
    ['writeAtomic', (adapter) => adapter.writeAtomic([])],
  ])('refuses %s before open()', async (_name, run) => {
    const { plugin, log } = fakePlugin();
    await expect(run(new SqliteMobileAdapter(plugin))).rejects.toThrow(kNotOpen);
    expect(log).toEqual([]);
  });

  it('runs statements outside a transaction and batches inside one', async () => {
    const { plugin, log } = fakePlugin({ rows: [{ id: 'a' }] });
    const adapter = new SqliteMobileAdapter(plugin);
    await adapter.open();
    log.length = 0;
    await adapter.execute('UPDATE task SET title = ? WHERE id = ?', ['x', 'a']);
    await adapter.execute('DELETE FROM task');
    expect(await adapter.select('SELECT id FROM task')).toEqual([{ id: 'a' }]);
    await adapter.writeAtomic([
      { sql: 'INSERT INTO task (id) VALUES (?)', params: ['b'] },
      { sql: 'DELETE FROM outbox', params: [] },
    ]);
    expect(log).toEqual([
      ['run', 'UPDATE task SET title = ? WHERE id = ?', ['x', 'a'], false],
      ['run', 'DELETE FROM task', [], false],
      ['query', 'SELECT id FROM task', []],
      [
        'executeSet',
        [
          { statement: 'INSERT INTO task (id) VALUES (?)', values: ['b'] },
          { statement: 'DELETE FROM outbox', values: [] },
        ],
        true,
      ],
    ]);
  });

  it('resolves a query the plugin answers without rows with an empty list', async () => {
    const { plugin } = fakePlugin({ rows: undefined });
    const adapter = new SqliteMobileAdapter(plugin);
    await adapter.open();
    expect(await adapter.select('SELECT id FROM task')).toEqual([]);
  });

  // The plugin words its failures only; the adapter names their kind as the desktop host does.
  it.each([
    ['UNIQUE constraint failed: task.id', 'constraint'],
    ['Error: SQLITE_CONSTRAINT_NOTNULL', 'constraint'],
    ['datatype mismatch', 'mismatch'],
    ['database disk image is malformed', 'failed'],
  ])('names the kind of a refused batch "%s" and keeps its text', async (text, kind) => {
    const { plugin } = fakePlugin({ failure: text });
    const adapter = new SqliteMobileAdapter(plugin);
    await adapter.open();
    const refused: unknown = await adapter.writeAtomic([{ sql: 'DELETE FROM outbox', params: [] }]).catch((e: unknown) => e);
    expect(hostErrorCode(refused)).toBe(kind);
    expect(String(refused)).toBe(text);
  });
});
