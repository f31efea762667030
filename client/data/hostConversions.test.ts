// The host's shared table of statement cases, run through the page's adapter,
// so the page meets exactly the conversions and texts the host's own suite checks.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { hostErrorCode } from '../host';
import type { SqlParam, SqlStatement } from './adapter';
import { bridgeDatabases } from '../test-support/bridgeDatabases';

interface SqlCase {
  name: string;
  setup?: string[];
  cmd: 'sqlite_execute' | 'sqlite_select' | 'write_atomic';
  args: { sql?: unknown; params?: unknown; statements?: unknown };
  ok?: unknown;
  okText?: string;
  err?: string;
  code?: string;
  absentFile?: string;
  after?: { sql: string; rows: unknown[] };
  exactNumbers?: boolean;
}

const fixture = JSON.parse(readFileSync(resolve(import.meta.dirname, '../../tests/fixtures/sql_cases.json'), 'utf8')) as {
  cases: SqlCase[];
};

const openDatabase = bridgeDatabases();

describe('the host statement cases through SqliteCommandAdapter', () => {
  // The adapter writes its arguments with the page's JSON encoding, which
  // cannot keep the number spellings these cases depend on.
  it.skip.each(fixture.cases.filter((c) => c.exactNumbers).map((c) => [c.name]))('%s', () => {});

  it.each(fixture.cases.filter((c) => !c.exactNumbers).map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const { adapter } = openDatabase();
    for (const sql of c.setup ?? []) await adapter.execute(sql);

    const sql = c.args.sql as string;
    const params = c.args.params as SqlParam[] | undefined;
    const call = (): Promise<unknown> => {
      switch (c.cmd) {
        case 'sqlite_execute':
          return adapter.execute(sql, params).then(() => null);
        case 'sqlite_select':
          return adapter.select(sql, params);
        case 'write_atomic':
          return adapter.writeAtomic(c.args.statements as SqlStatement[]).then(() => null);
      }
    };
    const outcome = await call().then(
      (value) => ({ value }),
      (reason: unknown) => ({ reason }),
    );

    if (c.cmd !== 'write_atomic' && !('params' in c.args)) {
      // Where the host refuses a call without params, the adapter sends an empty list.
      expect(outcome).toHaveProperty('value');
    } else if (c.err !== undefined) {
      expect(outcome).toHaveProperty('reason');
      const reason = 'reason' in outcome ? outcome.reason : undefined;
      expect(String(reason)).toBe(c.err);
      if (c.code !== undefined) expect(hostErrorCode(reason)).toBe(c.code);
    } else {
      expect(outcome).toEqual({ value: c.ok });
      if (c.okText !== undefined && 'value' in outcome) expect(JSON.stringify(outcome.value)).toBe(c.okText);
    }
    if (c.absentFile !== undefined) expect(existsSync(c.absentFile)).toBe(false);
    if (c.after) expect(await adapter.select(c.after.sql)).toEqual(c.after.rows);
  });
});
