import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ensureDeviceId } from '../changelog/device';
import { ENTITY_REGISTRY } from '../changelog/entityRegistry';
import { columnOf, openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import type { DatabaseAdapter } from '../data/adapter';
import { HostRejection } from '../host';
import {
  createWorkspace,
  listProjects,
  listWorkspaces,
  readOpHlc,
  remapProvisionalWorkspace,
  renameWorkspace,
  seedWorkspaces,
  setWorkspaceArchived,
} from './workspaceStore';

let db: TestDatabase;
beforeEach(async () => {
  db = await openTestDatabase();
});
afterEach(() => db.close());

async function outbox(adapter = db.adapter): Promise<{ id: string; entity_id: string; payload: Record<string, unknown> }[]> {
  const rows = await adapter.select('SELECT id, entity_id, payload FROM outbox ORDER BY rowid');
  return rows.map((row) => ({ id: String(row.id), entity_id: String(row.entity_id), payload: JSON.parse(String(row.payload)) }));
}

async function workspaceRows(adapter = db.adapter) {
  return adapter.select(
    'SELECT id, name, color, seed_key, provisional_owner_device_id, archived_at, created_at FROM workspace ORDER BY rowid',
  );
}

describe('the seed of a new database', () => {
  it('makes Work and Home, each with its queued creation', async () => {
    await seedWorkspaces(db.adapter);
    const device = await ensureDeviceId(db.adapter);
    const rows = await workspaceRows();

    expect(rows).toEqual([
      expect.objectContaining({ name: 'Work', color: '#4F46A5', seed_key: 'work', provisional_owner_device_id: device, archived_at: null }),
      expect.objectContaining({ name: 'Home', color: '#0B7A63', seed_key: 'home', provisional_owner_device_id: device, archived_at: null }),
    ]);
    expect(rows[0]?.created_at).toBe(rows[1]?.created_at);
    expect((await outbox()).map((op) => [op.entity_id, op.payload.opType, op.payload.fields, op.payload.seedKey])).toEqual([
      [rows[0]?.id, 'create', { name: 'Work', color: '#4F46A5' }, 'work'],
      [rows[1]?.id, 'create', { name: 'Home', color: '#0B7A63' }, 'home'],
    ]);
    expect((await listWorkspaces(db.adapter)).map((w) => [w.name, w.seedKey])).toEqual([
      ['Work', 'work'],
      ['Home', 'home'],
    ]);
  });

  it('makes one pair when started twice at once, on one adapter or on two', async () => {
    await Promise.all([seedWorkspaces(db.adapter), seedWorkspaces(db.adapter), seedWorkspaces(db.newAdapter())]);
    expect(await columnOf(db.adapter, 'SELECT seed_key FROM workspace ORDER BY rowid')).toEqual(['work', 'home']);
    expect((await outbox()).map((op) => op.payload.seedKey)).toEqual(['work', 'home']);
    expect(await columnOf(db.adapter, 'SELECT COUNT(DISTINCT entity_id) FROM field_version')).toEqual(['2']);
  });

  it('never leaves a queued creation for a seed that lost the race, even when a batch fails', async () => {
    await seedWorkspaces(db.adapter);
    // A second start that looked before the first one's seeds were there, and whose second
    // batch fails.
    const late = db.newAdapter();
    let batches = 0;
    const racing: DatabaseAdapter = {
      open: () => late.open(),
      execute: (sql, params) => late.execute(sql, params),
      select: (sql, params) => (sql === 'SELECT id FROM workspace LIMIT 1' ? Promise.resolve([]) : late.select(sql, params)),
      writeAtomic: (statements) =>
        ++batches === 2 ? Promise.reject(new HostRejection('disk I/O error', 'io')) : late.writeAtomic(statements),
    };
    await expect(seedWorkspaces(racing)).rejects.toThrow('disk I/O error');
    const ids = await columnOf(db.adapter, 'SELECT id FROM workspace');
    expect(ids).toHaveLength(2);
    for (const op of await outbox()) expect(ids).toContain(op.entity_id);
    expect(await columnOf(db.adapter, 'SELECT COUNT(DISTINCT entity_id) FROM field_version')).toEqual(['2']);
  });

  it('moves tasks without a workspace into Work at the first start only', async () => {
    await db.adapter.execute("INSERT INTO task (id, title, created_at) VALUES ('old', 'from before', 'x')");
    await seedWorkspaces(db.adapter);
    const work = (await listWorkspaces(db.adapter))[0]!.id;
    await db.adapter.execute("INSERT INTO task (id, title, created_at) VALUES ('later', 'no workspace', 'x')");

    await seedWorkspaces(db.newAdapter());

    expect(await db.adapter.select('SELECT id, workspace_id FROM task ORDER BY id')).toEqual([
      { id: 'later', workspace_id: null },
      { id: 'old', workspace_id: work },
    ]);
    expect(await columnOf(db.adapter, 'SELECT COUNT(*) FROM workspace')).toEqual(['2']);
  });

  it('keeps Work when Home fails, and does not seed again later', async () => {
    await db.adapter.execute(
      "CREATE TRIGGER refuse_home BEFORE INSERT ON workspace WHEN NEW.seed_key = 'home' BEGIN SELECT RAISE(ABORT, 'disk full'); END",
    );
    await expect(seedWorkspaces(db.adapter)).rejects.toSatisfy((reason) => String(reason).includes('disk full'));
    await db.adapter.execute('DROP TRIGGER refuse_home');

    await seedWorkspaces(db.newAdapter());

    expect(await columnOf(db.adapter, 'SELECT seed_key FROM workspace')).toEqual(['work']);
    expect(await outbox()).toHaveLength(1);
  });
});

describe('workspaces of the user', () => {
  it('list after the seeds by creation, archived ones included, with normalised names', async () => {
    await seedWorkspaces(db.adapter);
    const first = await createWorkspace(db.adapter, 'كار ۱۴۰۳', '#112233');
    const second = await createWorkspace(db.adapter, '  Side  ', '#445566');
    await setWorkspaceArchived(db.adapter, first, true);
    await setWorkspaceArchived(db.adapter, (await listWorkspaces(db.adapter))[1]!.id, true);

    const list = await listWorkspaces(db.adapter);

    expect(list.map((w) => [w.name, w.seedKey, w.archivedAt === null])).toEqual([
      ['Work', 'work', true],
      ['Home', 'home', false],
      ['کار 1403', null, false],
      ['  Side  ', null, true],
    ]);
    expect(list[2]).toMatchObject({ id: first, color: '#112233' });
    expect(list[3]?.id).toBe(second);
  });

  it('queue one operation per change, under the workspace as its own scope', async () => {
    const id = await createWorkspace(db.adapter, 'Side', '#445566');
    await renameWorkspace(db.adapter, id, 'يک');
    await setWorkspaceArchived(db.adapter, id, true);
    await setWorkspaceArchived(db.adapter, id, false);

    const ops = await outbox();
    expect(new Set(ops.map((op) => op.id)).size).toBe(4);
    expect(ops.map((op) => [op.entity_id, op.payload.opType, op.payload.workspaceId, op.payload.fields])).toEqual([
      [id, 'create', id, { name: 'Side', color: '#445566' }],
      [id, 'update', id, { name: 'یک' }],
      [id, 'update', id, { archived_at: expect.stringMatching(/^\d{4}-\d\d-\d\dT/) }],
      [id, 'update', id, { archived_at: null }],
    ]);
    expect(ops[0]?.payload.seedKey).toBeNull();
    expect('seedKey' in ops[1]!.payload).toBe(false);
    expect((await listWorkspaces(db.adapter))[0]).toMatchObject({ name: 'یک', archivedAt: null });
  });

  it('lists every project by creation', async () => {
    await db.adapter.execute(
      "INSERT INTO project (id, workspace_id, name, color, created_at, status, target_date) VALUES ('p2', 'w', 'B', '#000000', '2026-02-01', 'on_hold', '2026-03-01'), ('p1', 'w', 'A', '#111111', '2026-01-01', 'active', NULL)",
    );
    expect((await listProjects(db.adapter)).map((p) => [p.id, p.status, p.targetDate, p.description])).toEqual([
      ['p1', 'active', null, null],
      ['p2', 'on_hold', '2026-03-01', null],
    ]);
  });
});

describe('the stamp of a queued operation', () => {
  it.each([
    ['a stamp', '{"opType":"create","hlc":"1700000000000:000000:d"}', '1700000000000:000000:d'],
    ['an empty stamp', '{"hlc":""}', null],
    ['no stamp', '{"opType":"create"}', null],
    ['a stamp that is not text', '{"hlc":12}', null],
    ['text that is not JSON', 'not json', null],
    ['JSON null', 'null', null],
  ])('reads %s', async (_, payload, expected) => {
    await db.adapter.execute("INSERT INTO outbox VALUES ('op', 'workspace', 'w', ?, 'x')", [payload]);
    expect(await readOpHlc(db.adapter, 'op')).toBe(expected);
  });

  it('is null for an operation that is not queued', async () => {
    expect(await readOpHlc(db.adapter, 'missing')).toBeNull();
  });
});

describe('moving a workspace to the id the server keeps', () => {
  const kCanonical = 'canonical-work';

  // One row in every workspace-scoped table, with each required column filled.
  async function fillEveryTable(adapter: DatabaseAdapter, workspaceId: string): Promise<string[]> {
    const tables: string[] = [];
    for (const definition of ENTITY_REGISTRY.values()) {
      if (definition.scope !== 'workspace') continue;
      const columns = await adapter.select(`PRAGMA table_info(${definition.entityType})`);
      const required = columns.filter((c) => c.notnull === 1 && c.name !== 'workspace_id').map((c) => String(c.name));
      const names = ['workspace_id', ...required];
      await adapter.execute(`INSERT INTO ${definition.entityType} (${names.join(', ')}) VALUES (${names.map(() => '?').join(', ')})`, [
        workspaceId,
        ...required.map((name) => (name === 'id' ? `${definition.entityType}-1` : 'x')),
      ]);
      tables.push(definition.entityType);
    }
    return tables;
  }

  async function seededWork(): Promise<{ id: string; opId: string }> {
    await seedWorkspaces(db.adapter);
    const work = (await listWorkspaces(db.adapter))[0]!;
    return { id: work.id, opId: (await outbox()).find((op) => op.entity_id === work.id)!.id };
  }

  async function stampsOf(id: string) {
    return db.adapter.select("SELECT field, hlc FROM field_version WHERE entity_type = 'workspace' AND entity_id = ? ORDER BY field", [id]);
  }

  it.each([
    ['the ids are equal', (work: { id: string }) => work.id],
    ['the workspace is gone', () => kCanonical],
  ])('only drops the resolved operation when %s', async (_, canonicalOf) => {
    const work = await seededWork();
    const provisionalId = canonicalOf(work) === work.id ? work.id : 'gone';
    const before = await workspaceRows();

    await remapProvisionalWorkspace(db.adapter, { provisionalId, canonicalId: canonicalOf(work), resolvedOpId: work.opId });

    expect(await workspaceRows()).toEqual(before);
    expect((await outbox()).map((op) => op.id)).not.toContain(work.opId);
    expect(await outbox()).toHaveLength(1);
  });

  it('takes everything to a canonical id that is new here', async () => {
    const work = await seededWork();
    const provisional = (await workspaceRows())[0]!;
    const tables = await fillEveryTable(db.adapter, work.id);
    await db.adapter.execute("INSERT INTO outbox VALUES ('task-op', 'task', 'task-1', ?, 'x')", [
      JSON.stringify({ opType: 'update', workspaceId: work.id, fields: { title: 'x' } }),
    ]);

    await remapProvisionalWorkspace(db.adapter, { provisionalId: work.id, canonicalId: kCanonical, resolvedOpId: work.opId });

    expect(await workspaceRows()).toEqual([
      expect.objectContaining({ name: 'Home' }),
      { ...provisional, id: kCanonical, provisional_owner_device_id: null },
    ]);
    for (const table of tables) {
      expect(await columnOf(db.adapter, `SELECT workspace_id FROM ${table}`), table).toEqual([kCanonical]);
    }
    const ops = await outbox();
    expect(ops.map((op) => op.id)).not.toContain(work.opId);
    expect(ops.find((op) => op.id === 'task-op')?.payload.workspaceId).toBe(kCanonical);
    expect(await stampsOf(work.id)).toEqual([]);
    expect(await stampsOf(kCanonical)).toEqual([]);
  });

  it.each([
    ['keeps its own seed key', 'home', 'home'],
    ['takes the seed key it lacks', null, 'work'],
  ])('leaves an existing canonical workspace that %s', async (_, seedKey, expected) => {
    const work = await seededWork();
    await db.adapter.execute("INSERT INTO workspace (id, name, color, seed_key, created_at) VALUES (?, 'Theirs', '#000000', ?, 'x')", [
      kCanonical,
      seedKey,
    ]);
    await remapProvisionalWorkspace(db.adapter, { provisionalId: work.id, canonicalId: kCanonical, resolvedOpId: work.opId });
    expect(await db.adapter.select('SELECT name, seed_key FROM workspace WHERE id = ?', [kCanonical])).toEqual([
      { name: 'Theirs', seed_key: expected },
    ]);
  });

  it.each([
    ['an older canonical stamp', '1000000000000:000000:other', true],
    ['no canonical stamp', null, true],
    ['a later canonical stamp', '9000000000000:000000:other', false],
  ])('carries a rename made here, with its name, over %s', async (_, canonicalStamp, carried) => {
    const work = await seededWork();
    await db.adapter.execute("INSERT INTO workspace (id, name, color, seed_key, created_at) VALUES (?, 'Work', '#4F46A5', 'work', 'x')", [
      kCanonical,
    ]);
    if (canonicalStamp !== null) {
      await db.adapter.execute("INSERT INTO field_version VALUES ('workspace', ?, 'name', ?, 'other')", [kCanonical, canonicalStamp]);
    }
    await renameWorkspace(db.adapter, work.id, 'Office');
    const renameStamp = (await stampsOf(work.id)).find((s) => s.field === 'name')!.hlc;

    await remapProvisionalWorkspace(db.adapter, { provisionalId: work.id, canonicalId: kCanonical, resolvedOpId: work.opId });

    // The creation's own stamp of colour never moves over.
    expect(await stampsOf(kCanonical)).toEqual(
      carried || canonicalStamp !== null ? [{ field: 'name', hlc: carried ? renameStamp : canonicalStamp }] : [],
    );
    expect(await columnOf(db.adapter, 'SELECT name FROM workspace WHERE id = ?', [kCanonical])).toEqual([carried ? 'Office' : 'Work']);
    const rename = (await outbox()).find((op) => op.payload.opType === 'update');
    expect(rename?.entity_id).toBe(kCanonical);
  });

  it('carries an archive made here to a canonical id that is new here', async () => {
    const work = await seededWork();
    await setWorkspaceArchived(db.adapter, work.id, true);
    const archivedAt = (await listWorkspaces(db.adapter))[0]!.archivedAt;

    await remapProvisionalWorkspace(db.adapter, { provisionalId: work.id, canonicalId: kCanonical, resolvedOpId: work.opId });

    expect((await listWorkspaces(db.adapter)).find((w) => w.id === kCanonical)?.archivedAt).toBe(archivedAt);
    expect((await stampsOf(kCanonical)).map((s) => s.field)).toEqual(['archived_at']);
  });

  it('changes nothing when a late statement of the move fails', async () => {
    const work = await seededWork();
    await fillEveryTable(db.adapter, work.id);
    await db.adapter.execute("CREATE TRIGGER refuse BEFORE DELETE ON workspace BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const snapshot = async () => ({
      workspaces: await workspaceRows(),
      tasks: await db.adapter.select('SELECT id, workspace_id FROM task'),
      stamps: await db.adapter.select('SELECT * FROM field_version ORDER BY entity_id, field'),
      outbox: await outbox(),
    });
    const before = await snapshot();

    const move = remapProvisionalWorkspace(db.adapter, { provisionalId: work.id, canonicalId: kCanonical, resolvedOpId: work.opId });

    await expect(move).rejects.toSatisfy((reason) => String(reason).includes('refused'));
    expect(await snapshot()).toEqual(before);
  });
});
