// Whatever a page sends, every request gets exactly one answer, the host stays up, and a
// refused request leaves every table as it was.
import { createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { RawBridge, type RawAnswer } from './rawBridge';

const COMMANDS = [
  'sqlite_execute',
  'sqlite_select',
  'write_atomic',
  'secure_storage_get',
  'secure_storage_set',
  'secure_storage_remove',
  'reminders_supported',
  'reminders_schedule',
  'reminders_cancel',
  'reminders_remove_delivered',
  'reminders_list',
  'reminders_health',
  'reminders_open_settings',
  'reminders_set_enabled',
  'device_label',
  'database_path',
  'context_menu_set_labels',
] as const;

// Statements that touch the fixture table: some succeed, some fail half way through a batch.
const SQL = [
  'INSERT INTO item (id, label) VALUES (?, ?)',
  'INSERT INTO item (id, label) VALUES (1, ?)',
  'UPDATE item SET label = ? WHERE id = ?',
  'DELETE FROM item WHERE id = ?',
  'SELECT * FROM item WHERE id = ?',
  'INSERT INTO missing_table VALUES (?)',
  'DELETE FROM item WHERE id > 1000',
  'BEGIN',
  'COMMIT',
  'SAVEPOINT s',
  'INSERT INTO item (id, label) VALUES (?, ?) RETURNING id',
  'SELECT 1; DELETE FROM item',
  '',
];

const sqlText = fc.oneof(fc.constantFrom(...SQL), fc.string());
const params = fc.oneof(fc.array(fc.jsonValue(), { maxLength: 4 }), fc.jsonValue());
const statement = fc.oneof(fc.record({ sql: sqlText, params }), fc.record({ sql: sqlText }, { requiredKeys: [] }), fc.jsonValue());
// Argument objects near the real shapes, with wrong types, missing and extra keys.
const args = fc.oneof(
  fc.jsonValue(),
  fc.record({ sql: sqlText, params }),
  fc.record({ statements: fc.oneof(fc.array(statement, { maxLength: 6 }), fc.jsonValue()) }),
  fc.dictionary(fc.constantFrom('sql', 'params', 'statements', 'key', 'value', 'toasts', 'ids', 'enabled', 'extra'), fc.jsonValue()),
  fc.record({ key: fc.jsonValue(), value: fc.jsonValue() }),
);
const command = fc.oneof({ weight: 6, arbitrary: fc.constantFrom(...COMMANDS) }, { weight: 1, arbitrary: fc.string() });

// Commands whose success legitimately changes state outside the database or ends the host.
const LEAVES_HOST = new Set(['reminders_set_enabled']);
const OUTSIDE_DATABASE = new Set([
  'secure_storage_set',
  'secure_storage_remove',
  'reminders_schedule',
  'reminders_cancel',
  'reminders_remove_delivered',
]);

let bridge: RawBridge;
let nextId = 1;
// What the run tried, for the test command's page of figures.
const tried = { requests: 0, refused: 0 };

async function call(cmd: string, callArgs: unknown): Promise<unknown> {
  return bridge.call(nextId++, cmd, callArgs);
}

/** A digest of every table's rows, in a fixed order. */
async function checksum(): Promise<string> {
  const tables = (await call('sqlite_select', {
    sql: "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
    params: [],
  })) as { name: string }[];
  const hash = createHash('sha256');
  for (const { name } of tables) {
    const rows = await call('sqlite_select', { sql: `SELECT * FROM "${name.replaceAll('"', '""')}" ORDER BY rowid`, params: [] });
    hash.update(name).update(JSON.stringify(rows));
  }
  return hash.digest('hex');
}

function expectOneAnswer(answer: RawAnswer, id: number): void {
  expect(answer.id).toBe(id);
  const kinds = ['ok' in answer, 'err' in answer].filter(Boolean);
  expect(kinds).toHaveLength(1);
  if ('err' in answer) {
    expect(typeof answer.err).toBe('string');
    expect(String(answer.err).length).toBeGreaterThan(0);
  }
}

async function sendChecked(line: string | Buffer, id: number, cmd: string | undefined): Promise<RawAnswer> {
  const before = await checksum();
  const answer = await bridge.send(line);
  tried.requests += 1;
  if ('err' in answer) tried.refused += 1;
  expectOneAnswer(answer, id);
  expect(bridge.exited).toBeUndefined();
  if ('err' in answer) expect(await checksum()).toBe(before);
  else if (cmd !== undefined && OUTSIDE_DATABASE.has(cmd)) expect(await checksum()).toBe(before);
  expect(bridge.unread).toBe(0);
  return answer;
}

/** Sends a request that must be refused, and checks that it changed nothing. */
async function expectRefused(cmd: string, callArgs: unknown): Promise<string> {
  const id = nextId++;
  const answer = await sendChecked(JSON.stringify({ id, cmd, args: callArgs }), id, cmd);
  expect(answer).toHaveProperty('err');
  return String(answer.err);
}

beforeAll(async () => {
  bridge = new RawBridge();
  await call('sqlite_execute', { sql: 'CREATE TABLE item (id INTEGER PRIMARY KEY, label TEXT NOT NULL)', params: [] });
  for (let id = 1; id <= 5; id += 1) await call('sqlite_execute', { sql: 'INSERT INTO item VALUES (?, ?)', params: [id, `row ${id}`] });
});

afterAll(async () => {
  await bridge.close();
  const out = resolve(import.meta.dirname, '../../test-output/figures');
  mkdirSync(out, { recursive: true });
  writeFileSync(
    join(out, 'host-commands.txt'),
    `host commands under arbitrary input: ${tried.requests} checked requests, ${tried.refused} refused, every table unchanged after each refusal\n`,
  );
});

describe('host commands under arbitrary input', () => {
  it('answer every well-formed request once and change nothing when they refuse', async () => {
    await fc.assert(
      fc.asyncProperty(command, args, async (cmd, callArgs) => {
        if (LEAVES_HOST.has(cmd)) return;
        const id = nextId++;
        await sendChecked(JSON.stringify({ id, cmd, args: callArgs }), id, cmd);
      }),
      { numRuns: 300 },
    );
  });

  it('answer broken lines, invalid UTF-8 and NUL bytes with an error for the id they carry', async () => {
    const garbage = fc.oneof(
      fc.uint8Array({ maxLength: 64 }).map((bytes) => Buffer.from(bytes.filter((b) => b !== 0x0a))),
      fc.constantFrom(
        Buffer.from([0xff, 0xfe, 0x00]),
        Buffer.from('{"cmd":"sqlite_select","args":{"sql":"SELECT \xc3\x28","params":[]}}', 'latin1'),
        Buffer.from('{"cmd":"sqlite_execute","args":{"sql":"INSERT INTO item VALUES (9, \'a\u0000b\')","params":[]}}'),
        Buffer.from('{"cmd":"sqlite_select","args":'),
        Buffer.from('[1,2,3]'),
      ),
    );
    await fc.assert(
      fc.asyncProperty(garbage, async (tail) => {
        const id = nextId++;
        const line = Buffer.concat([Buffer.from(`{"id":${id},"x":`), tail]);
        const answer = await bridge.send(line);
        expect(bridge.exited).toBeUndefined();
        // The id is read back from the line's start even when the rest does not parse.
        expect([id, null]).toContain(answer.id);
        expect('ok' in answer || 'err' in answer).toBe(true);
      }),
      { numRuns: 150 },
    );
    // Only a JSON integer is read back as the id; anything else that starts like one is null.
    const salvaged: readonly (readonly [string, number | null])[] = [
      ['{"id":040108,"x":', null],
      ['{"id":1e5,"x":', null],
      ['{"id":12.5,"x":', null],
      ['{"id":7x,"x":', null],
      ['{"id":-,"x":', null],
      ['{"id":0,"x":', 0],
      ['{"id":-42,"x":', -42],
      ['{"id":31 ,"x":', 31],
      ['{"id":99}x', 99],
      ['{"id":5', 5],
    ];
    for (const [line, id] of salvaged) {
      const answer = await bridge.send(line);
      expect(answer.id, line).toBe(id);
      expect(answer, line).toHaveProperty('err');
    }
    // Strings may hold NUL as an escape: stored and read back whole.
    await call('sqlite_execute', { sql: 'INSERT INTO item VALUES (?, ?)', params: [100, 'a\u0000b\u{1F600}'] });
    expect(await call('sqlite_select', { sql: 'SELECT label FROM item WHERE id = 100', params: [] })).toEqual([
      { label: 'a\u0000b\u{1F600}' },
    ]);
  });

  it('refuse a batch whose last statement fails without keeping any of it', async () => {
    const statements = Array.from({ length: 50 }, (_, i) => ({ sql: 'INSERT INTO item VALUES (?, ?)', params: [1000 + i, 'batch'] }));
    statements.push({ sql: 'INSERT INTO item VALUES (?, ?)', params: [1, 'duplicate'] });
    expect(await expectRefused('write_atomic', { statements })).toContain('UNIQUE constraint failed');
  });

  it('refuse transaction control and RETURNING before running anything', async () => {
    for (const sql of ['BEGIN', 'BEGIN IMMEDIATE', 'COMMIT', 'END', 'ROLLBACK', 'SAVEPOINT s', 'RELEASE s']) {
      for (const cmd of ['sqlite_execute', 'sqlite_select']) await expectRefused(cmd, { sql, params: [] });
      await expectRefused('write_atomic', { statements: [{ sql, params: [] }] });
    }
    // A batch that commits half way must not keep its first half.
    await expectRefused('write_atomic', {
      statements: [
        { sql: 'INSERT INTO item VALUES (?, ?)', params: [20, 'first'] },
        { sql: 'COMMIT', params: [] },
        { sql: 'INSERT INTO item VALUES (?, ?)', params: [21, 'second'] },
        { sql: 'INSERT INTO item VALUES (?, ?)', params: [1, 'duplicate'] },
      ],
    });
    // Nothing is left open: a later batch still commits.
    await call('write_atomic', { statements: [{ sql: 'INSERT INTO item VALUES (?, ?)', params: [22, 'after'] }] });
    expect(await call('sqlite_select', { sql: 'SELECT id FROM item WHERE id IN (20, 21, 22)', params: [] })).toEqual([{ id: 22 }]);

    // A change reported as failed must not have been made.
    await expectRefused('sqlite_execute', { sql: 'INSERT INTO item VALUES (30, ?) RETURNING id', params: ['r'] });
  });

  it('refuse a key given twice in the call or in a database argument, running nothing', async () => {
    const cases: readonly (readonly [string, string])[] = [
      ['"cmd":"sqlite_select","cmd":"nope","args":{"sql":"SELECT 1","params":[]}', 'invalid request: duplicate field `cmd`'],
      [
        '"cmd":"sqlite_execute","args":{"sql":"INSERT INTO item VALUES (40, \'a\')","params":[]},"args":{"sql":"DELETE FROM item","params":[]}',
        'invalid request: duplicate field `args`',
      ],
      [
        '"cmd":"sqlite_execute","args":{"sql":"INSERT INTO item VALUES (41, \'a\')","sql":"DELETE FROM item","params":[]}',
        'invalid args `sql` for command `sqlite_execute`: duplicate field `sql`',
      ],
      [
        '"cmd":"sqlite_select","args":{"sql":"DELETE FROM item WHERE id = ?","params":[99],"params":[1]}',
        'invalid args `params` for command `sqlite_select`: duplicate field `params`',
      ],
      [
        '"cmd":"sqlite_execute","args":{"sql":"INSERT INTO item VALUES (42, ?)","params":[{"b":1,"b":2}]}',
        'invalid args `params` for command `sqlite_execute`: duplicate field `b`',
      ],
      [
        '"cmd":"write_atomic","args":{"statements":[{"sql":"INSERT INTO item VALUES (43, \'a\')","params":[]},{"sql":"INSERT INTO item VALUES (44, \'b\')","params":[],"sql":"DELETE FROM item"}]}',
        'invalid args `statements` for command `write_atomic`: duplicate field `sql`',
      ],
    ];
    for (const [members, refusal] of cases) {
      const id = nextId++;
      const answer = await sendChecked(`{"id":${id},${members}}`, id, undefined);
      expect(answer, members).toMatchObject({ id, err: refusal });
    }
    // A member no command reads may come twice, as unused members are ignored.
    const id = nextId++;
    const answer = await sendChecked(
      `{"id":${id},"cmd":"sqlite_select","args":{"sql":"SELECT 1 AS one","params":[],"x":1,"x":2}}`,
      id,
      undefined,
    );
    expect(answer).toEqual({ id, ok: [{ one: 1 }] });
  });

  it('survive huge numbers, a request of several megabytes and a batch of 10,000 statements', async () => {
    for (const value of ['1e400', '-1e400', '18446744073709551616', '-9223372036854775809', '123456789012345678901234567890']) {
      const id = nextId++;
      await sendChecked(`{"id":${id},"cmd":"sqlite_select","args":{"sql":"SELECT ? AS v","params":[${value}]}}`, id, 'sqlite_select');
    }
    const big = 'x'.repeat(6 * 1024 * 1024);
    expect(await call('sqlite_select', { sql: 'SELECT length(?) AS n', params: [big] })).toEqual([{ n: big.length }]);

    const statements = Array.from({ length: 10_000 }, (_, i) => ({
      sql: 'INSERT INTO item VALUES (?, ?)',
      params: [20_000 + i, `bulk ${i}`],
    }));
    await call('write_atomic', { statements });
    expect(await call('sqlite_select', { sql: 'SELECT COUNT(*) AS n FROM item WHERE id >= 20000', params: [] })).toEqual([{ n: 10_000 }]);
  });

  it('refuse arguments nested far too deep instead of crashing', async () => {
    for (const depth of [300, 200_000]) {
      const id = nextId++;
      const nested = '['.repeat(depth) + ']'.repeat(depth);
      const answer = await sendChecked(
        `{"id":${id},"cmd":"sqlite_select","args":{"sql":"SELECT 1","params":${nested}}}`,
        id,
        'sqlite_select',
      );
      expect(String(answer.err)).toMatch(/nested/);
    }
    // Within the limit, nesting is an ordinary value.
    const shallow = JSON.parse('['.repeat(100) + ']'.repeat(100)) as unknown;
    expect(await call('sqlite_select', { sql: 'SELECT json_array_length(?) AS n', params: [shallow] })).toEqual([{ n: 1 }]);
  });
});
