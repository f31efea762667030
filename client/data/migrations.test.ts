import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter, SqlParam } from './adapter';
import { ALL_FIELDS, MIGRATIONS, addMissingColumns, canonicalWorkspaceField, payloadFieldNames, runMigrations } from './migrations';
import { bridgeDatabases, failingOnce, readSchema, type ColumnInfo } from '../test-support/bridgeDatabases';

const openDatabase = bridgeDatabases();

// The schema after the last migration: columns in order; TEXT unless INTEGER,
// NN = NOT NULL, PK or PKn = place in the primary key.
const kSchema: Record<string, string> = {
  task:
    'id PK, title NN, created_at NN, workspace_id, description, project_id, priority, start_instant, end_instant, ' +
    'tz_id, start_local_text, end_local_text, board_order, external_source, external_ref, external_version, ' +
    "deleted_at, status NN DEFAULT 'backlog', waiting_on, planned_date, resurface_date, review_interval, " +
    'reminder_offset_min, completed_at, deadline, plan_date, reminder_at_instant, reminder_at_tz_id, ' +
    'reminder_at_local_text, snoozed_until, snooze_kind, reminder_acked_trigger',
  outbox: 'id PK, entity_type NN, entity_id NN, payload NN, created_at NN',
  device: 'device_id PK, last_acked_seq INTEGER NN DEFAULT 0, actor_id, server_min_protocol_version INTEGER, clock_skew_flag_at',
  _pulled_rows: 'seq INTEGER PK, entity_type NN, entity_id NN, field, value',
  workspace: 'id PK, name NN, color NN, seed_key, provisional_owner_device_id, archived_at, created_at NN',
  project: "id PK, workspace_id NN, name NN, color NN, created_at NN, description, status NN DEFAULT 'active', target_date",
  field_version: 'entity_type NN PK1, entity_id NN PK2, field NN PK3, hlc NN, actor_id NN',
  needs_attention:
    'op_id PK, task_id, reason, quarantined_at NN, kind, entity_type, entity_id, field, seq INTEGER, correlation_id, ' +
    'op_type, trace_id',
  _skipped_pull_rows: 'seq INTEGER PK, entity_type NN, entity_id NN, payload NN, skipped_at NN',
  _sync_marker: 'name PK, value NN, recorded_at NN',
  checklist_item: "id PK, workspace_id, task_id NN, text NN, done NN DEFAULT '0', order_key, deleted_at",
  comment: 'id PK, workspace_id, task_id NN, body NN, edited_at, deleted_at',
  text_override: 'id PK, locale NN, key NN, text',
  setting: 'id PK, key NN, value, deleted_at',
  _device_reminder_choice: 'subject_id NN PK1, device_id NN PK2, show_reminders INTEGER NN, answered_at NN',
  note: 'id PK, workspace_id NN, title NN, project_id, edited_at, deleted_at',
  note_block: 'id PK, workspace_id NN, note_id NN, kind NN, text, order_key, conflict_of, device_label, deleted_at, section',
  note_task_link: 'id PK, workspace_id NN, note_id NN, task_id NN, deleted_at',
  meeting_note:
    'id PK, workspace_id NN, note_id NN, start_instant, end_instant, tz_id, start_local_text, end_local_text, ' + 'attendees, deleted_at',
  action_item: 'id PK, workspace_id NN, note_id NN, text NN, owner, due_date, order_key, task_id, dismissed_at, deleted_at',
  brainstorm: 'id PK, workspace_id NN, title NN, edited_at, deleted_at',
  cluster: 'id PK, workspace_id NN, brainstorm_id NN, name NN, order_key NN, deleted_at',
  idea_card: 'id PK, workspace_id NN, brainstorm_id NN, cluster_id, text NN, order_key NN, task_id, deleted_at',
  _migrations: 'id INTEGER PK, applied_at NN',
};

function expectedColumns(list: string): ColumnInfo[] {
  return list.split(', ').map((column) => {
    const match = /^(\w+)( INTEGER)?( NN)?(?: DEFAULT (\S+))?(?: PK(\d)?)?$/.exec(column);
    if (!match) throw new Error(`bad column ${column}`);
    const [, name = '', integer, notNull, defaultValue, pkPlace] = match;
    return {
      name,
      type: integer ? 'INTEGER' : 'TEXT',
      notnull: notNull ? 1 : 0,
      dflt_value: defaultValue ?? null,
      pk: column.includes(' PK') ? Number(pkPlace ?? 1) : 0,
    };
  });
}

const kNames = [
  'create_task_and_outbox',
  'create_local_device_cursor',
  'create_workspace_and_task_workspace_id',
  'task_full_fields_and_projects',
  'create_local_field_version',
  'create_local_needs_attention',
  'create_device_actor_id',
  'add_needs_attention_columns',
  'create_skipped_pull_rows',
  'add_device_protocol_and_clock_columns',
  'repair_seed_workspace_field_versions',
  'rewrite_archived_at_field_name',
  'add_needs_attention_op_type',
  'create_sync_marker',
  'add_task_placement_fields',
  'create_checklist_item',
  'create_comment',
  'add_project_description_status_target_date',
  'add_needs_attention_trace_id',
  'create_text_override',
  'create_setting',
  'add_task_plan_date',
  'add_task_reminder_state',
  'create_device_reminder_choice',
  'create_notes',
  'create_meeting_notes',
  'create_brainstorms',
];

/** Brings a database to version n the way an older build of the page did. */
async function migrateTo(adapter: DatabaseAdapter, n: number): Promise<void> {
  await adapter.execute('CREATE TABLE IF NOT EXISTS _migrations (id INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)');
  for (const migration of MIGRATIONS.slice(0, n)) {
    await migration.up(adapter, new Date('2024-01-01T00:00:00.000Z'));
    await adapter.execute('INSERT INTO _migrations (id, applied_at) VALUES (?, ?)', [migration.id, '2024-01-01T00:00:00.000Z']);
  }
}

async function recordedIds(adapter: DatabaseAdapter): Promise<number[]> {
  return (await adapter.select('SELECT id FROM _migrations ORDER BY id')).map((row) => Number(row.id));
}

async function markers(adapter: DatabaseAdapter) {
  return adapter.select('SELECT name, value FROM _sync_marker');
}

const oneToN = (n: number) => Array.from({ length: n }, (_, i) => i + 1);

let freshSchema: Awaited<ReturnType<typeof readSchema>> | undefined;
async function fresh() {
  if (!freshSchema) {
    const { adapter } = openDatabase();
    await runMigrations(adapter);
    freshSchema = await readSchema(adapter);
  }
  return freshSchema;
}

describe('the migration list', () => {
  it('holds the 27 named migrations in id order', () => {
    expect(MIGRATIONS.map((m) => [m.id, m.name])).toEqual(kNames.map((name, i) => [i + 1, name]));
  });
});

describe('a new database', () => {
  it('reaches migration 27 with every table, both indexes and the fresh-install marker', async () => {
    const { adapter } = openDatabase();
    const before = Date.now();
    await runMigrations(adapter);
    const rows = await adapter.select('SELECT id, applied_at FROM _migrations ORDER BY id');
    expect(rows.map((row) => row.id)).toEqual(oneToN(27));
    for (const row of rows) {
      expect(row.applied_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      expect(Date.parse(String(row.applied_at))).toBeGreaterThanOrEqual(before - 1000);
    }

    const schema = await readSchema(adapter);
    const tables = schema.objects.filter((o) => o.type === 'table').map((o) => o.name);
    expect(tables.sort()).toEqual(Object.keys(kSchema).sort());
    expect(tables).toHaveLength(24);
    for (const [table, list] of Object.entries(kSchema)) expect(schema.columns[table], table).toEqual(expectedColumns(list));

    // SQLite's own indexes behind TEXT primary keys have no SQL text.
    const indexes = schema.objects.filter((o) => o.type === 'index' && o.sql !== null);
    expect(indexes.map((o) => [o.name, o.tbl_name])).toEqual([
      ['ix_checklist_item_task_order', 'checklist_item'],
      ['ix_comment_task_id', 'comment'],
    ]);
    const indexColumns = async (name: string) => (await adapter.select(`PRAGMA index_info(${name})`)).map((row) => row.name);
    expect(await indexColumns('ix_checklist_item_task_order')).toEqual(['task_id', 'order_key', 'id']);
    expect(await indexColumns('ix_comment_task_id')).toEqual(['task_id', 'id']);
    expect(schema.objects.filter((o) => o.type === 'view' || o.type === 'trigger')).toEqual([]);

    const [marker] = await adapter.select('SELECT name, value, recorded_at FROM _sync_marker');
    expect(marker).toMatchObject({ name: 'post_upgrade_pass', value: 'fresh-install' });
    expect(String(marker?.recorded_at)).toMatch(/Z$/);
  });

  it('records the moment it is given as the run and the fresh-install marker', async () => {
    const { adapter } = openDatabase();
    await runMigrations(adapter, new Date('2031-05-06T07:08:09.000Z'));
    expect(await adapter.select('SELECT DISTINCT applied_at FROM _migrations')).toEqual([{ applied_at: '2031-05-06T07:08:09.000Z' }]);
    expect(await adapter.select('SELECT recorded_at FROM _sync_marker')).toEqual([{ recorded_at: '2031-05-06T07:08:09.000Z' }]);
  });

  it('gives new rows the declared defaults', async () => {
    const { adapter } = openDatabase();
    await runMigrations(adapter);
    await adapter.execute("INSERT INTO task (id, title, created_at) VALUES ('t', 'x', 'now')");
    await adapter.execute("INSERT INTO project (id, workspace_id, name, color, created_at) VALUES ('p', 'w', 'n', 'c', 'now')");
    await adapter.execute("INSERT INTO checklist_item (id, task_id, text) VALUES ('c', 't', 'x')");
    await adapter.execute("INSERT INTO device (device_id) VALUES ('d')");
    expect(await adapter.select('SELECT status FROM task')).toEqual([{ status: 'backlog' }]);
    expect(await adapter.select('SELECT status FROM project')).toEqual([{ status: 'active' }]);
    expect(await adapter.select('SELECT done FROM checklist_item')).toEqual([{ done: '0' }]);
    expect(await adapter.select('SELECT last_acked_seq FROM device')).toEqual([{ last_acked_seq: 0 }]);
  });
});

describe('running again', () => {
  it('changes nothing on a current database after a restart', async () => {
    const first = openDatabase();
    await runMigrations(first.adapter);
    const schema = await readSchema(first.adapter);
    const recorded = await first.adapter.select('SELECT id, applied_at FROM _migrations ORDER BY id');
    const marker = await first.adapter.select('SELECT * FROM _sync_marker');

    const restarted = await first.reopen();
    const seen: string[] = [];
    const watching: DatabaseAdapter = {
      ...restarted.adapter,
      open: () => restarted.adapter.open(),
      execute: (sql, params) => (seen.push(sql), restarted.adapter.execute(sql, params)),
      select: (sql, params) => (seen.push(sql), restarted.adapter.select(sql, params)),
      writeAtomic: (statements) => (seen.push(...statements.map((s) => s.sql)), restarted.adapter.writeAtomic(statements)),
    };
    await runMigrations(watching);
    expect(seen).toEqual([
      'CREATE TABLE IF NOT EXISTS _migrations (id INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)',
      'SELECT id FROM _migrations',
    ]);
    expect(await readSchema(restarted.adapter)).toEqual(schema);
    expect(await restarted.adapter.select('SELECT id, applied_at FROM _migrations ORDER BY id')).toEqual(recorded);
    expect(await restarted.adapter.select('SELECT * FROM _sync_marker')).toEqual(marker);
  });

  it('shares one run between callers of the same adapter', async () => {
    const { adapter } = openDatabase();
    let creates = 0;
    const counting: DatabaseAdapter = {
      open: () => adapter.open(),
      execute: (sql, params) => {
        if (sql.startsWith('CREATE TABLE IF NOT EXISTS _migrations')) creates += 1;
        return adapter.execute(sql, params);
      },
      select: (sql, params) => adapter.select(sql, params),
      writeAtomic: (statements) => adapter.writeAtomic(statements),
    };
    const first = runMigrations(counting);
    const second = runMigrations(counting);
    expect(second).toBe(first);
    await Promise.all([first, second]);
    await runMigrations(counting);
    expect(creates).toBe(1);
    expect(await recordedIds(adapter)).toEqual(oneToN(27));
  });
});

describe('an older database', () => {
  it.each(Array.from({ length: 27 }, (_, n) => n))('at version %i migrates to the same schema as a new one', async (n) => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, n);
    await runMigrations(adapter);
    expect(await recordedIds(adapter)).toEqual(oneToN(27));
    expect(await readSchema(adapter)).toEqual(await fresh());
  });

  it('keeps its rows, which take the new defaults, and gets no fresh-install marker', async () => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, 4);
    await adapter.execute(
      "INSERT INTO task (id, title, created_at, workspace_id, board_order) VALUES ('t1', 'Old task', '2024-01-01', 'w', 'V')",
    );
    await runMigrations(adapter);
    expect(await adapter.select('SELECT id, title, workspace_id, board_order, status, plan_date FROM task')).toEqual([
      { board_order: 'V', id: 't1', plan_date: null, status: 'backlog', title: 'Old task', workspace_id: 'w' },
    ]);
    expect(await markers(adapter)).toEqual([]);
  });

  it.each<[string, string]>([
    ['a task', "INSERT INTO task (id, title, created_at) VALUES ('t', 'x', 'now')"],
    ['a project', "INSERT INTO project (id, workspace_id, name, color, created_at) VALUES ('p', 'w', 'n', 'c', 'now')"],
    ['a workspace', "INSERT INTO workspace (id, name, color, created_at) VALUES ('w', 'Work', '#fff', 'now')"],
  ])('holding only %s when it reaches migration 14 gets no fresh-install marker', async (_what, insert) => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, 13);
    await adapter.execute(insert);
    await runMigrations(adapter);
    expect(await markers(adapter)).toEqual([]);
  });

  it('that is empty when it reaches migration 14 gets the marker', async () => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, 13);
    await runMigrations(adapter);
    expect(await markers(adapter)).toEqual([{ name: 'post_upgrade_pass', value: 'fresh-install' }]);
  });
});

describe('a run that fails part way', () => {
  const matches =
    (text: string, id?: number) =>
    (sql: string, params: readonly SqlParam[]): boolean =>
      sql.includes(text) && (id === undefined || params[0] === id);

  it('keeps what ran, is forgotten, and the next call finishes', async () => {
    const { adapter } = openDatabase();
    const flaky = failingOnce(adapter, matches('CREATE INDEX IF NOT EXISTS ix_comment_task_id'), 'disk I/O error');
    await expect(runMigrations(flaky)).rejects.toThrow('disk I/O error');
    expect(await recordedIds(adapter)).toEqual(oneToN(16));
    expect((await readSchema(adapter)).columns.comment).toBeDefined();
    await runMigrations(flaky);
    expect(await recordedIds(adapter)).toEqual(oneToN(27));
    expect(await readSchema(adapter)).toEqual(await fresh());
  });

  it.each<[string, string, number | undefined]>([
    ['migration 20 ran but was not recorded', 'INSERT INTO _migrations', 20],
    ['migration 22 ran but was not recorded', 'INSERT INTO _migrations', 22],
    ['migration 23 stopped after three of its six columns', 'ADD COLUMN snoozed_until', undefined],
    ['migration 23 ran but was not recorded', 'INSERT INTO _migrations', 23],
    ['migration 26 stopped after its tables', 'ADD COLUMN section', undefined],
  ])('succeeds on a repeat after %s', async (_name, text, id) => {
    const first = openDatabase();
    await expect(runMigrations(failingOnce(first.adapter, matches(text, id)))).rejects.toThrow('injected failure');
    const restarted = await first.reopen();
    await runMigrations(restarted.adapter);
    expect(await recordedIds(restarted.adapter)).toEqual(oneToN(27));
    expect(await readSchema(restarted.adapter)).toEqual(await fresh());
  });

  it('succeeds when plan_date was added outside the runner', async () => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, 21);
    await adapter.execute('ALTER TABLE task ADD COLUMN plan_date TEXT');
    await runMigrations(adapter);
    expect(await recordedIds(adapter)).toEqual(oneToN(27));
    expect(await readSchema(adapter)).toEqual(await fresh());
  });

  it('rejects with the host error text of the failing statement', async () => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, 16);
    // A table of that name made by something else lacks the column the index needs.
    await adapter.execute('CREATE TABLE comment (id TEXT PRIMARY KEY, body TEXT)');
    const failure: unknown = await runMigrations(adapter).then(
      () => 'resolved',
      (reason: unknown) => reason,
    );
    expect(String(failure)).toMatch(
      /^no such column: task_id in CREATE INDEX IF NOT EXISTS ix_comment_task_id ON comment \(task_id, id\) at offset \d+$/,
    );
    expect(await recordedIds(adapter)).toEqual(oneToN(16));
  });
});

describe('addMissingColumns', () => {
  it('adds only the missing columns, in list order', async () => {
    const { adapter } = openDatabase();
    await adapter.execute('CREATE TABLE t (a TEXT, c TEXT)');
    await addMissingColumns(adapter, 't', [
      ['b', 'INTEGER'],
      ['c', 'TEXT'],
      ['d', "TEXT NOT NULL DEFAULT 'x'"],
    ]);
    const columns = (await readSchema(adapter)).columns.t?.map((c) => [c.name, c.type, c.dflt_value]);
    expect(columns).toEqual([
      ['a', 'TEXT', null],
      ['c', 'TEXT', null],
      ['b', 'INTEGER', null],
      ['d', 'TEXT', "'x'"],
    ]);
  });
});

describe('needs-attention backfill', () => {
  it('marks old entries outgoing and points task entries at their task, leaving others alone', async () => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, 7);
    await adapter.execute(
      "INSERT INTO needs_attention (op_id, task_id, reason, quarantined_at) VALUES ('op1', 't1', 'r', 'now'), ('op2', NULL, 'r', 'now')",
    );
    await runMigrations(adapter);
    await adapter.execute(
      "INSERT INTO needs_attention (op_id, task_id, quarantined_at, kind, entity_type, entity_id) VALUES ('op3', 't3', 'now', 'incoming', 'note', 'n3')",
    );
    // The backfill is repeatable and does not touch entries that already say what they are.
    await MIGRATIONS[7]?.up(adapter, new Date());
    expect(await adapter.select('SELECT op_id, kind, entity_type, entity_id FROM needs_attention ORDER BY op_id')).toEqual([
      { entity_id: 't1', entity_type: 'task', kind: 'outgoing', op_id: 'op1' },
      { entity_id: null, entity_type: null, kind: 'outgoing', op_id: 'op2' },
      { entity_id: 'n3', entity_type: 'note', kind: 'incoming', op_id: 'op3' },
    ]);
  });
});

describe('payload field names', () => {
  it.each<[string, readonly string[] | typeof ALL_FIELDS]>([
    ['{"fields":{"name":"Work","color":"#fff"}}', ['name', 'color']],
    ['{"op":"update","fields":{}}', []],
    ['{"fields":null}', ALL_FIELDS],
    ['{"fields":["name"]}', ALL_FIELDS],
    ['{"fields":"name"}', ALL_FIELDS],
    ['{"op":"create"}', ALL_FIELDS],
    ['not json', ALL_FIELDS],
    ['null', ALL_FIELDS],
    ['7', ALL_FIELDS],
    ['', ALL_FIELDS],
  ])('of %j', (payload, expected) => {
    expect(payloadFieldNames(payload)).toEqual(expected);
  });

  it('maps only the legacy archive field to its column name', () => {
    expect(['archivedAt', 'archived_at', 'name', 'ArchivedAt'].map(canonicalWorkspaceField)).toEqual([
      'archived_at',
      'archived_at',
      'name',
      'ArchivedAt',
    ]);
  });
});

const kStamp = (ms: number, actor = 'dev') => `${String(ms).padStart(13, '0')}:000000:${actor}`;

async function insertWorkspace(adapter: DatabaseAdapter, id: string, seedKey: string | null) {
  await adapter.execute('INSERT INTO workspace (id, name, color, seed_key, created_at) VALUES (?, ?, ?, ?, ?)', [
    id,
    id,
    '#000',
    seedKey,
    'now',
  ]);
}

async function insertStamp(adapter: DatabaseAdapter, entityId: string, field: string, hlc: string, actor = 'dev', type = 'workspace') {
  await adapter.execute('INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) VALUES (?, ?, ?, ?, ?)', [
    type,
    entityId,
    field,
    hlc,
    actor,
  ]);
}

async function queueOp(adapter: DatabaseAdapter, id: string, entityId: string, payload: string, type = 'workspace') {
  await adapter.execute('INSERT INTO outbox (id, entity_type, entity_id, payload, created_at) VALUES (?, ?, ?, ?, ?)', [
    id,
    type,
    entityId,
    payload,
    'now',
  ]);
}

describe('repair of seeded workspace stamps', () => {
  it('keeps the stamps that queued operations carry and drops the rest', async () => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, 10);
    const fields = ['name', 'color', 'archived_at'];
    const cases: [id: string, seed: string | null, payloads: string[]][] = [
      ['carries-name-color', 'work', ['{"fields":{"name":"W","color":"#1"}}']],
      ['unreadable-payload', 'home', ['not json']],
      ['nothing-queued', 'work', []],
      ['not-seeded', null, []],
      ['legacy-archive-name', 'home', ['{"fields":{"archivedAt":"2024-01-01"}}']],
      ['one-unreadable-of-two', 'work', ['{"fields":{"name":"W"}}', '{"fields":"x"}']],
      // Once a workspace stands for every field, a later readable payload does not narrow it.
      ['unreadable-then-named', 'home', ['{"fields":"x"}', '{"fields":{"name":"W"}}']],
    ];
    for (const [id, seed, payloads] of cases) {
      await insertWorkspace(adapter, id, seed);
      for (const field of fields) await insertStamp(adapter, id, field, kStamp(1));
      for (const [i, payload] of payloads.entries()) await queueOp(adapter, `${id}-op${i}`, id, payload);
    }
    await insertWorkspace(adapter, 'legacy-stamp', 'work');
    await insertStamp(adapter, 'legacy-stamp', 'archivedAt', kStamp(1));
    await insertStamp(adapter, 'legacy-stamp', 'name', kStamp(1));
    await queueOp(adapter, 'legacy-stamp-op', 'legacy-stamp', '{"fields":{"archived_at":"x"}}');
    // A task stamp with a workspace's id is not a workspace stamp.
    await insertStamp(adapter, 'nothing-queued', 'title', kStamp(1), 'dev', 'task');

    await runMigrations(adapter);
    const rows = await adapter.select('SELECT entity_type, entity_id, field FROM field_version ORDER BY entity_type, entity_id, field');
    const left = rows.map((row) => `${row.entity_type}/${row.entity_id}/${row.field}`);
    expect(left).toEqual([
      'task/nothing-queued/title',
      'workspace/carries-name-color/color',
      'workspace/carries-name-color/name',
      'workspace/legacy-archive-name/archived_at',
      'workspace/legacy-stamp/archived_at',
      'workspace/not-seeded/archived_at',
      'workspace/not-seeded/color',
      'workspace/not-seeded/name',
      'workspace/one-unreadable-of-two/archived_at',
      'workspace/one-unreadable-of-two/color',
      'workspace/one-unreadable-of-two/name',
      'workspace/unreadable-payload/archived_at',
      'workspace/unreadable-payload/color',
      'workspace/unreadable-payload/name',
      'workspace/unreadable-then-named/archived_at',
      'workspace/unreadable-then-named/color',
      'workspace/unreadable-then-named/name',
    ]);
  });
});

describe('rename of the legacy archive stamp', () => {
  async function atVersion11() {
    const { adapter } = openDatabase();
    await migrateTo(adapter, 11);
    return adapter;
  }

  it('keeps the later of two stamps under the column name, the existing one on a tie', async () => {
    const adapter = await atVersion11();
    const cases: [id: string, legacy: string | null, current: string | null][] = [
      ['legacy-later', kStamp(20), kStamp(10)],
      ['current-later', kStamp(10), kStamp(20)],
      ['equal', kStamp(10, 'dev'), kStamp(10, 'DEV')],
      ['legacy-only', kStamp(5), null],
      ['current-only', null, kStamp(5)],
    ];
    for (const [id, legacy, current] of cases) {
      if (legacy) await insertStamp(adapter, id, 'archivedAt', legacy, 'legacy');
      if (current) await insertStamp(adapter, id, 'archived_at', current, 'current');
    }
    await insertStamp(adapter, 'task-1', 'archivedAt', kStamp(1), 'legacy', 'task');

    await runMigrations(adapter);
    expect(
      await adapter.select('SELECT entity_type, entity_id, field, hlc, actor_id FROM field_version ORDER BY entity_type, entity_id'),
    ).toEqual([
      { actor_id: 'legacy', entity_id: 'task-1', entity_type: 'task', field: 'archivedAt', hlc: kStamp(1) },
      { actor_id: 'current', entity_id: 'current-later', entity_type: 'workspace', field: 'archived_at', hlc: kStamp(20) },
      { actor_id: 'current', entity_id: 'current-only', entity_type: 'workspace', field: 'archived_at', hlc: kStamp(5) },
      { actor_id: 'current', entity_id: 'equal', entity_type: 'workspace', field: 'archived_at', hlc: kStamp(10, 'DEV') },
      { actor_id: 'legacy', entity_id: 'legacy-later', entity_type: 'workspace', field: 'archived_at', hlc: kStamp(20) },
      { actor_id: 'legacy', entity_id: 'legacy-only', entity_type: 'workspace', field: 'archived_at', hlc: kStamp(5) },
    ]);
  });

  it('renames the key in queued workspace payloads only', async () => {
    const adapter = await atVersion11();
    await queueOp(adapter, 'op-w', 'w1', '{"fields":{"archivedAt":"2024-05-01","name":"x"},"note":"archivedAt"}');
    await queueOp(adapter, 'op-t', 't1', '{"fields":{"archivedAt":"2024-05-01"}}', 'task');
    await queueOp(adapter, 'op-other', 'w2', '{"fields":{"name":"archivedAt:"}}');
    await runMigrations(adapter);
    expect(await adapter.select('SELECT id, payload FROM outbox ORDER BY id')).toEqual([
      { id: 'op-other', payload: '{"fields":{"name":"archivedAt:"}}' },
      { id: 'op-t', payload: '{"fields":{"archivedAt":"2024-05-01"}}' },
      { id: 'op-w', payload: '{"fields":{"archived_at":"2024-05-01","name":"x"},"note":"archivedAt"}' },
    ]);
  });

  it('fails on a malformed stamp and changes nothing', async () => {
    const adapter = await atVersion11();
    await insertStamp(adapter, 'w1', 'archivedAt', '1718000000000:00001:dev', 'legacy');
    await insertStamp(adapter, 'w1', 'archived_at', kStamp(1), 'current');
    await insertStamp(adapter, 'w2', 'archivedAt', kStamp(1), 'legacy');
    await expect(runMigrations(adapter)).rejects.toThrow("malformed HLC '1718000000000:00001:dev'");
    expect(await recordedIds(adapter)).toEqual(oneToN(11));
    expect(await adapter.select('SELECT entity_id, field FROM field_version ORDER BY entity_id, field')).toEqual([
      { entity_id: 'w1', field: 'archivedAt' },
      { entity_id: 'w1', field: 'archived_at' },
      { entity_id: 'w2', field: 'archivedAt' },
    ]);
  });
});

describe('the two repairs', () => {
  const stampsAndQueue = async (adapter: DatabaseAdapter) => ({
    stamps: await adapter.select('SELECT entity_id, field, hlc FROM field_version ORDER BY entity_id, field'),
    queue: await adapter.select('SELECT id, payload FROM outbox ORDER BY id'),
  });

  it.each<[string, number, (adapter: DatabaseAdapter) => Promise<void>, (sql: string, params: readonly SqlParam[]) => boolean]>([
    [
      'the seed stamp repair',
      10,
      async (adapter) => {
        await insertWorkspace(adapter, 'w1', 'work');
        for (const field of ['name', 'color', 'archived_at']) await insertStamp(adapter, 'w1', field, kStamp(1));
      },
      (sql, params) => sql.startsWith('DELETE FROM field_version') && params[1] === 'color',
    ],
    [
      'the archive stamp rename',
      11,
      async (adapter) => {
        await insertStamp(adapter, 'w1', 'archivedAt', kStamp(2), 'legacy');
        await insertStamp(adapter, 'w1', 'archived_at', kStamp(1), 'current');
        await insertStamp(adapter, 'w2', 'archivedAt', kStamp(1), 'legacy');
        await queueOp(adapter, 'op-w', 'w2', '{"fields":{"archivedAt":"2024-05-01"}}');
      },
      (sql) => sql.startsWith('UPDATE outbox'),
    ],
  ])('%s changes nothing when one of its writes fails, and completes on the next run', async (_name, version, fill, when) => {
    const { adapter } = openDatabase();
    await migrateTo(adapter, version);
    await fill(adapter);
    const before = await stampsAndQueue(adapter);
    await expect(runMigrations(failingOnce(adapter, when))).rejects.toThrow('injected failure');
    expect(await stampsAndQueue(adapter)).toEqual(before);
    expect(await recordedIds(adapter)).toEqual(oneToN(version));
    await runMigrations(adapter);
    expect(await stampsAndQueue(adapter)).not.toEqual(before);
    expect(await recordedIds(adapter)).toEqual(oneToN(27));
  });
});
