import { afterAll, describe, expect, it } from 'vitest';
import { HostRejection, setHostTransport } from '../host';
import { startBridgeHost } from '../test-support/bridge';
import { SqliteCommandAdapter, errorText, type InvokeCommand } from './adapter';

// The adapter built as the page builds it, over the page's host module, with
// the real host commands behind it.
const host = startBridgeHost();
afterAll(async () => {
  setHostTransport(null);
  await host.close();
});

const calls: [string, Record<string, unknown>][] = [];
const recording: InvokeCommand = (command, args) => {
  calls.push([command, JSON.parse(JSON.stringify(args)) as Record<string, unknown>]);
  return host.call(command, args);
};

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error('expected a rejection');
    },
    (reason: unknown) => reason,
  );
}

describe('SqliteCommandAdapter over the host commands', () => {
  const adapter = new SqliteCommandAdapter();

  it('creates, writes and reads through the three commands', async () => {
    await adapter.open();
    await adapter.execute('CREATE TABLE item (id TEXT PRIMARY KEY, n INTEGER, flag TEXT)');
    await adapter.writeAtomic([
      { sql: 'INSERT INTO item (id, n, flag) VALUES (?, ?, ?)', params: ['a', 1, '1'] },
      { sql: 'INSERT INTO item (id, n, flag) VALUES (?, ?, ?)', params: ['b', 2, '0'] },
    ]);
    expect(await adapter.select('SELECT id, n, flag FROM item WHERE n >= ? ORDER BY id', [1])).toEqual([
      { flag: '1', id: 'a', n: 1 },
      { flag: '0', id: 'b', n: 2 },
    ]);
  });

  it('resolves a query without rows with an empty list', async () => {
    expect(await adapter.select("SELECT id FROM item WHERE id = 'missing'")).toEqual([]);
  });

  it('sends an empty parameter list when none is given', async () => {
    calls.length = 0;
    const direct = new SqliteCommandAdapter(recording);
    await direct.execute("UPDATE item SET flag = '1' WHERE id = 'none'");
    await direct.select('SELECT COUNT(*) AS n FROM item');
    await direct.writeAtomic([]);
    expect(calls).toEqual([
      ['sqlite_execute', { sql: "UPDATE item SET flag = '1' WHERE id = 'none'", params: [] }],
      ['sqlite_select', { sql: 'SELECT COUNT(*) AS n FROM item', params: [] }],
      ['write_atomic', { statements: [] }],
    ]);
  });

  it('binds values the page cannot write as JSON as NULL, and booleans as 1 and 0', async () => {
    const [row] = await adapter.select('SELECT typeof(?) AS u, typeof(?) AS nan, typeof(?) AS inf, ? AS yes, ? AS no', [
      undefined,
      Number.NaN,
      Number.POSITIVE_INFINITY,
      true,
      false,
    ]);
    expect(row).toEqual({ inf: 'null', nan: 'null', no: 0, u: 'null', yes: 1 });
  });

  it("rolls a failing batch back and rejects with the failing statement's text unchanged and its kind", async () => {
    const reason = await rejection(
      adapter.writeAtomic([
        { sql: "UPDATE item SET flag = 'x' WHERE id = 'a'", params: [] },
        { sql: 'INSERT INTO item (id, n) VALUES (?, ?)', params: ['c', 3] },
        { sql: 'INSERT INTO item (id, n) VALUES (?, ?)', params: ['a', 9] },
        { sql: 'INSERT INTO item (id, n) VALUES (?, ?)', params: ['d', 4] },
      ]),
    );
    expect(reason).toBeInstanceOf(HostRejection);
    expect(reason).toMatchObject({ message: 'UNIQUE constraint failed: item.id', code: 'constraint' });
    expect(String(reason)).toBe('UNIQUE constraint failed: item.id');
    expect(await adapter.select('SELECT id, flag FROM item ORDER BY id')).toEqual([
      { flag: '1', id: 'a' },
      { flag: '0', id: 'b' },
    ]);
    // The adapter stays usable and no transaction is left open.
    await adapter.writeAtomic([]);
  });

  it.each<[string, () => Promise<unknown>, string, string]>([
    ['a row-returning execute', () => adapter.execute('SELECT 1'), 'Execute returned results - did you mean to call query?', 'argument'],
    [
      'two statements in one text',
      () => adapter.execute("INSERT INTO item (id) VALUES ('z'); SELECT 1"),
      'Multiple statements provided',
      'argument',
    ],
    [
      'a missing parameter',
      () => adapter.select('SELECT ? + ?', [1]),
      'Wrong number of parameters passed to query. Got 1, needed 2',
      'argument',
    ],
    [
      'a type the column refuses',
      async () => {
        await adapter.execute('CREATE TABLE IF NOT EXISTS strict_item (n INTEGER) STRICT');
        return adapter.execute('INSERT INTO strict_item VALUES (?)', ['x']);
      },
      'cannot store TEXT value in INTEGER column strict_item.n',
      'constraint',
    ],
    [
      'a statement that opens a transaction',
      () => adapter.execute('BEGIN'),
      'Transaction statements are not allowed: each command runs in a transaction of its own',
      'refused',
    ],
    ['an unknown table', () => adapter.select('SELECT * FROM nowhere'), 'no such table: nowhere', 'failed'],
    ['an unknown command', () => host.call('no_such_command', {}), 'Command no_such_command not found', 'not_found'],
  ])('passes the host text of %s through unchanged, with its kind', async (_name, run, text, code) => {
    const reason = await rejection(run());
    expect(String(reason)).toBe(text);
    expect(reason).toMatchObject({ message: text, code });
  });
});

describe('errorText', () => {
  it.each<[unknown, string]>([
    ['database is locked', 'database is locked'],
    [new Error('malformed HLC'), 'malformed HLC'],
    [42, '42'],
  ])('reads %o as %j', (reason, text) => {
    expect(errorText(reason)).toBe(text);
  });
});
