// Settings keyed by a workspace id (the quiet hours of reminders) follow the
// workspace when it moves to the id the server keeps for it; otherwise they
// would stay behind under an id nothing shows any more.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { textOrNull } from '../data/cells';
import { newUuidV7 } from '../data/uuid';
import type { ClockContext } from '../changelog/clockContext';
import { buildLocalWrite, type LocalOp } from '../changelog/localWrite';
import { deriveSettingId } from '../changelog/uuidV5';
import { QUIET_HOURS_PREFIX } from '../settings/settingsStore';

export interface WorkspaceSettingsMove {
  readonly provisionalId: string;
  readonly canonicalId: string;
  /** The signed-in subject, which every synchronised setting id is made from. */
  readonly subject: string | null;
  readonly clock: ClockContext;
}

function settingChange(clock: ClockContext, op: Omit<LocalOp, 'entityType' | 'workspaceId'>, statement: SqlStatement) {
  return buildLocalWrite({
    entityStatement: statement,
    opId: newUuidV7(),
    hlcGenerator: clock.hlcGenerator,
    actorId: clock.actorId,
    op: { ...op, entityType: 'setting', workspaceId: op.entityId },
    now: new Date(),
  }).statements;
}

/** The statements that carry the quiet hours over to the workspace's new id; written in the move's batch. */
export async function workspaceSettingsMove(adapter: DatabaseAdapter, move: WorkspaceSettingsMove): Promise<SqlStatement[]> {
  // Same id: nothing moves, and the loop below would delete the setting it keeps.
  if (move.provisionalId === move.canonicalId) return [];
  const oldKey = QUIET_HOURS_PREFIX + move.provisionalId;
  const newKey = QUIET_HOURS_PREFIX + move.canonicalId;
  const rows = await adapter.select('SELECT id, value, deleted_at FROM setting WHERE key = ?', [oldKey]);
  const statements: SqlStatement[] = [];
  for (const row of rows) {
    const oldId = String(row.id);
    const owners = move.subject === null ? [''] : [move.subject, ''];
    let owner: string | undefined;
    for (const candidate of owners) if ((await deriveSettingId('user', candidate, oldKey)) === oldId) owner = candidate;
    if (owner === undefined) continue;
    const newId = await deriveSettingId('user', owner, newKey);
    const target = (await adapter.select('SELECT id, deleted_at FROM setting WHERE id = ?', [newId]))[0];
    const value = textOrNull(row.value);
    const live = row.deleted_at === null && value !== null;

    if (owner === '' || move.subject === null) {
      // Saved while signed out: never synchronised, so a plain local move.
      if (!target)
        statements.push({ sql: 'UPDATE setting SET id = ?, key = ? WHERE id = ?', params: [newId, newKey, oldId] });
      continue;
    }
    const queuedCreate = await adapter.select(
      'SELECT id FROM outbox WHERE entity_type = \'setting\' AND entity_id = ? AND payload LIKE \'%"opType":"create"%\'',
      [oldId],
    );
    if (queuedCreate.length > 0) {
      // The server never had it: drop it here with everything queued for it.
      statements.push(
        { sql: "DELETE FROM outbox WHERE entity_type = 'setting' AND entity_id = ?", params: [oldId] },
        { sql: "DELETE FROM field_version WHERE entity_type = 'setting' AND entity_id = ?", params: [oldId] },
        { sql: 'DELETE FROM setting WHERE id = ?', params: [oldId] },
      );
    } else if (row.deleted_at === null) {
      const deletedAt = new Date().toISOString();
      statements.push(
        ...settingChange(
          move.clock,
          { entityId: oldId, opType: 'update', fields: { deleted_at: deletedAt } },
          { sql: 'UPDATE setting SET deleted_at = ? WHERE id = ?', params: [deletedAt, oldId] },
        ),
      );
    }
    if (!live) continue;
    // The canonical workspace's own quiet hours, made on another device, stand.
    if (target && target.deleted_at === null) continue;
    statements.push(
      ...(target
        ? settingChange(
            move.clock,
            { entityId: newId, opType: 'update', fields: { value, deleted_at: null } },
            { sql: 'UPDATE setting SET value = ?, deleted_at = NULL WHERE id = ?', params: [value, newId] },
          )
        : settingChange(
            move.clock,
            { entityId: newId, opType: 'create', fields: { key: newKey, value } },
            { sql: 'INSERT OR IGNORE INTO setting (id, key, value) VALUES (?, ?, ?)', params: [newId, newKey, value] },
          )),
    );
  }
  return statements;
}
