// The schema belongs to the page: an ordered list of named migrations, applied
// at every start and recorded in _migrations. No migration runs inside a
// transaction, so each must be safe to repeat after a partial run.
import type { DatabaseAdapter, SqlStatement } from './adapter';
import { compareHlc } from './clock';
import { oncePerAdapter } from './oncePerAdapter';

export interface Migration {
  readonly id: number;
  readonly name: string;
  /** `now`: the moment of the run, for what a migration records. */
  up(adapter: DatabaseAdapter, now: Date): Promise<void>;
}

/** Stands for every field of a record, unlike any list of field names. */
export const ALL_FIELDS: unique symbol = Symbol('ALL_FIELDS');
export type FieldNames = readonly string[] | typeof ALL_FIELDS;

export type ColumnDeclaration = readonly [name: string, declaration: string];

/** Adds, in order, each listed column that the table does not have yet. */
export async function addMissingColumns(
  adapter: DatabaseAdapter,
  table: string,
  columns: readonly ColumnDeclaration[],
): Promise<void> {
  const rows = await adapter.select(`PRAGMA table_info(${table})`);
  const present = new Set(rows.map((row) => row.name));
  for (const [name, declaration] of columns) {
    if (!present.has(name)) await adapter.execute(`ALTER TABLE ${table} ADD COLUMN ${name} ${declaration}`);
  }
}

/** Workspace stamps once used the record's field name "archivedAt". */
export function canonicalWorkspaceField(field: string): string {
  return field === 'archivedAt' ? 'archived_at' : field;
}

/** The field names an outbox payload carries, or ALL_FIELDS when it cannot tell. */
export function payloadFieldNames(payload: string): FieldNames {
  let parsed: unknown;
  try {
    parsed = JSON.parse(payload);
  } catch {
    return ALL_FIELDS;
  }
  if (parsed === null || typeof parsed !== 'object') return ALL_FIELDS;
  const fields = (parsed as { fields?: unknown }).fields;
  if (fields === null || typeof fields !== 'object' || Array.isArray(fields)) return ALL_FIELDS;
  return Object.keys(fields);
}

function text(column: string): ColumnDeclaration {
  return [column, 'TEXT'];
}

function createTables(...statements: string[]): (adapter: DatabaseAdapter) => Promise<void> {
  return async (adapter) => {
    for (const sql of statements) await adapter.execute(sql);
  };
}

const kDeleteWorkspaceStamp = "DELETE FROM field_version WHERE entity_type = 'workspace' AND entity_id = ? AND field = ?";

// Drops stamps of seeded workspaces that no queued operation carries: such a
// stamp would make this device's seed win over the account's copy.
async function repairSeedWorkspaceFieldVersions(adapter: DatabaseAdapter): Promise<void> {
  const stamps = await adapter.select(
    'SELECT fv.entity_id, fv.field FROM field_version fv JOIN workspace w ON w.id = fv.entity_id ' +
      "WHERE fv.entity_type = 'workspace' AND w.seed_key IS NOT NULL",
  );
  if (stamps.length === 0) return;
  const queued = await adapter.select(
    'SELECT o.entity_id, o.payload FROM outbox o JOIN workspace w ON w.id = o.entity_id ' +
      "WHERE o.entity_type = 'workspace' AND w.seed_key IS NOT NULL",
  );
  const carried = new Map<string, Set<string> | typeof ALL_FIELDS>();
  for (const row of queued) {
    const id = String(row.entity_id);
    const names = payloadFieldNames(String(row.payload));
    const known = carried.get(id);
    if (names === ALL_FIELDS || known === ALL_FIELDS) {
      carried.set(id, ALL_FIELDS);
      continue;
    }
    const set = known ?? new Set<string>();
    for (const name of names) set.add(canonicalWorkspaceField(name));
    carried.set(id, set);
  }
  const deletes: SqlStatement[] = [];
  for (const row of stamps) {
    const id = String(row.entity_id);
    const field = String(row.field);
    const kept = carried.get(id);
    if (kept === ALL_FIELDS || kept?.has(canonicalWorkspaceField(field))) continue;
    deletes.push({ sql: kDeleteWorkspaceStamp, params: [id, field] });
  }
  if (deletes.length > 0) await adapter.writeAtomic(deletes);
}

// Moves workspace stamps from "archivedAt" to "archived_at"; where both exist
// the later stamp survives.
async function rewriteArchivedAtFieldName(adapter: DatabaseAdapter): Promise<void> {
  const rows = await adapter.select(
    "SELECT entity_id, field, hlc FROM field_version WHERE entity_type = 'workspace' " +
      "AND field IN ('archivedAt', 'archived_at')",
  );
  const stamps = new Map<string, { legacy?: string; current?: string }>();
  for (const row of rows) {
    const id = String(row.entity_id);
    const entry = stamps.get(id) ?? {};
    if (row.field === 'archivedAt') entry.legacy = String(row.hlc);
    else entry.current = String(row.hlc);
    stamps.set(id, entry);
  }
  const statements: SqlStatement[] = [];
  for (const [id, { legacy, current }] of stamps) {
    if (legacy === undefined || current === undefined) continue;
    const loser = compareHlc(legacy, current) > 0 ? 'archived_at' : 'archivedAt';
    statements.push({ sql: kDeleteWorkspaceStamp, params: [id, loser] });
  }
  statements.push({
    sql: "UPDATE field_version SET field = 'archived_at' WHERE entity_type = 'workspace' AND field = 'archivedAt'",
    params: [],
  });
  statements.push({
    sql:
      'UPDATE outbox SET payload = REPLACE(payload, \'"archivedAt":\', \'"archived_at":\') ' +
      "WHERE entity_type = 'workspace' AND payload LIKE '%\"archivedAt\":%'",
    params: [],
  });
  await adapter.writeAtomic(statements);
}

// A database with no records yet needs no post-upgrade pass of the sync engine.
async function createSyncMarker(adapter: DatabaseAdapter, now: Date): Promise<void> {
  await adapter.execute(
    'CREATE TABLE IF NOT EXISTS _sync_marker (name TEXT PRIMARY KEY, value TEXT NOT NULL, recorded_at TEXT NOT NULL)',
  );
  const [row] = await adapter.select(
    'SELECT (SELECT COUNT(*) FROM task) + (SELECT COUNT(*) FROM project) + (SELECT COUNT(*) FROM workspace) AS n',
  );
  if (row === undefined || Number(row.n) === 0) {
    await adapter.execute(
      "INSERT INTO _sync_marker (name, value, recorded_at) VALUES ('post_upgrade_pass', 'fresh-install', ?) " +
        'ON CONFLICT(name) DO NOTHING',
      [now.toISOString()],
    );
  }
}

export const MIGRATIONS: readonly Migration[] = [
  {
    id: 1,
    name: 'create_task_and_outbox',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS task (id TEXT PRIMARY KEY, title TEXT NOT NULL, created_at TEXT NOT NULL)',
      'CREATE TABLE IF NOT EXISTS outbox (id TEXT PRIMARY KEY, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, ' +
        'payload TEXT NOT NULL, created_at TEXT NOT NULL)',
    ),
  },
  {
    id: 2,
    name: 'create_local_device_cursor',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS device (device_id TEXT PRIMARY KEY, last_acked_seq INTEGER NOT NULL DEFAULT 0)',
      'CREATE TABLE IF NOT EXISTS _pulled_rows (seq INTEGER PRIMARY KEY, entity_type TEXT NOT NULL, ' +
        'entity_id TEXT NOT NULL, field TEXT, value TEXT)',
    ),
  },
  {
    id: 3,
    name: 'create_workspace_and_task_workspace_id',
    up: async (adapter) => {
      await adapter.execute(
        'CREATE TABLE IF NOT EXISTS workspace (id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT NOT NULL, ' +
          'seed_key TEXT, provisional_owner_device_id TEXT, archived_at TEXT, created_at TEXT NOT NULL)',
      );
      await addMissingColumns(adapter, 'task', [text('workspace_id')]);
    },
  },
  {
    id: 4,
    name: 'task_full_fields_and_projects',
    up: async (adapter) => {
      await addMissingColumns(
        adapter,
        'task',
        [
          'description',
          'project_id',
          'priority',
          'start_instant',
          'end_instant',
          'tz_id',
          'start_local_text',
          'end_local_text',
          'board_order',
          'external_source',
          'external_ref',
          'external_version',
          'deleted_at',
        ].map(text),
      );
      await adapter.execute(
        'CREATE TABLE IF NOT EXISTS project (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, name TEXT NOT NULL, ' +
          'color TEXT NOT NULL, created_at TEXT NOT NULL)',
      );
    },
  },
  {
    id: 5,
    name: 'create_local_field_version',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS field_version (entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, ' +
        'field TEXT NOT NULL, hlc TEXT NOT NULL, actor_id TEXT NOT NULL, PRIMARY KEY (entity_type, entity_id, field))',
    ),
  },
  {
    id: 6,
    name: 'create_local_needs_attention',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS needs_attention (op_id TEXT PRIMARY KEY, task_id TEXT, reason TEXT, ' +
        'quarantined_at TEXT NOT NULL)',
    ),
  },
  {
    id: 7,
    name: 'create_device_actor_id',
    up: (adapter) => addMissingColumns(adapter, 'device', [text('actor_id')]),
  },
  {
    id: 8,
    name: 'add_needs_attention_columns',
    up: async (adapter) => {
      await addMissingColumns(adapter, 'needs_attention', [
        text('kind'),
        text('entity_type'),
        text('entity_id'),
        text('field'),
        ['seq', 'INTEGER'],
        text('correlation_id'),
      ]);
      await adapter.execute("UPDATE needs_attention SET kind = 'outgoing' WHERE kind IS NULL");
      await adapter.execute(
        "UPDATE needs_attention SET entity_type = 'task', entity_id = task_id " +
          'WHERE entity_type IS NULL AND task_id IS NOT NULL',
      );
    },
  },
  {
    id: 9,
    name: 'create_skipped_pull_rows',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS _skipped_pull_rows (seq INTEGER PRIMARY KEY, entity_type TEXT NOT NULL, ' +
        'entity_id TEXT NOT NULL, payload TEXT NOT NULL, skipped_at TEXT NOT NULL)',
    ),
  },
  {
    id: 10,
    name: 'add_device_protocol_and_clock_columns',
    up: (adapter) =>
      addMissingColumns(adapter, 'device', [['server_min_protocol_version', 'INTEGER'], text('clock_skew_flag_at')]),
  },
  { id: 11, name: 'repair_seed_workspace_field_versions', up: repairSeedWorkspaceFieldVersions },
  { id: 12, name: 'rewrite_archived_at_field_name', up: rewriteArchivedAtFieldName },
  {
    id: 13,
    name: 'add_needs_attention_op_type',
    up: (adapter) => addMissingColumns(adapter, 'needs_attention', [text('op_type')]),
  },
  { id: 14, name: 'create_sync_marker', up: createSyncMarker },
  {
    id: 15,
    name: 'add_task_placement_fields',
    up: (adapter) =>
      addMissingColumns(adapter, 'task', [
        ['status', "TEXT NOT NULL DEFAULT 'backlog'"],
        ...[
          'waiting_on',
          'planned_date',
          'resurface_date',
          'review_interval',
          'reminder_offset_min',
          'completed_at',
          'deadline',
        ].map(text),
      ]),
  },
  {
    id: 16,
    name: 'create_checklist_item',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS checklist_item (id TEXT PRIMARY KEY, workspace_id TEXT, task_id TEXT NOT NULL, ' +
        "text TEXT NOT NULL, done TEXT NOT NULL DEFAULT '0', order_key TEXT, deleted_at TEXT)",
      'CREATE INDEX IF NOT EXISTS ix_checklist_item_task_order ON checklist_item (task_id, order_key, id)',
    ),
  },
  {
    id: 17,
    name: 'create_comment',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS comment (id TEXT PRIMARY KEY, workspace_id TEXT, task_id TEXT NOT NULL, ' +
        'body TEXT NOT NULL, edited_at TEXT, deleted_at TEXT)',
      'CREATE INDEX IF NOT EXISTS ix_comment_task_id ON comment (task_id, id)',
    ),
  },
  {
    id: 18,
    name: 'add_project_description_status_target_date',
    up: (adapter) =>
      addMissingColumns(adapter, 'project', [
        text('description'),
        ['status', "TEXT NOT NULL DEFAULT 'active'"],
        text('target_date'),
      ]),
  },
  {
    id: 19,
    name: 'add_needs_attention_trace_id',
    up: (adapter) => addMissingColumns(adapter, 'needs_attention', [text('trace_id')]),
  },
  // Like the others, 20, 22 and 23 check before they create: a repeat after a
  // partial run, or after an end before the record, must not fail on its own
  // table or column, or no later start could get past it.
  {
    id: 20,
    name: 'create_text_override',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS text_override (id TEXT PRIMARY KEY, locale TEXT NOT NULL, key TEXT NOT NULL, text TEXT)',
    ),
  },
  {
    id: 21,
    name: 'create_setting',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS setting (id TEXT PRIMARY KEY, key TEXT NOT NULL, value TEXT, deleted_at TEXT)',
    ),
  },
  {
    id: 22,
    name: 'add_task_plan_date',
    up: (adapter) => addMissingColumns(adapter, 'task', [text('plan_date')]),
  },
  {
    id: 23,
    name: 'add_task_reminder_state',
    up: (adapter) =>
      addMissingColumns(
        adapter,
        'task',
        [
          'reminder_at_instant',
          'reminder_at_tz_id',
          'reminder_at_local_text',
          'snoozed_until',
          'snooze_kind',
          'reminder_acked_trigger',
        ].map(text),
      ),
  },
  {
    id: 24,
    name: 'create_device_reminder_choice',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS _device_reminder_choice (subject_id TEXT NOT NULL, device_id TEXT NOT NULL, ' +
        'show_reminders INTEGER NOT NULL, answered_at TEXT NOT NULL, PRIMARY KEY (subject_id, device_id))',
    ),
  },
  {
    id: 25,
    name: 'create_notes',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS note (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, title TEXT NOT NULL, ' +
        'project_id TEXT, edited_at TEXT, deleted_at TEXT)',
      'CREATE TABLE IF NOT EXISTS note_block (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, note_id TEXT NOT NULL, ' +
        'kind TEXT NOT NULL, text TEXT, order_key TEXT, conflict_of TEXT, device_label TEXT, deleted_at TEXT)',
      'CREATE TABLE IF NOT EXISTS note_task_link (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, ' +
        'note_id TEXT NOT NULL, task_id TEXT NOT NULL, deleted_at TEXT)',
    ),
  },
  {
    id: 26,
    name: 'create_meeting_notes',
    up: async (adapter) => {
      await createTables(
        'CREATE TABLE IF NOT EXISTS meeting_note (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, ' +
          'note_id TEXT NOT NULL, start_instant TEXT, end_instant TEXT, tz_id TEXT, start_local_text TEXT, ' +
          'end_local_text TEXT, attendees TEXT, deleted_at TEXT)',
        'CREATE TABLE IF NOT EXISTS action_item (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, ' +
          'note_id TEXT NOT NULL, text TEXT NOT NULL, owner TEXT, due_date TEXT, order_key TEXT, task_id TEXT, ' +
          'dismissed_at TEXT, deleted_at TEXT)',
      )(adapter);
      await addMissingColumns(adapter, 'note_block', [text('section')]);
    },
  },
  {
    id: 27,
    name: 'create_brainstorms',
    up: createTables(
      'CREATE TABLE IF NOT EXISTS brainstorm (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, title TEXT NOT NULL, ' +
        'edited_at TEXT, deleted_at TEXT)',
      'CREATE TABLE IF NOT EXISTS cluster (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, ' +
        'brainstorm_id TEXT NOT NULL, name TEXT NOT NULL, order_key TEXT NOT NULL, deleted_at TEXT)',
      'CREATE TABLE IF NOT EXISTS idea_card (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, ' +
        'brainstorm_id TEXT NOT NULL, cluster_id TEXT, text TEXT NOT NULL, order_key TEXT NOT NULL, task_id TEXT, ' +
        'deleted_at TEXT)',
    ),
  },
];

async function applyMigrations(adapter: DatabaseAdapter, now: Date = new Date()): Promise<void> {
  await adapter.execute('CREATE TABLE IF NOT EXISTS _migrations (id INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)');
  const recorded = new Set((await adapter.select('SELECT id FROM _migrations')).map((row) => Number(row.id)));
  for (const migration of MIGRATIONS) {
    if (recorded.has(migration.id)) continue;
    await migration.up(adapter, now);
    await adapter.execute('INSERT INTO _migrations (id, applied_at) VALUES (?, ?)', [migration.id, now.toISOString()]);
  }
}

/**
 * Brings the schema up to date. One run per adapter: later callers share it;
 * a failed run is forgotten so the next call starts afresh.
 */
export const runMigrations: (adapter: DatabaseAdapter, now?: Date) => Promise<void> = oncePerAdapter(applyMigrations);
