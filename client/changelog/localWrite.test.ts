import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { HostRejection } from '../host';
import { compareHlc, createHlcGenerator, type HlcGenerator } from '../data/clock';
import { getClockContext } from './clockContext';
import {
  buildLocalWrite,
  readBaseVersions,
  readBaseVersionsOfEach,
  readFieldHlc,
  writeLocalChange,
  type LocalOp,
  type LocalWriteRequest,
} from './localWrite';
import { columnOf, openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import { sendingAfter } from '../test-support/testDevices';

let db: TestDatabase;
beforeEach(async () => {
  db = await openTestDatabase();
  // The workspace the task rows live in: a write into a missing one is refused.
  await db.adapter.execute(
    "INSERT INTO workspace (id, name, color, created_at) VALUES ('w1', 'Work', '#000000', '2026-01-01T00:00:00.000Z')",
  );
});
afterEach(() => db.close());

const kTaskInsert = {
  sql: "INSERT OR IGNORE INTO task (id, title, status, created_at) VALUES ('t1', ?, ?, '2026-01-01T00:00:00.000Z')",
  params: ['A', 'backlog'],
};

async function request(
  adapter: DatabaseAdapter,
  op: Partial<LocalOp> & Pick<LocalOp, 'fields'>,
  statement = kTaskInsert,
  opId = 'op-1',
): Promise<LocalWriteRequest> {
  const context = await getClockContext(adapter);
  return {
    entityStatement: statement,
    opId,
    hlcGenerator: context.hlcGenerator,
    actorId: context.actorId,
    op: { entityType: 'task', entityId: 't1', workspaceId: 'w1', opType: 'create', ...op },
  };
}

async function stamps(adapter: DatabaseAdapter): Promise<{ field: string; hlc: string; actor_id: string }[]> {
  return (await adapter.select('SELECT field, hlc, actor_id FROM field_version ORDER BY entity_id, field')) as never;
}

async function outboxRows(adapter: DatabaseAdapter): Promise<{ id: string; entity_type: string; entity_id: string; payload: string }[]> {
  return (await adapter.select('SELECT id, entity_type, entity_id, payload FROM outbox ORDER BY rowid')) as never;
}

describe('the batch of one local change', () => {
  it('is a function of the request alone: the same request gives the same statements', () => {
    const request = (): Parameters<typeof buildLocalWrite>[0] => ({
      entityStatement: kTaskInsert,
      opId: 'op-1',
      hlcGenerator: createHlcGenerator('device-a', () => 1_700_000_000_000),
      actorId: 'device-a',
      op: { entityType: 'task', entityId: 't1', workspaceId: 'w1', opType: 'create', fields: { title: 'A' } },
      now: new Date('2030-01-02T03:04:05.000Z'),
    });
    const first = buildLocalWrite(request());
    expect(buildLocalWrite(request())).toEqual(first);
    expect(first.statements.at(-1)?.params).toContain('2030-01-02T03:04:05.000Z');
  });
});

describe('one local change', () => {
  it('stores the row, a stamp per field and the queued operation together', async () => {
    const deviceId = (await getClockContext(db.adapter)).actorId;
    const hlc = await writeLocalChange(db.adapter, await request(db.adapter, { fields: { title: 'A', status: 'backlog' } }));

    expect(await columnOf(db.adapter, 'SELECT title FROM task')).toEqual(['A']);
    expect(await stamps(db.adapter)).toEqual([
      { field: 'status', hlc, actor_id: deviceId },
      { field: 'title', hlc, actor_id: deviceId },
    ]);
    expect(hlc.endsWith(`:${deviceId}`)).toBe(true);
    const [row, ...rest] = await outboxRows(db.adapter);
    expect(rest).toEqual([]);
    expect(row).toMatchObject({ id: 'op-1', entity_type: 'task', entity_id: 't1' });
    // The stored text keeps its key order.
    expect(row!.payload).toBe(
      JSON.stringify({ opType: 'create', workspaceId: 'w1', fields: { title: 'A', status: 'backlog' }, hlc, baseVersion: null }),
    );
  });

  it('changes nothing more when the same operation is saved again', async () => {
    const save = await request(db.adapter, { fields: { title: 'A', status: 'backlog' } });
    const first = await writeLocalChange(db.adapter, save);
    const before = { stamps: await stamps(db.adapter), outbox: await outboxRows(db.adapter) };

    const second = await writeLocalChange(db.adapter, save);

    expect(compareHlc(second, first)).toBe(1);
    expect(await stamps(db.adapter)).toEqual(before.stamps);
    expect(await outboxRows(db.adapter)).toEqual(before.outbox);
    expect(await columnOf(db.adapter, 'SELECT COUNT(*) FROM task')).toEqual(['1']);
  });

  // Each trigger breaks the batch at a different statement; nothing of it may stay.
  it.each([
    ['the row statement', 'BEFORE INSERT ON task'],
    ['the second stamp', "BEFORE INSERT ON field_version WHEN NEW.field = 'status'"],
    ['the queued operation', 'BEFORE INSERT ON outbox'],
  ])('leaves nothing behind when %s fails', async (_, trigger) => {
    await db.adapter.execute(`CREATE TRIGGER refuse ${trigger} BEGIN SELECT RAISE(ABORT, 'refused here'); END`);
    const write = writeLocalChange(db.adapter, await request(db.adapter, { fields: { title: 'A', status: 'backlog' } }));

    await expect(write).rejects.toSatisfy((reason) => String(reason).includes('refused here'));
    expect(await columnOf(db.adapter, 'SELECT COUNT(*) FROM task')).toEqual(['0']);
    expect(await stamps(db.adapter)).toEqual([]);
    expect(await outboxRows(db.adapter)).toEqual([]);
  });

  it('rolls back with the database text when the row breaks a constraint', async () => {
    const statement = { sql: "INSERT INTO task (id, title, created_at) VALUES ('t1', NULL, 'x')", params: [] };
    const write = writeLocalChange(db.adapter, await request(db.adapter, { fields: { title: null } }, statement));

    await expect(write).rejects.toSatisfy((reason) => /NOT NULL constraint failed: task\.title/.test(String(reason)));
    expect(await stamps(db.adapter)).toEqual([]);
    expect(await outboxRows(db.adapter)).toEqual([]);
  });

  it.each([
    ['a workspace that does not exist', 'w-gone', { entityType: 'task' }, 'workspace w-gone does not exist'],
    ['a workspace removed while the write was on its way', 'w1', { entityType: 'task' }, 'workspace w1 does not exist'],
  ])('refuses a row in %s, so it never lands where nothing shows it', async (_, workspaceId, op, message) => {
    const save = await request(db.adapter, { ...op, workspaceId, fields: { title: 'A' } });
    // Gone just before the batch reaches the host, as when another account's data is removed.
    const racing = sendingAfter(db.adapter, () => db.adapter.execute("DELETE FROM workspace WHERE id = 'w1'"));
    await expect(writeLocalChange(racing, save)).rejects.toThrow(message);
    expect(await columnOf(db.adapter, 'SELECT COUNT(*) FROM task')).toEqual(['0']);
    expect(await stamps(db.adapter)).toEqual([]);
    expect(await outboxRows(db.adapter)).toEqual([]);
  });

  it('refuses un-normalised text before anything happens', async () => {
    const context = await getClockContext(db.adapter);
    let ticks = 0;
    const counting: HlcGenerator = {
      actorId: context.actorId,
      tick: () => ((ticks += 1), context.hlcGenerator.tick()),
      receive: (stamp) => context.hlcGenerator.receive(stamp),
    };
    const save = { ...(await request(db.adapter, { fields: { title: 'كتاب', status: 'backlog' } })), hlcGenerator: counting };

    await expect(writeLocalChange(db.adapter, save)).rejects.toThrow(
      'local write refused: task.title is not normalized Persian text (D-194)',
    );
    expect(ticks).toBe(0);
    expect(await columnOf(db.adapter, 'SELECT COUNT(*) FROM task')).toEqual(['0']);
    expect(await outboxRows(db.adapter)).toEqual([]);
  });
});

describe('what a queued operation says', () => {
  async function payloadOf(op: Partial<LocalOp> & Pick<LocalOp, 'fields'>): Promise<Record<string, unknown>> {
    await writeLocalChange(db.adapter, await request(db.adapter, op, { sql: 'SELECT 1 WHERE 0', params: [] }));
    const [row] = await outboxRows(db.adapter);
    return JSON.parse(row!.payload) as Record<string, unknown>;
  }

  it.each([
    ['an update without base versions of a field with no stamp', { opType: 'update', fields: { title: 'B' } }, { title: null }],
    [
      'an update with empty base versions',
      { opType: 'update', fields: { title: 'B', status: 'todo' }, baseVersions: {} },
      { title: null, status: null },
    ],
    [
      'base versions for other fields and an explicit null',
      { opType: 'update', fields: { title: 'B', status: 'todo' }, baseVersions: { status: null, priority: '1700000000000:000000:x' } },
      { title: null, status: null },
    ],
    ['a create', { opType: 'create', fields: { title: 'B' }, baseVersions: { title: '1700000000000:000000:x' } }, null],
  ] as const)('%s', async (_, op, baseVersion) => {
    expect((await payloadOf(op)).baseVersion).toEqual(baseVersion);
  });

  it('fills an update from the stamps this device holds', async () => {
    await db.adapter.execute("INSERT INTO field_version VALUES ('task', 't1', 'title', '1700000000000:000003:other', 'other')");
    const payload = await payloadOf({ opType: 'update', fields: { title: 'B', status: 'todo' } });
    expect(payload.baseVersion).toEqual({ title: '1700000000000:000003:other', status: null });
    expect(Object.keys(payload)).toEqual(['opType', 'workspaceId', 'fields', 'hlc', 'baseVersion']);
  });

  it.each([
    ['a seeded workspace', 'work', { seedKey: 'work' }],
    ['a workspace of the user', null, { seedKey: null }],
    ['any other operation', undefined, {}],
  ])('carries the seed key of %s only', async (_, seedKey, expected) => {
    const payload = await payloadOf({ fields: { name: 'Work' }, ...(seedKey === undefined ? {} : { seedKey }) });
    expect(Object.fromEntries(Object.entries(payload).filter(([key]) => key === 'seedKey'))).toEqual(expected);
  });
});

describe('the clock of local writes', () => {
  it('continues after the highest stamp stored, also one from another device in the future', async () => {
    const future = '9000000000000:000041:other-device';
    await db.adapter.execute("INSERT INTO field_version VALUES ('task', 'x', 'title', ?, 'other-device')", [future]);
    const restarted = db.newAdapter();

    const hlc = await writeLocalChange(restarted, await request(restarted, { fields: { title: 'A' } }));

    expect(hlc.startsWith('9000000000000:000042:')).toBe(true);
  });

  it('continues after the stamps of rows set aside at a pull, which a later retry stores as they came', async () => {
    const setAside = (seq: number, hlc: string) =>
      db.adapter.execute(
        "INSERT INTO _skipped_pull_rows (seq, entity_type, entity_id, payload, skipped_at) VALUES (?, 'task', 't1', ?, '2026-01-01')",
        [seq, JSON.stringify({ seq, entityType: 'task', entityId: 't1', field: 'title', value: '"B"', hlc, actorId: 'peer' })],
      );
    await setAside(1, '9000000000000:000041:peer');
    await setAside(2, 'not-a-stamp');
    await db.adapter.execute("INSERT INTO _skipped_pull_rows VALUES (3, 'task', 't1', 'unreadable', '2026-01-01')");
    const restarted = db.newAdapter();

    const hlc = await writeLocalChange(restarted, await request(restarted, { fields: { title: 'A' } }));

    expect(hlc.startsWith('9000000000000:000042:')).toBe(true);
  });

  it('skips malformed stored stamps, so local writes go on after the latest good one', async () => {
    const good = '9000000000000:000041:other-device';
    for (const [id, hlc] of [
      ['x', good],
      ['y', 'zzz-not-a-stamp'],
      ['z', '99999999999999:1:a'],
    ]) {
      await db.adapter.execute("INSERT INTO field_version VALUES ('task', ?, 'title', ?, 'other-device')", [id, hlc]);
    }
    const restarted = db.newAdapter();

    const hlc = await writeLocalChange(restarted, await request(restarted, { fields: { title: 'A' } }));

    expect(hlc.startsWith('9000000000000:000042:')).toBe(true);
  });

  it('makes one device row and one generator for concurrent first callers', async () => {
    const fresh = db.newAdapter();
    const [a, b] = await Promise.all([getClockContext(fresh), getClockContext(fresh)]);
    expect(a).toBe(b);
    expect(await columnOf(fresh, 'SELECT device_id FROM device')).toEqual([a.actorId]);
  });

  it('tries the build again after a failure', async () => {
    let failures = 1;
    const flaky: DatabaseAdapter = {
      open: () => db.adapter.open(),
      execute: (sql, params) => db.adapter.execute(sql, params),
      writeAtomic: (statements) => db.adapter.writeAtomic(statements),
      select: (sql, params) =>
        failures-- > 0 ? Promise.reject(new HostRejection('disk I/O error', 'io')) : db.adapter.select(sql, params),
    };
    await expect(getClockContext(flaky)).rejects.toThrow('disk I/O error');
    const context = await getClockContext(flaky);
    expect(context.actorId).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('reads the latest stamp of a field under its old name too', async () => {
    await db.adapter.writeAtomic([
      { sql: "INSERT INTO field_version VALUES ('workspace', 'w', 'archived_at', '1700000000000:000001:a', 'a')", params: [] },
      { sql: "INSERT INTO field_version VALUES ('workspace', 'w', 'archivedAt', '1700000000000:000002:a', 'a')", params: [] },
    ]);
    expect(await readFieldHlc(db.adapter, 'workspace', 'w', 'archived_at')).toBe('1700000000000:000002:a');
    expect(await readFieldHlc(db.adapter, 'workspace', 'w', 'name')).toBeNull();
  });

  it('reads the stamps of several entities in one go as it reads them one by one', async () => {
    await db.adapter.writeAtomic([
      { sql: "INSERT INTO field_version VALUES ('workspace', 'w', 'archived_at', '1700000000000:000003:a', 'a')", params: [] },
      { sql: "INSERT INTO field_version VALUES ('workspace', 'w', 'archivedAt', '1700000000000:000002:a', 'a')", params: [] },
      { sql: "INSERT INTO field_version VALUES ('workspace', 'v', 'archivedAt', '1700000000000:000004:b', 'b')", params: [] },
      { sql: "INSERT INTO field_version VALUES ('workspace', 'v', 'name', '1700000000000:000005:b', 'b')", params: [] },
      // Another entity type under the same id is not read.
      { sql: "INSERT INTO field_version VALUES ('task', 'w', 'name', '1700000000000:000009:c', 'c')", params: [] },
    ]);
    const wanted = [
      { entityId: 'w', fields: ['archived_at', 'name'] },
      { entityId: 'v', fields: ['archived_at', 'name'] },
      { entityId: 'none', fields: ['name'] },
    ];
    const each = await readBaseVersionsOfEach(db.adapter, 'workspace', wanted);
    for (const { entityId, fields } of wanted) {
      expect(each.get(entityId)).toEqual(await readBaseVersions(db.adapter, 'workspace', entityId, fields));
    }
    expect(each.get('w')).toEqual({ archived_at: '1700000000000:000003:a', name: null });
    expect(each.get('v')).toEqual({ archived_at: '1700000000000:000004:b', name: '1700000000000:000005:b' });
  });
});
