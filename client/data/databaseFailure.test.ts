import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostRejection } from '../host';
import { BridgeHost } from '../test-support/bridge';
import { SqliteCommandAdapter } from './adapter';
import { describeDatabaseFailure, describeSaveFailure } from './databaseFailure';
import { NewerDatabaseError } from './migrations';

describe('describeDatabaseFailure', () => {
  it.each([
    [new HostRejection('file is not a database', 'not_a_database'), { kind: 'notADatabase' }],
    [new HostRejection('database disk image is malformed', 'corrupt'), { kind: 'damaged' }],
    [new HostRejection('unable to open database file: /home/a/quorvane.sqlite', 'cannot_open'), { kind: 'cannotOpen' }],
    [new NewerDatabaseError(40), { kind: 'newerVersion' }],
    [new HostRejection('disk I/O error', 'io'), { kind: 'other', text: 'disk I/O error' }],
    // The kind comes from the host's code, never from SQLite's wording.
    ['file is not a database', { kind: 'other', text: 'file is not a database' }],
    [new Error('database disk image is malformed'), { kind: 'other', text: 'database disk image is malformed' }],
    [undefined, { kind: 'other', text: 'undefined' }],
  ])('names %s', (reason, expected) => {
    expect(describeDatabaseFailure(reason)).toEqual(expected);
  });

  describe('on the real host', () => {
    let host: BridgeHost;
    beforeAll(async () => {
      const first = new BridgeHost();
      await first.close({ keepData: true });
      writeFileSync(join(first.dataDir, 'quorvane.sqlite'), 'not a database at all, just text '.repeat(200));
      host = new BridgeHost(first.dataDir);
    });
    afterAll(() => host.close());

    it('names a file that is not a database by the code the host gives', async () => {
      const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
      const reason: unknown = await adapter.select('SELECT count(*) AS n FROM sqlite_master').catch((error: unknown) => error);
      expect(String(reason)).toBe('file is not a database');
      expect(describeDatabaseFailure(reason)).toEqual({ kind: 'notADatabase' });
    });
  });
});

describe('describeSaveFailure', () => {
  it.each([
    [new HostRejection('attempt to write a readonly database', 'read_only'), 'readOnly'],
    [new HostRejection('database or disk is full', 'full'), 'diskFull'],
    // The kind counts, not the wording.
    ['database or disk is full', null],
    [new HostRejection('UNIQUE constraint failed: task.id', 'constraint'), null],
    [new HostRejection('database is locked', 'busy'), null],
  ])('names %s', (reason, expected) => {
    expect(describeSaveFailure(reason)).toBe(expected);
  });
});
