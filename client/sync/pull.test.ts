import { beforeEach, describe, expect, it } from 'vitest';
import type { SyncServer } from '../../tools/sync-server/server';
import { readFieldHlc } from '../changelog/localWrite';
import { pullPages, reapplySetAsideRows, type PullFn } from './pull';
import {
  createTask,
  devicesPerFile,
  openTestDevice,
  pullInterceptor,
  syncClientFor,
  updateTask,
  workId,
  type TestDevice,
} from '../test-support/testDevices';

let server: SyncServer;
let a: TestDevice;
devicesPerFile(1, (started, [first]) => {
  server = started;
  a = first as TestDevice;
});

let work: string;
beforeEach(async () => {
  work = await workId(a);
  await a.client.pushNow();
  await a.client.pullNow();
});

const T = '11111111-1111-7111-8111-111111111111';
const later = (counter = 0, actor = 'other-device') =>
  `${String(Date.now() + 60_000).padStart(13, '0')}:${String(counter).padStart(6, '0')}:${actor}`;

function inject(row: Record<string, unknown>): number {
  return server.injectPullRow('alice', {
    entityType: 'task',
    entityId: T,
    field: null,
    value: null,
    hlc: later(),
    actorId: 'other-actor',
    workspaceId: work,
    ...row,
  });
}

async function task(id = T) {
  return (await a.adapter.select('SELECT title, priority, description, deleted_at FROM task WHERE id = ?', [id]))[0];
}

async function incoming() {
  return a.adapter.select("SELECT op_id, reason, field FROM needs_attention WHERE kind = 'incoming' ORDER BY seq, op_id");
}

async function cursor(): Promise<number> {
  return Number((await a.adapter.select('SELECT last_acked_seq FROM device'))[0]?.last_acked_seq);
}

describe('a pulled row', () => {
  it.each([
    ['an unknown entity type', { entityType: 'gadget', field: 'name', value: '"x"' }, 'PULL_UNKNOWN_ENTITY', 'name'],
    ['an unknown task field', { field: 'colour', value: '"red"' }, 'PULL_UNKNOWN_FIELD', 'colour'],
    ['an object title', { field: 'title', value: '{"a":1}' }, 'PULL_VALUE_REJECTED', 'title'],
    ['a null title', { field: 'title', value: 'null' }, 'PULL_VALUE_REJECTED', 'title'],
    ['a whole row that is an array', { value: '[1,2]' }, 'PULL_MALFORMED_ROW', null],
    ['a whole row that is text', { value: '"text"' }, 'PULL_MALFORMED_ROW', null],
    ['a whole row naming its id', { value: '{"title":"x","id":"y"}' }, 'PULL_UNKNOWN_FIELD', 'id'],
    ['a whole row naming created_at', { value: '{"title":"x","created_at":"y"}' }, 'PULL_UNKNOWN_FIELD', 'created_at'],
    [
      'a note without a workspace',
      { entityType: 'note', workspaceId: null, value: '{"title":"n"}' },
      'PULL_VALUE_REJECTED',
      'workspace_id',
    ],
    ['a malformed stamp', { field: 'title', value: '"bad"', hlc: 'yesterday' }, 'PULL_MALFORMED_ROW', 'title'],
    ['a planned day that is no day', { field: 'planned_date', value: '"2026-02-30"' }, 'PULL_VALUE_REJECTED', 'planned_date'],
    ['a deadline in another form', { field: 'deadline', value: '"01/03/2026"' }, 'PULL_VALUE_REJECTED', 'deadline'],
    ['a start time without its day', { field: 'start_local_text', value: '"09:30"' }, 'PULL_VALUE_REJECTED', 'start_local_text'],
    ['a resurface day with a time', { field: 'resurface_date', value: '"2026-03-01 09:00"' }, 'PULL_VALUE_REJECTED', 'resurface_date'],
    ['an instant without its zone', { field: 'completed_at', value: '"2026-03-01T09:00:00"' }, 'PULL_VALUE_REJECTED', 'completed_at'],
    [
      'a start that is year 10000 in UTC',
      { field: 'start_instant', value: '"9999-12-31T23:00:00-05:00"' },
      'PULL_VALUE_REJECTED',
      'start_instant',
    ],
    [
      'a reminder in year 0000',
      { field: 'reminder_at_instant', value: '"0000-06-01T09:00:00Z"' },
      'PULL_VALUE_REJECTED',
      'reminder_at_instant',
    ],
    ['a deadline in year 0000', { field: 'deadline', value: '"0000-06-01"' }, 'PULL_VALUE_REJECTED', 'deadline'],
  ])('with %s is set aside, and the cursor moves on', async (_, row, reason, field) => {
    await createTask(a, work, { title: 'mine' }, T);
    const seq = inject(row);
    await a.client.pullNow();
    expect(await incoming()).toEqual([{ op_id: `pull:${seq}`, reason, field }]);
    expect((await task())?.title).toBe('mine');
    expect(await cursor()).toBe(seq);
    expect(await a.adapter.select('SELECT seq FROM _skipped_pull_rows')).toEqual([{ seq }]);
  });

  // A trigger's refusal is a constraint failure whose text names no constraint: only the kind the
  // host gives tells it from a failure that must stop the pull.
  it('refused by the database in a page is stored row by row, and only that row is set aside', async () => {
    await createTask(a, work, { title: 'mine' }, T);
    // Refused however the title arrives: a page inserts a new row with it, a single row updates it.
    for (const change of ['INSERT', 'UPDATE OF title']) {
      await a.adapter.execute(
        `CREATE TRIGGER "refuse ${change}" BEFORE ${change} ON task WHEN NEW.title = 'refused' BEGIN SELECT RAISE(ABORT, 'not this title'); END`,
      );
    }
    try {
      const other = '22222222-2222-7222-8222-222222222222';
      const refused = inject({ entityId: other, value: '{"title":"refused"}' });
      const applied = inject({ field: 'title', value: '"theirs"' });
      await a.client.pullNow();
      expect(await incoming()).toEqual([{ op_id: `pull:${refused}`, reason: 'PULL_APPLY_FAILED', field: null }]);
      expect(await task(other)).toBeUndefined();
      expect((await task())?.title).toBe('theirs');
      expect(await cursor()).toBe(applied);
    } finally {
      for (const change of ['INSERT', 'UPDATE OF title']) await a.adapter.execute(`DROP TRIGGER "refuse ${change}"`);
    }
  });

  it('with a malformed stamp never reaches the clock, and later rows still apply', async () => {
    await createTask(a, work, { title: 'mine' }, T);
    inject({ field: 'title', value: '"bad"', hlc: '99999999999999:0:x' });
    inject({ field: 'title', value: '"worse"', hlc: 'not-a-stamp' });
    inject({ field: 'description', value: '"fine"' });
    await a.client.pullNow();
    expect(await task()).toMatchObject({ title: 'mine', description: 'fine' });
    expect(a.hlcGenerator.tick() < '9999999999999').toBe(true);
    expect(await a.adapter.select("SELECT hlc FROM field_version WHERE hlc NOT LIKE '_____________:______:%'")).toEqual([]);
  });

  it('with a sequence that is not an integer gets an entry and never stops the pull', async () => {
    await createTask(a, work, { title: 'mine' }, T);
    inject({ seq: 2.5, field: 'title', value: '"odd"' });
    const good = inject({ field: 'description', value: '"fine"' });
    await a.client.pullNow();
    await a.client.pullNow();
    expect(await incoming()).toEqual([{ op_id: 'pull:2.5', reason: 'PULL_MALFORMED_ROW', field: 'title' }]);
    expect(await task()).toMatchObject({ title: 'mine', description: 'fine' });
    expect(await cursor()).toBe(good);
  });

  it('sets aside a row whose set-aside creation came a page before, though the next page is read ahead', async () => {
    const other = '22222222-2222-7222-8222-222222222222';
    const create = inject({ value: '{"title":null}' });
    const field = inject({ field: 'description', value: '"later"' });
    inject({ entityId: other, value: '{"title":"other"}' });
    const title = inject({ field: 'title', value: '"after"' });
    // Pages of one row, each here at once: every next page has arrived before this one is stored.
    const log = server.account('alice').log;
    const pullFn: PullFn = ({ since }) => {
      const rest = log.filter((entry) => entry.order > since);
      return Promise.resolve({ rows: rest.slice(0, 1).map((entry) => entry.row), hasMore: rest.length > 1 });
    };
    await pullPages(a.adapter, pullFn, { deviceId: a.deviceId, hlcGenerator: a.hlcGenerator });
    expect(await incoming()).toEqual([
      { op_id: `pull:${create}`, reason: 'PULL_VALUE_REJECTED', field: 'title' },
      { op_id: `pull:${field}`, reason: 'PULL_DEPENDENT_ROW', field: 'description' },
      { op_id: `pull:${title}`, reason: 'PULL_DEPENDENT_ROW', field: 'title' },
    ]);
    expect(await task(other)).toMatchObject({ title: 'other' });
    expect(await cursor()).toBe(title);
  });

  it.each([
    ['a later stamp', later(), 'theirs'],
    ['an equal stamp whose actor differs only in case', 'SAME', 'mine'],
  ])('with %s merges by stamp', async (_, stamp, expected) => {
    await createTask(a, work, { title: 'mine' }, T);
    const local = (await readFieldHlc(a.adapter, 'task', T, 'title')) ?? '';
    const hlc = stamp === 'SAME' ? local.slice(0, 21) + local.slice(21).toUpperCase() : stamp;
    inject({ field: 'title', value: '"theirs"', hlc });
    await a.client.pullNow();
    expect((await task())?.title).toBe(expected);
  });

  it('stores dates, local date-times and instants of their kinds', async () => {
    await createTask(a, work, { title: 'mine' }, T);
    inject({ field: 'planned_date', value: '"2028-02-29"' });
    inject({ field: 'start_local_text', value: '"2028-02-29 09:30"' });
    inject({ field: 'completed_at', value: '"2028-02-29T09:30:00.000+03:30"' });
    await a.client.pullNow();
    expect(await incoming()).toEqual([]);
    const row = (await a.adapter.select('SELECT planned_date, start_local_text, completed_at FROM task WHERE id = ?', [T]))[0];
    expect(row).toEqual({
      planned_date: '2028-02-29',
      start_local_text: '2028-02-29 09:30',
      completed_at: '2028-02-29T09:30:00.000+03:30',
    });
  });

  it('stores a number as its text and an old workspace field under its current name', async () => {
    await createTask(a, work, { title: 'mine' }, T);
    inject({ field: 'priority', value: '3' });
    inject({ entityType: 'workspace', entityId: work, workspaceId: work, field: 'archivedAt', value: '"2026-01-01T00:00:00Z"' });
    await a.client.pullNow();
    expect((await task())?.priority).toBe('3');
    expect((await a.adapter.select('SELECT archived_at FROM workspace WHERE id = ?', [work]))[0]?.archived_at).toBe('2026-01-01T00:00:00Z');
  });

  it.each([
    ['Persian text and an emoji', 'گزارش ۱۴۰۵ 📅', 'گزارش ۱۴۰۵ 📅'],
    ['quotes, backslashes and text that reads as JSON', '"a\\b" {"x":[1]} null', '"a\\b" {"x":[1]} null'],
    ['digits with a leading zero', '007', '007'],
    ['an empty text', '', ''],
    ['a lone surrogate, as a bound text stores it', 'a\uD800b', 'a\uFFFDb'],
  ])('stores %s as sent, in a created row and in a field row alike', async (_, sent, stored) => {
    const [created, edited] = ['21111111-1111-7111-8111-111111111111', '31111111-1111-7111-8111-111111111111'];
    await createTask(a, work, { title: 'mine' }, edited);
    inject({ entityId: created, value: JSON.stringify({ title: 'new', description: sent }) });
    inject({ entityId: edited, field: 'description', value: JSON.stringify(sent) });
    await a.client.pullNow();
    const rows = await a.adapter.select('SELECT id, description FROM task WHERE id IN (?, ?) ORDER BY id', [created, edited]);
    expect(rows).toEqual([
      { id: created, description: stored },
      { id: edited, description: stored },
    ]);
    const records = await a.adapter.select('SELECT entity_id, value FROM _pulled_rows WHERE entity_id IN (?, ?) ORDER BY entity_id', [
      created,
      edited,
    ]);
    // The record is the value encoded again as JSON, which escapes a lone surrogate.
    expect(records.map((r) => JSON.parse(String(r.value)) as unknown)).toEqual([{ title: 'new', description: sent }, sent]);
  });

  it('for a row this device lacks changes nothing and stores no stamp', async () => {
    inject({ field: 'title', value: '"ghost"' });
    await a.client.pullNow();
    expect(await task()).toBeUndefined();
    expect(await readFieldHlc(a.adapter, 'task', T, 'title')).toBeNull();
  });

  it('creates a whole row and applies a field row after it in the same page', async () => {
    inject({ value: '{"title":"new","status":"backlog"}' });
    inject({ field: 'description', value: '"and more"' });
    await a.client.pullNow();
    expect(await task()).toMatchObject({ title: 'new', description: 'and more' });
  });

  it('sets aside the rows that depend on a set-aside creation, and brings both back in order', async () => {
    const create = inject({ value: '{"title":null}' });
    const field = inject({ field: 'description', value: '"later"' });
    await a.client.pullNow();
    expect(await incoming()).toEqual([
      { op_id: `pull:${create}`, reason: 'PULL_VALUE_REJECTED', field: 'title' },
      { op_id: `pull:${field}`, reason: 'PULL_DEPENDENT_ROW', field: 'description' },
    ]);
    // A fixed creation (as an update of the app would make it acceptable) comes back first.
    await a.adapter.execute(
      'UPDATE _skipped_pull_rows SET payload = json_set(payload, \'$.value\', json(\'{"title":"fixed"}\')) WHERE seq = ?',
      [create],
    );
    expect(await reapplySetAsideRows(a.adapter)).toEqual({ reapplied: [create, field], stillSetAside: [] });
    expect(await task()).toMatchObject({ title: 'fixed', description: 'later' });
    expect(await incoming()).toEqual([]);
  });

  it.each([
    ["a later stamp deletes the row at the server's time", () => later(), '2026-03-01T10:00:00.000Z'],
    ['an earlier stamp than the local restore leaves it live', () => '0000000000001:000000:old', null],
  ])('merges a whole-row deletion by stamp: %s', async (_, stamp, expected) => {
    await createTask(a, work, { title: 'mine' }, T);
    await updateTask(a, T, { deleted_at: null });
    inject({ value: null, hlc: stamp(), serverTs: '2026-03-01T10:00:00.000Z' });
    await a.client.pullNow();
    expect((await task())?.deleted_at ?? null).toBe(expected);
  });

  it('ends a pull whose pages promise more but bring nothing', async () => {
    server.faults.answerNext(
      { path: '/sync/pull', count: 50 },
      { status: 200, body: { content: { rows: [], hasMore: true }, messages: [] } },
    );
    const before = server.requests.length;
    await a.client.pullNow();
    expect(server.requests.length - before).toBe(1);
  });
});

describe('a dropped cursor', () => {
  it('runs a full resync that brings rows made elsewhere meanwhile, and keeps the cursor', async () => {
    server.addToken('tb', 'alice');
    const b = await openTestDevice(server, 'tb');
    try {
      const provisional = await workId(b);
      await b.client.pushNow();
      expect(await workId(b)).not.toBe(provisional);
      await createTask(b, await workId(b), { title: 'made elsewhere' }, T);
      await b.client.pushNow();
    } finally {
      await b.db.close();
    }
    const before = await cursor();
    server.dropCursors('alice');
    await a.client.pullNow();
    expect(await task()).toMatchObject({ title: 'made elsewhere' });
    expect(await readFieldHlc(a.adapter, 'task', T, 'title')).toBe(
      server.account('alice').entities.get(`task|${T}`)?.fields.get('title')?.hlc,
    );
    expect(await cursor()).toBe(before);
    // Served again from the floor: nothing more to resync.
    await a.client.pullNow();
    expect(server.requests.filter((r) => r.path === '/sync/full-resync')).toHaveLength(1);
  });
});

describe('a large page', () => {
  it('costs a few host round trips and a few per 400 rows, not some per row, and merges as row by row would', async () => {
    const n = 1_000;
    server.state.pullPageSize = n;
    const ms = String(Date.now() + 60_000).padStart(13, '0');
    const stamp = (counter: number) => `${ms}:${String(counter).padStart(6, '0')}:other-device`;
    const ids = Array.from({ length: 450 }, (_, i) => `11111111-1111-7111-8111-${String(i).padStart(12, '0')}`);
    for (const id of ids) inject({ entityId: id, value: JSON.stringify({ title: `A ${id}` }), hlc: stamp(1) });
    for (const id of ids) inject({ entityId: id, field: 'title', value: JSON.stringify(`B ${id}`), hlc: stamp(3) });
    // Earlier than what the page applied before them: they lose.
    for (const id of ids.slice(0, 100)) inject({ entityId: id, field: 'title', value: '"stale"', hlc: stamp(2) });

    let roundTrips = 0;
    const adapter = a.adapter as unknown as Record<'select' | 'execute' | 'writeAtomic', (...args: unknown[]) => unknown>;
    const originals = { select: adapter.select, execute: adapter.execute, writeAtomic: adapter.writeAtomic };
    for (const method of ['select', 'execute', 'writeAtomic'] as const) {
      adapter[method] = (...args: unknown[]) => {
        roundTrips++;
        return originals[method].apply(a.adapter, args);
      };
    }
    try {
      await a.client.pullNow();
    } finally {
      Object.assign(adapter, originals);
    }

    expect(roundTrips).toBeLessThanOrEqual(12 + 2 * Math.ceil(ids.length / 400));
    const stored = await a.adapter.select(
      "SELECT t.id, t.title, f.hlc FROM task t JOIN field_version f ON f.entity_id = t.id AND f.field = 'title' " +
        "WHERE t.id LIKE '11111111-1111-7111-8111-%' ORDER BY t.id",
    );
    expect(stored).toEqual(ids.map((id) => ({ id, title: `B ${id}`, hlc: stamp(3) })));
  });
});

describe('whole rows in a page', () => {
  it('keep every field a later stamp holds, also one written while the page was on its way', async () => {
    const id = (c: string) => `${c.repeat(8)}-1111-7111-8111-111111111111`;
    const [existing, stampOnly, editedMeanwhile, fresh] = [id('a'), id('b'), id('c'), id('d')];
    await createTask(a, work, { title: 'old' }, editedMeanwhile);
    await createTask(a, work, { title: 'old' }, existing);
    a.skewMs = 120_000;
    await updateTask(a, existing, { title: 'mine, later' });
    // A stamp this device holds for a row it lacks.
    const farStamp = later(0, 'zz-device').replace(/^\d{13}/, String(Date.now() + 600_000).padStart(13, '0'));
    await a.adapter.execute(
      "INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) VALUES ('task', ?, 'title', ?, 'zz')",
      [stampOnly, farStamp],
    );
    for (const id of [existing, stampOnly, editedMeanwhile, fresh]) {
      inject({ entityId: id, value: JSON.stringify({ title: 'theirs', description: 'their notes' }) });
    }
    const interceptor = pullInterceptor(a.adapter);
    const held = interceptor.holdNextPullBatch();
    const pulling = syncClientFor(a, server, interceptor.adapter).pullNow();
    const batch = await held.arrived;
    await updateTask(a, editedMeanwhile, { title: 'edited meanwhile' });
    await batch.release();
    await pulling;

    const rows = await a.adapter.select(
      "SELECT t.id, t.title, t.description, f.actor_id FROM task t LEFT JOIN field_version f ON f.entity_type = 'task' " +
        "AND f.entity_id = t.id AND f.field = 'title' WHERE t.id IN (?, ?, ?, ?) ORDER BY t.id",
      [existing, stampOnly, editedMeanwhile, fresh],
    );
    expect(rows).toEqual([
      { id: existing, title: 'mine, later', description: 'their notes', actor_id: a.deviceId },
      { id: stampOnly, title: '', description: 'their notes', actor_id: 'zz' },
      { id: editedMeanwhile, title: 'edited meanwhile', description: 'their notes', actor_id: a.deviceId },
      { id: fresh, title: 'theirs', description: 'their notes', actor_id: 'other-actor' },
    ]);
  });
});
