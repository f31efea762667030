// One synchronised write of a row that belongs to the account rather than to a
// workspace (a setting, a text override): the row statement, its stamps and its
// outbox entry, with the row's own id standing in for the workspace id.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { getClockContext } from './clockContext';
import { writeLocalChange } from './localWrite';

export type AccountRowEntity = 'setting' | 'text_override';
export type AccountRowOpType = 'create' | 'update';

export async function writeAccountRowOp(
  adapter: DatabaseAdapter,
  entityType: AccountRowEntity,
  id: string,
  opType: AccountRowOpType,
  fields: Readonly<Record<string, string | null>>,
): Promise<void> {
  const names = Object.keys(fields);
  const values = names.map((name) => fields[name] ?? null);
  // The table is the entity's own name, never outside text.
  const entityStatement: SqlStatement =
    opType === 'create'
      ? {
          sql: `INSERT INTO ${entityType} (id, ${names.join(', ')}) VALUES (${['?', ...names.map(() => '?')].join(', ')})`,
          params: [id, ...values],
        }
      : {
          sql: `UPDATE ${entityType} SET ${names.map((name) => `${name} = ?`).join(', ')} WHERE id = ?`,
          params: [...values, id],
        };
  const clock = await getClockContext(adapter);
  await writeLocalChange(adapter, {
    entityStatement,
    opId: newUuidV7(),
    hlcGenerator: clock.hlcGenerator,
    actorId: clock.actorId,
    op: { entityType, entityId: id, workspaceId: id, opType, fields: { ...fields } },
  });
}
