// The workspace store: the two seeds of a new database, the list, creation,
// rename and archive through the local write path, and the move of a workspace
// made on this device to the id the sync server keeps for it.
import { getClockContext } from '../changelog/clockContext';
import { ensureDeviceId } from '../changelog/device';
import { canonicalFieldName, ENTITY_REGISTRY, resolveSyncedField, WORKSPACE_ENTITY } from '../changelog/entityRegistry';
import { buildLocalWrite, readFieldHlc, writeLocalChange, type LocalOp } from '../changelog/localWrite';
import type { DatabaseAdapter, SqlRow, SqlStatement } from '../data/adapter';
import { hlcWins, type HlcGenerator, type HlcStamp } from '../data/clock';
import { oncePerAdapter } from '../data/oncePerAdapter';
import { normalizeText } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { textOrEmpty, textOrNull } from '../data/cells';
import { readStoredDay } from '../data/storedDates';

/** A workspace id, or `ALL_WORKSPACES`: every task with no workspace or in a workspace that is not archived. */
export type WorkspaceFilter = string;
export const ALL_WORKSPACES = 'all';

export const WORK_SEED_KEY = 'work';
export const HOME_SEED_KEY = 'home';
export const WORK_SEED_COLOR = '#4F46A5';
export const HOME_SEED_COLOR = '#0B7A63';
/** The color of a workspace the user adds. */
export const NEW_WORKSPACE_COLOR = '#7C5CD6';

// Stored as these texts in every language.
const kSeeds = [
  { key: WORK_SEED_KEY, name: 'Work', color: WORK_SEED_COLOR },
  { key: HOME_SEED_KEY, name: 'Home', color: HOME_SEED_COLOR },
] as const;

export interface Workspace {
  readonly id: string;
  readonly name: string;
  /** "#" and six hexadecimal digits. */
  readonly color: string;
  readonly seedKey: string | null;
  readonly archivedAt: string | null;
  readonly createdAt: string;
}

export interface Project {
  readonly id: string;
  readonly workspaceId: string;
  readonly name: string;
  readonly color: string;
  readonly createdAt: string;
  readonly description: string | null;
  readonly status: string;
  readonly targetDate: string | null;
}

export interface RemapRequest {
  /** The id this device gave the workspace. */
  readonly provisionalId: string;
  /** The id the sync server keeps for it. */
  readonly canonicalId: string;
  /** The workspace's queued creation, which the server answered "remapped". */
  readonly resolvedOpId: string;
}

function toWorkspace(row: SqlRow): Workspace {
  return {
    id: textOrEmpty(row.id),
    name: textOrEmpty(row.name),
    color: textOrEmpty(row.color),
    seedKey: textOrNull(row.seed_key),
    archivedAt: textOrNull(row.archived_at),
    createdAt: textOrEmpty(row.created_at),
  };
}

/** The store's one write: a local change of a workspace, which is its own owner scope. */
export async function writeWorkspaceChange(
  adapter: DatabaseAdapter,
  statement: SqlStatement,
  op: Omit<LocalOp, 'entityType' | 'workspaceId'>,
  now: Date = new Date(),
): Promise<HlcStamp> {
  const context = await getClockContext(adapter);
  return writeLocalChange(adapter, {
    entityStatement: statement,
    opId: newUuidV7(),
    hlcGenerator: context.hlcGenerator,
    actorId: context.actorId,
    op: { ...op, entityType: WORKSPACE_ENTITY.entityType, workspaceId: op.entityId },
    now,
  });
}

/** The stamp of a default: below every edit, so a rename made before the first sync beats another install's seed. */
export function lowestStamp(actorId: string): HlcStamp {
  return `0000000000000:000000:${actorId}`;
}

function lowestStampOf(generator: HlcGenerator): HlcGenerator {
  return { actorId: generator.actorId, tick: () => lowestStamp(generator.actorId), receive: () => undefined };
}

async function seedOnce(adapter: DatabaseAdapter, at: Date = new Date()): Promise<void> {
  if ((await adapter.select('SELECT id FROM workspace LIMIT 1')).length > 0) return;
  const device = await ensureDeviceId(adapter);
  const now = at.toISOString();
  const context = await getClockContext(adapter);
  for (const seed of kSeeds) {
    const id = newUuidV7();
    // Adds the seed only when no workspace holds its key yet.
    const { statements } = buildLocalWrite({
      entityStatement: {
        sql:
          'INSERT INTO workspace (id, name, color, seed_key, provisional_owner_device_id, archived_at, created_at) ' +
          'SELECT ?, ?, ?, ?, ?, NULL, ? WHERE NOT EXISTS (SELECT 1 FROM workspace WHERE seed_key = ?)',
        params: [id, seed.name, seed.color, seed.key, device, now, seed.key],
      },
      opId: newUuidV7(),
      hlcGenerator: lowestStampOf(context.hlcGenerator),
      actorId: context.actorId,
      op: {
        entityType: WORKSPACE_ENTITY.entityType,
        entityId: id,
        workspaceId: id,
        opType: 'create',
        fields: { name: seed.name, color: seed.color },
        seedKey: seed.key,
      },
      now: at,
    });
    // Another run got there first: its seed stands, and this one's stamps and operation go in
    // the same batch, so no operation is ever queued for a workspace that does not exist.
    const absent = 'NOT EXISTS (SELECT 1 FROM workspace WHERE id = ?)';
    statements.push(
      { sql: `DELETE FROM field_version WHERE entity_type = 'workspace' AND entity_id = ? AND ${absent}`, params: [id, id] },
      { sql: `DELETE FROM outbox WHERE entity_type = 'workspace' AND entity_id = ? AND ${absent}`, params: [id, id] },
    );
    await adapter.writeAtomic(statements);
  }
  const work = await adapter.select('SELECT id FROM workspace WHERE seed_key = ? ORDER BY created_at ASC, id ASC LIMIT 1', [
    WORK_SEED_KEY,
  ]);
  // Tasks from before workspaces existed move into Work, outside the change log.
  if (work[0])
    await adapter.execute('UPDATE task SET workspace_id = ? WHERE workspace_id IS NULL', [textOrEmpty(work[0].id)]);
}

/** Seeds "Work" and "Home" into an empty table; one run per adapter, a failed run is tried again. */
export const seedWorkspaces: (adapter: DatabaseAdapter, at?: Date) => Promise<void> = oncePerAdapter(seedOnce);

/** The seeds again, after the device was emptied for another account while the page ran. */
export const seedWorkspacesAgain: (adapter: DatabaseAdapter, at?: Date) => Promise<void> = seedOnce;

/** Every workspace, archived ones too: Work, Home, then the rest by creation. */
export async function listWorkspaces(adapter: DatabaseAdapter): Promise<Workspace[]> {
  const rows = await adapter.select(
    'SELECT id, name, color, seed_key, archived_at, created_at FROM workspace ' +
      "ORDER BY CASE seed_key WHEN 'work' THEN 0 WHEN 'home' THEN 1 ELSE 2 END, created_at ASC",
  );
  return rows.map(toWorkspace);
}

/** Creates a workspace of the user's; the name is stored normalised, not trimmed. */
export async function createWorkspace(
  adapter: DatabaseAdapter,
  name: string,
  color: string,
  now: Date = new Date(),
): Promise<string> {
  const normalized = normalizeText(name);
  const id = newUuidV7();
  await writeWorkspaceChange(
    adapter,
    {
      sql:
        'INSERT INTO workspace (id, name, color, seed_key, provisional_owner_device_id, archived_at, created_at) ' +
        'VALUES (?, ?, ?, NULL, NULL, NULL, ?)',
      params: [id, normalized, color, now.toISOString()],
    },
    { entityId: id, opType: 'create', fields: { name: normalized, color }, seedKey: null },
    now,
  );
  return id;
}

export async function renameWorkspace(adapter: DatabaseAdapter, id: string, name: string): Promise<void> {
  const normalized = normalizeText(name);
  await writeWorkspaceChange(
    adapter,
    { sql: 'UPDATE workspace SET name = ? WHERE id = ?', params: [normalized, id] },
    { entityId: id, opType: 'update', fields: { name: normalized } },
  );
}

/** Archives or unarchives; the screens hide archived workspaces from pickers. */
export async function setWorkspaceArchived(
  adapter: DatabaseAdapter,
  id: string,
  archived: boolean,
  now: Date = new Date(),
): Promise<void> {
  const value = archived ? now.toISOString() : null;
  await writeWorkspaceChange(
    adapter,
    { sql: 'UPDATE workspace SET archived_at = ? WHERE id = ?', params: [value, id] },
    { entityId: id, opType: 'update', fields: { archived_at: value } },
    now,
  );
}

/** The stamp of a queued operation, or null; bad payload text is no error. */
export async function readOpHlc(adapter: DatabaseAdapter, opId: string): Promise<HlcStamp | null> {
  const rows = await adapter.select('SELECT payload FROM outbox WHERE id = ?', [opId]);
  const payload = rows[0]?.payload;
  if (typeof payload !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(payload);
    const hlc = typeof parsed === 'object' && parsed !== null ? (parsed as { hlc?: unknown }).hlc : undefined;
    return typeof hlc === 'string' && hlc !== '' ? hlc : null;
  } catch {
    return null;
  }
}

const kDeleteOp = 'DELETE FROM outbox WHERE id = ?';

/**
 * Moves a workspace made on this device, with every row in it and every queued
 * operation that names it, to the id the server keeps for it. One batch, which
 * also carries `followers`: the caller's statements that move with it.
 */
export async function remapProvisionalWorkspace(
  adapter: DatabaseAdapter,
  request: RemapRequest,
  followers: readonly SqlStatement[] = [],
): Promise<void> {
  const { provisionalId, canonicalId, resolvedOpId } = request;
  const resolveOnly = [{ sql: kDeleteOp, params: [resolvedOpId] }, ...followers];
  if (provisionalId === canonicalId) {
    await adapter.writeAtomic(resolveOnly);
    return;
  }
  const provisional = (
    await adapter.select('SELECT id, name, color, seed_key, archived_at, created_at FROM workspace WHERE id = ?', [
      provisionalId,
    ])
  )[0];
  if (!provisional) {
    await adapter.writeAtomic(resolveOnly);
    return;
  }

  const statements: SqlStatement[] = [];
  const canonicalExists = (await adapter.select('SELECT id FROM workspace WHERE id = ?', [canonicalId])).length > 0;
  if (!canonicalExists) {
    statements.push({
      sql:
        'INSERT INTO workspace (id, name, color, seed_key, provisional_owner_device_id, archived_at, created_at) ' +
        'VALUES (?, ?, ?, ?, NULL, NULL, ?)',
      params: [
        canonicalId,
        provisional.name ?? null,
        provisional.color ?? null,
        provisional.seed_key ?? null,
        provisional.created_at ?? null,
      ],
    });
  } else if (provisional.seed_key !== null && provisional.seed_key !== undefined) {
    statements.push({
      sql: 'UPDATE workspace SET seed_key = ? WHERE id = ? AND seed_key IS NULL',
      params: [provisional.seed_key, canonicalId],
    });
  }

  for (const definition of ENTITY_REGISTRY.values()) {
    if (definition.scope !== 'workspace') continue;
    statements.push({
      sql: `UPDATE ${definition.entityType} SET workspace_id = ? WHERE workspace_id = ?`,
      params: [canonicalId, provisionalId],
    });
  }

  // Edits made here after the creation keep their stamps, and the values those
  // stamps stand for, so this device goes on showing its own rename or archive.
  const creationStamp = await readOpHlc(adapter, resolvedOpId);
  const stamps = await adapter.select(
    "SELECT field, hlc, actor_id FROM field_version WHERE entity_type = 'workspace' AND entity_id = ?",
    [provisionalId],
  );
  for (const row of stamps) {
    const field = textOrEmpty(row.field);
    const hlc = textOrEmpty(row.hlc);
    if (creationStamp === null || hlc === creationStamp) continue;
    const canonicalStamp = await readFieldHlc(adapter, 'workspace', canonicalId, canonicalFieldName('workspace', field));
    if (!hlcWins(hlc, canonicalStamp)) continue;
    statements.push({
      sql:
        "INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) VALUES ('workspace', ?, ?, ?, ?) " +
        'ON CONFLICT(entity_type, entity_id, field) DO UPDATE SET hlc = excluded.hlc, actor_id = excluded.actor_id',
      params: [canonicalId, field, hlc, row.actor_id ?? null],
    });
    const column = resolveSyncedField('workspace', field);
    if (column) {
      statements.push({
        sql: `UPDATE workspace SET ${column.field} = ? WHERE id = ?`,
        params: [provisional[column.field] ?? null, canonicalId],
      });
    }
  }

  statements.push(
    { sql: "DELETE FROM field_version WHERE entity_type = 'workspace' AND entity_id = ?", params: [provisionalId] },
    {
      sql: "UPDATE outbox SET entity_id = ? WHERE entity_id = ? AND entity_type = 'workspace'",
      params: [canonicalId, provisionalId],
    },
    { sql: 'UPDATE outbox SET payload = REPLACE(payload, ?, ?)', params: [provisionalId, canonicalId] },
    { sql: 'DELETE FROM workspace WHERE id = ?', params: [provisionalId] },
    { sql: kDeleteOp, params: [resolvedOpId] },
    ...followers,
  );
  await adapter.writeAtomic(statements);
}

/** Every project, archived and on-hold ones included, by creation. */
export async function listProjects(adapter: DatabaseAdapter): Promise<Project[]> {
  const rows = await adapter.select(
    'SELECT id, workspace_id, name, color, created_at, description, status, target_date FROM project ORDER BY created_at ASC',
  );
  return rows.map((row) => ({
    id: textOrEmpty(row.id),
    workspaceId: textOrEmpty(row.workspace_id),
    name: textOrEmpty(row.name),
    color: textOrEmpty(row.color),
    createdAt: textOrEmpty(row.created_at),
    description: textOrNull(row.description),
    status: textOrNull(row.status) ?? 'active',
    // Another writer's day, or a damaged one, reads as no target rather than failing the project screens.
    targetDate: readStoredDay(textOrNull(row.target_date), 'target_date'),
  }));
}
